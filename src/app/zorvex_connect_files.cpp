// MainWindow: the setup file actions (New, Open, Save, Save As) on the
// window's SetupDocument and the window title with its unsaved mark. The
// unsaved-changes question and the close are in zorvex_connect_close.cpp.
//
// A save or open that doesn't happen is always told to the user in an "Erro"
// box as well as on the console: a Save that silently wrote nothing would
// lose work without anyone knowing.
#include "app/zorvex_connect.h"

#include "app/file_dialogs.h"
#include "app/texts.h"
#include "app/zorvex_form.h"
#include "app/zorvex_page_view.h"
#include "app/zorvex_pid_ui.h"
#include "app/zorvex_ui_apply.h"
#include "app/zorvex_ui_reset.h"
#include "common/console.h"
#include "common/json_writer.h"
#include "files/zvcf_document.h"
#include "files/zvcf_file.h"
#include "ui_zorvex_connect.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QSignalBlocker>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

const QString ZVCF_SUFFIX = QStringLiteral(".zvcf");

// Where a file action works: the window (the parent of its dialogs and
// boxes), the setup document and the form with the setup's values.
struct FileContext {
    QWidget* parent;
    SetupDocument& document;
    const Ui_MainWindow& ui;
};

enum class SaveOutcome { Written, Cancelled, Failed };

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

void report_failure(QWidget* parent, const QString& action, const QString& path,
                    const std::exception& error) {
    const QString reason = QString::fromUtf8(error.what());
    console_line(QStringLiteral("Erro ao %1 o arquivo %2: %3").arg(action, native(path), reason));
    QMessageBox::critical(parent, texts::ERROR_TITLE,
                          texts::FILE_FAILURE.arg(action, native(path), reason));
}

// Writes the setup to `path` with the form as it is now (after any dialog);
// conversions are all done before the file is touched.
SaveOutcome write_document(const FileContext& file, const QString& path) {
    try {
        file.document.write_file(path, read_form(file.ui));
    } catch (const std::exception& e) {
        report_failure(file.parent, texts::FILE_ACTION_SAVE, path, e);
        return SaveOutcome::Failed;
    }
    return SaveOutcome::Written;
}

// Once written, the document is bound to the name chosen.
SaveOutcome save_document_as(const FileContext& file) {
    // The folder last used for setup files the first time; after a
    // declined replacement the dialog comes back with the declined name
    // selected.
    QString start;
    for (;;) {
        QString path = ask_file_to_save(file.parent, FileKind::Setup, texts::SAVE_AS_TITLE, start);
        if (path.isEmpty())
            return SaveOutcome::Cancelled;
        if (!path.endsWith(ZVCF_SUFFIX)) {
            path += ZVCF_SUFFIX;
            // The dialog asked about replacing the name as typed, not this
            // one. Declining is not giving up the save (the close prompt
            // would then close and lose the work): like the dialog's own
            // question, it goes back to choosing a name.
            if (QFileInfo::exists(path) &&
                QMessageBox::question(file.parent, texts::SAVE_AS_TITLE,
                                      texts::REPLACE_FILE_QUESTION.arg(QFileInfo(path).fileName()),
                                      QMessageBox::Yes | QMessageBox::No,
                                      QMessageBox::No) != QMessageBox::Yes) {
                start = path;
                continue;
            }
        }
        const SaveOutcome outcome = write_document(file, path);
        if (outcome == SaveOutcome::Written)
            file.document.bind(path);
        return outcome;
    }
}

// Unbound it asks for a name; once written, nothing is unsaved.
SaveOutcome save_document(const FileContext& file) {
    if (!file.document.current_zvcf_path)
        return save_document_as(file);
    const SaveOutcome outcome = write_document(file, *file.document.current_zvcf_path);
    if (outcome == SaveOutcome::Written)
        file.document.is_dirty = false;
    return outcome;
}

// Shows the page on show after its record or the lists changed: its PIDs
// first, then lists rebuilt for the supported-PID set. Without a set the
// rebuild puts every quadrant on the first catalogue entry, so the page is
// applied once more on top of the full lists.
void show_current_page(const SetupDocument& document, Ui_MainWindow& ui,
                       const std::optional<std::set<int>>& available_pids) {
    apply_current_page(document, ui);
    rebuild_slot_selectors(ui, available_pids, document.current_record());
    if (!available_pids)
        apply_current_page(document, ui);
}

} // namespace

nlohmann::ordered_json MainWindow::collect_zvcf_data() {
    return document_.collect(read_form(*ui));
}

void MainWindow::apply_zvcf_data(const nlohmann::ordered_json& data) {
    apply_setup(read_zvcf_document(data));
}

