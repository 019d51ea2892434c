// MainWindow: the commands written to the gauge (parameter Save, PID reset,
// memory format), the report of the gauge's confirmation and the boost
// options' handler. No command blocks for an answer: the session awaits the
// confirmations, which come in through its poll (confirmed), and tells a
// command that isn't confirmed in time, or before its link closes
// (unconfirmed).
#include "app/zorvex_connect.h"

#include "app/spinner_dialog.h"
#include "app/texts.h"
#include "app/zorvex_form.h"
#include "app/zorvex_page_view.h"
#include "app/zorvex_ui_apply.h"
#include "common/console.h"
#include "device/zorvex_params.h"
#include "ui_zorvex_connect.h"

#include <QMessageBox>
#include <QStringList>

#include <charconv>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// A page count that can't be saved, told as the Save's failure.
std::runtime_error refusal(const QString& why) {
    return std::runtime_error(why.toStdString());
}

// The page-count field: a decimal integer with an optional sign, blanks at
// both ends ignored.
int read_page_count(const QString& text) {
    const std::string s = text.trimmed().toStdString();
    if (s.empty())
        throw refusal(texts::PAGE_COUNT_EMPTY);
    const std::size_t sign = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    if (s.size() == sign || s.find_first_not_of("0123456789", sign) != std::string::npos)
        throw refusal(texts::PAGE_COUNT_NOT_INTEGER.arg(QString::fromStdString(s)));
    // from_chars takes a minus sign but no plus sign.
    const std::size_t start = s[0] == '+' ? 1 : 0;
    int value = 0;
    const auto r = std::from_chars(s.data() + start, s.data() + s.size(), value);
    if (r.ec != std::errc{})
        throw refusal(texts::PAGE_COUNT_OUT_OF_RANGE.arg(QString::fromStdString(s)));
    if (value > MAX_SAVE_PAGE_QTD)
        throw refusal(texts::PAGE_COUNT_ABOVE_MAX.arg(value).arg(MAX_SAVE_PAGE_QTD));
    return value;
}

QString description(const std::exception& e) {
    const QString text = QString::fromUtf8(e.what());
    return text.isEmpty() ? texts::UNKNOWN_ERROR : text;
}

// What keeps the page-count text from being read, or nothing.
std::optional<QString> page_count_refusal(const QString& text) {
    try {
        read_page_count(text);
    } catch (const std::exception& e) {
        return description(e);
    }
    return std::nullopt;
}

// The box of a Save refused for unreadable fields: one line per field, in
// the window's order, after the page count's own refusal, if any.
QString unreadable_fields_text(const std::vector<UnreadableField>& fields,
                               const std::optional<QString>& page_count) {
    constexpr qsizetype shown_chars = 40;
    QStringList lines;
    if (page_count)
        lines.append(*page_count);
    for (const UnreadableField& f : fields) {
        const QString caption =
            f.field == SaveField::RpmShiftlight        ? texts::CAPTION_RPM_SHIFTLIGHT
            : f.field == SaveField::TurboPressAlert    ? texts::CAPTION_TURBO_PRESS_ALERT
            : f.field == SaveField::HallmeterRichValue ? texts::CAPTION_HALLMETER_RICH
                                                       : texts::CAPTION_HALLMETER_LEAN;
        QString text = f.text.trimmed();
        if (text.isEmpty()) {
            lines.append(texts::FIELD_EMPTY.arg(caption));
            continue;
        }
        if (text.size() > shown_chars)
            text = text.left(shown_chars) + QChar(0x2026);
        const QString& line = f.field == SaveField::RpmShiftlight ? texts::FIELD_NOT_WHOLE_NUMBER
                                                                  : texts::FIELD_NOT_NUMBER;
        lines.append(line.arg(caption, text));
    }
    return texts::SAVE_FIELDS_REFUSED + QStringLiteral("\n\n") + lines.join(QLatin1Char('\n'));
}

