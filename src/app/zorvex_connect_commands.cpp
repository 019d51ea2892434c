// MainWindow: the commands written to the gauge (Read request, parameter
// Save, PID reset, memory format), the report of the gauge's confirmation and
// the boost options' handler. No command waits for an answer: confirmations
// come in through the serial poll and reach on_save_success.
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

#include <charconv>
#include <stdexcept>
#include <string>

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

} // namespace

void MainWindow::request_read_parameters() {
    if (!serial)
        return;
    try {
        serial->write(build_read_parameters().toUtf8());
    } catch (const std::exception& e) {
        console_line(QStringLiteral("Erro ao enviar leitura: ") + description(e));
    }
}

void MainWindow::on_save_parameters() {
    if (!require_link(LinkCheck::Present, texts::ERROR_TITLE, texts::NOT_CONNECTED))
        return;
    if (link_busy("Gravação dos parâmetros"))
        return;
    try {
        save_ui_to_current_page(*this);
        page_qtd = read_page_count(ui->lineEdit_PagesNumber->text());
        const QString command = build_save_parameters(read_form(*ui), screens_cache, page_qtd);
        console_line(QStringLiteral("TX SAVE: ") + command.chopped(1));
        serial->write(command.toUtf8());
    } catch (const std::exception& e) {
        show_failure(description(e), texts::SAVE_PARAMETERS_ERROR_TITLE);
    }
}

void MainWindow::reset_pids() {
    if (!require_link(LinkCheck::Present, texts::ERROR_TITLE, texts::NOT_CONNECTED))
        return;
    if (link_busy("Redefinição dos PIDs"))
        return;
    try {
        serial->write(QByteArray(CMD_RESET_PIDS));
    } catch (const std::exception& e) {
        show_failure(description(e), texts::RESET_PIDS_ERROR_TITLE);
        return;
    }
    memory_was_reset = true;
}

void MainWindow::on_save_success() {
    QString text = texts::PARAMETERS_SAVED;
    if (is_formatting) {
        is_formatting = false;
        if (spinner) {
            spinner->close();
            spinner->deleteLater();
            spinner = nullptr;
        }
        text = texts::FORMAT_DONE;
    }
    // The box runs its own event loop, in which further lines are handled: a
    // gauge that repeats its confirmation would stack one box on another
    // until the stack runs out. While a box with this text is open, the
    // repeat is already being told.
    if (open_confirmations_.contains(text))
        return;
    open_confirmations_.append(text);
    QMessageBox::information(this, texts::SUCCESS_TITLE, text);
    open_confirmations_.removeOne(text);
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
    if (link_busy("Formatação da memória"))
        return;
    try {
        serial->write(QByteArray(CMD_FORMAT_MEMORY));
        serial->flush();
    } catch (const std::exception& e) {
        console_line(QStringLiteral("Erro ao formatar memória: ") + description(e));
        return;
    }
    memory_was_reset = true;
    is_formatting = true;
    // A spinner left from an unanswered format would otherwise stay up for good.
    if (spinner) {
        spinner->close();
        spinner->deleteLater();
    }
    spinner = new SpinnerDialog(this, texts::FORMATTING_MEMORY);
    spinner->show();
}