// The whole file is checked before any of it is applied: a file refused at
// any member leaves the window as it was, so the document stays what its
// bound file holds and the next Save can't write a mix of two files there.
void MainWindow::apply_setup(ZvcfDocument file) {
    document_.take_file_pages(std::move(file.pages));
    ui->lineEdit_PagesNumber->setText(QString::number(document_.page_qtd));
    update_page_label(document_, *ui);

    ui->lineEdit_TurboPressAlert->setText(QString::fromStdString(format_two_decimals(file.alert)));
    ui->checkBox_ZeroPeakTurbo->setChecked(file.zero_on);
    ui->lineEdit_RpmShiftlight->setText(file.shift_text);
    ui->checkBox_BlinkShiftlight->setChecked(file.blink);
    ui->lineEdit_HallmeterLeanValue->setText(file.lean_text);
    ui->lineEdit_HallmeterRichValue->setText(file.rich_text);

    // The sensors as the file has them; a file without them leaves the
    // boxes alone. The flex box goes first: its toggle adjusts the
    // supported-PID set (PID 82) that the final rebuild reads.
    if (file.flex)
        ui->checkBox_FlexSensorPresent->setChecked(*file.flex);
    if (file.boost) {
        const int type = *file.boost;
        QRadioButton* const options[] = {ui->radioButton_Boost3barOption,
                                         ui->radioButton_Boost5barOption,
                                         ui->radioButton_BoostX300Option};
        // The box follows the option as on a device read; its toggle
        // enables or disables the options.
        ui->checkBox_BoostSensorPresent->setChecked(type != 0);
        set_boost_ui_enabled(*ui, type != 0);
        if (type != 0) {
            options[type - 1]->setChecked(true);
        } else {
            // "No sensor" must save back as 0, so no option may stay
            // selected; an auto-exclusive group only lets go of its
            // selection with the exclusivity lifted.
            for (QRadioButton* option : options) {
                option->setAutoExclusive(false);
                option->setChecked(false);
                option->setAutoExclusive(true);
            }
        }
    }
    show_current_page(document_, *ui, session_->available_pids);
}

// Cancel, Escape, a cancelled Save As dialog or a failed save keep the
// document, and its mark, as they were.
bool MainWindow::unsaved_changes_settled() {
    switch (ask_unsaved_changes(Leaving::Replace)) {
    case Unsaved::Discard:
        return true;
    case Unsaved::Save:
        if (save_document({this, document_, *ui}) != SaveOutcome::Written)
            return false;
        update_window_title();
        return true;
    case Unsaved::Stay:
        break;
    }
    return false;
}

void MainWindow::action_new() {
    if (document_.is_dirty && refuse_while_busy("Novo", GaugeSession::Refusal::WouldHoldLink,
                                                texts::ACTION_REFUSED.arg(caption(ui->actionNovo))))
        return;
    if (!unsaved_changes_settled())
        return;
    document_.unbind();
    // An empty setup holds none of the user's work for a Read to replace.
    document_.user_edits = false;
    reset_ui(*ui);
    document_.take_new_pages();
    {
        // The count shown for the new document is not a change of it: the
        // mark follows the form reset alone.
        const QSignalBlocker quiet(ui->lineEdit_PagesNumber);
        ui->lineEdit_PagesNumber->setText(QStringLiteral("1"));
    }
    update_page_label(document_, *ui);
    update_window_title();
}

void MainWindow::action_open() {
    if (refuse_while_busy("Abrir", GaugeSession::Refusal::WouldHoldLink,
                          texts::ACTION_REFUSED.arg(caption(ui->actionAbrir))))
        return;
    if (!unsaved_changes_settled())
        return;
    const QString path = ask_file_to_open(this, FileKind::Setup, texts::OPEN_FILE_TITLE);
    if (path.isEmpty())
        return;
    open_zvcf_file(path);
}

void MainWindow::open_zvcf_file(const QString& path) {
    try {
        apply_setup(SetupDocument::read_file(path));
    } catch (const std::exception& e) {
        report_failure(this, texts::FILE_ACTION_OPEN, path, e);
        return;
    }
    document_.bind(path);
    update_window_title();
}

bool MainWindow::action_save() {
    // Unbound it asks for a name, and a failed write is told in a box.
    if (refuse_while_busy("Salvar", GaugeSession::Refusal::WouldHoldLink,
                          texts::ACTION_REFUSED.arg(caption(ui->actionSalvar))))
        return false;
    if (save_document({this, document_, *ui}) != SaveOutcome::Written)
        return false;
    update_window_title();
    return true;
}

bool MainWindow::action_save_as() {
    if (refuse_while_busy("Salvar Como", GaugeSession::Refusal::WouldHoldLink,
                          texts::ACTION_REFUSED.arg(caption(ui->actionSalvar_Como))))
        return false;
    if (save_document_as({this, document_, *ui}) != SaveOutcome::Written)
        return false;
    update_window_title();
    return true;
}

void MainWindow::update_window_title() {
    QString title = demo_mode ? texts::DEMO_WINDOW_TITLE : texts::WINDOW_TITLE;
    if (const std::optional<QString> name = document_.file_name())
        title += texts::TITLE_FILE_SEPARATOR + *name;
    if (document_.is_dirty)
        title += texts::TITLE_UNSAVED_MARK;
    setWindowTitle(title);
}

void MainWindow::mark_dirty() {
    if (document_.mark_dirty())
        update_window_title();
}