// The warning of commands never confirmed: a paragraph each.
QString unconfirmed_text(const std::vector<ConfirmedCommand>& commands, bool link_closed) {
    QStringList paragraphs;
    for (const ConfirmedCommand command : commands) {
        const auto& [what, effect] =
            command == ConfirmedCommand::Save
                ? std::pair(texts::UNCONFIRMED_SAVE, texts::UNCONFIRMED_SAVE_EFFECT)
            : command == ConfirmedCommand::PidReset
                ? std::pair(texts::UNCONFIRMED_PID_RESET, texts::UNCONFIRMED_PID_RESET_EFFECT)
                : std::pair(texts::UNCONFIRMED_FORMAT, texts::UNCONFIRMED_FORMAT_EFFECT);
        const QString& why =
            link_closed ? texts::UNCONFIRMED_LINK_CLOSED : texts::UNCONFIRMED_IN_TIME;
        paragraphs.append(why.arg(what) + QLatin1Char('\n') + effect);
    }
    return paragraphs.join(QStringLiteral("\n\n"));
}

} // namespace

void MainWindow::on_save_parameters() {
    if (!require_link(LinkCheck::Present, texts::ERROR_TITLE, texts::NOT_CONNECTED))
        return;
    if (refuse_while_busy("Gravação dos parâmetros", GaugeSession::Refusal::LinkBusy,
                          texts::ACTION_REFUSED.arg(ui->pushButton_ConfigParameters->text())))
        return;
    try {
        save_ui_to_current_page(document_, *ui);
        const FormState form = read_form(*ui);
        // A field that can't be read would go out as 0 over the gauge's value.
        const std::vector<UnreadableField> unreadable = unreadable_save_fields(form);
        if (!unreadable.empty()) {
            show_failure(unreadable_fields_text(
                             unreadable, page_count_refusal(ui->lineEdit_PagesNumber->text())),
                         texts::SAVE_PARAMETERS_ERROR_TITLE);
            return;
        }
        document_.page_qtd = read_page_count(ui->lineEdit_PagesNumber->text());
        update_page_buttons(document_, *ui);
        session_->send_parameters(
            build_save_parameters(form, document_.screens_cache, document_.page_qtd));
    } catch (const std::exception& e) {
        show_failure(description(e), texts::SAVE_PARAMETERS_ERROR_TITLE);
    }
}

void MainWindow::reset_pids() {
    if (!require_link(LinkCheck::Present, texts::ERROR_TITLE, texts::NOT_CONNECTED))
        return;
    if (refuse_while_busy("Redefinição dos PIDs", GaugeSession::Refusal::LinkBusy,
                          texts::ACTION_REFUSED.arg(caption(ui->actionResetar_PIDs))))
        return;
    try {
        session_->reset_pids();
    } catch (const std::exception& e) {
        show_failure(description(e), texts::RESET_PIDS_ERROR_TITLE);
    }
}

void MainWindow::on_save_success(ConfirmedCommand command) {
    QMessageBox::information(this, texts::SUCCESS_TITLE,
                             command == ConfirmedCommand::Format ? texts::FORMAT_DONE
                                                                 : texts::PARAMETERS_SAVED);
}

void MainWindow::warn_unconfirmed(const std::vector<ConfirmedCommand>& commands, bool link_closed) {
    QMessageBox::warning(this, texts::UNCONFIRMED_TITLE, unconfirmed_text(commands, link_closed));
}

void MainWindow::end_format_wait() {
    if (dialogs_.spinner) {
        dialogs_.spinner->close();
        dialogs_.spinner->deleteLater();
        dialogs_.spinner = nullptr;
    }
}

FormState MainWindow::form_state() const {
    return read_form(*ui);
}

void MainWindow::on_boost_sensor_toggled(bool checked) {
    set_boost_ui_enabled(*ui, checked);
}

void MainWindow::on_memory_format() {
    if (!require_link())
        return;
    if (refuse_while_busy("Formatação da memória", GaugeSession::Refusal::LinkBusy,
                          texts::ACTION_REFUSED.arg(caption(ui->actionFormatar_memoria))))
        return;
    // Nothing can bring back what a format erases.
    if (QMessageBox::question(this, texts::FORMAT_QUESTION_TITLE, texts::FORMAT_QUESTION,
                              QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) != QMessageBox::Yes)
        return;
    // The question ran its own event loop: the link may have gone meanwhile.
    if (!require_link())
        return;
    try {
        session_->format_memory();
    } catch (const std::exception& e) {
        console_line(QStringLiteral("Erro ao formatar memória: ") + description(e));
        return;
    }
    dialogs_.spinner = new SpinnerDialog(this, texts::FORMATTING_MEMORY);
    dialogs_.spinner->show();
}
