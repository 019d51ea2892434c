// MainWindow: the setup document (New, Open, Save, Save As), the window
// title with its unsaved mark, and the close prompt.
//
// A save or open that doesn't happen is always told to the user in an "Erro"
// box as well as on the console: a Save that silently wrote nothing would
// lose work without anyone knowing.
#include "app/zorvex_connect.h"

#include "app/texts.h"
#include "app/zorvex_form.h"
#include "app/zorvex_page_view.h"
#include "app/zorvex_ui_apply.h"
#include "app/zorvex_ui_reset.h"
#include "common/console.h"
#include "common/guard.h"
#include "common/json_writer.h"
#include "files/zvcf_document.h"
#include "files/zvcf_file.h"
#include "ui_zorvex_connect.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QTimer>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using json = nlohmann::ordered_json;

const QString ZVCF_SUFFIX = QStringLiteral(".zvcf");

enum class SaveOutcome { Written, Cancelled, Failed };

// The question before unsaved changes are left behind, built and not yet
// shown: Yes saves first, No leaves them, Cancel (also Escape and closing the
// box) keeps working. Yes is the default.
QMessageBox* unsaved_changes_question(QWidget* parent) {
    auto* box =
        new QMessageBox(QMessageBox::Question, texts::UNSAVED_TITLE, texts::UNSAVED_QUESTION,
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
    box->setDefaultButton(QMessageBox::Yes);
    return box;
}

// The answer a question box ended with: the button clicked, Cancel for
// Escape and for a box closed from its title bar.
QMessageBox::StandardButton answer_of(const QMessageBox& box) {
    const QMessageBox::StandardButton answer = box.standardButton(box.clickedButton());
    return answer == QMessageBox::NoButton ? QMessageBox::Cancel : answer;
}

// Asks the question and returns the answer once it is given.
QMessageBox::StandardButton ask_unsaved_changes(QWidget* parent) {
    const std::unique_ptr<QMessageBox> box(unsaved_changes_question(parent));
    box->exec();
    return answer_of(*box);
}

// Shows the page on show after its record or the lists changed: its PIDs
// first, then lists rebuilt for the supported-PID set. Without a set the
// rebuild puts every quadrant on the first catalogue entry, so the page is
// applied once more on top of the full lists.
void show_current_page(MainWindow& window) {
    apply_current_page(window);
    window.setup_pid_combos();
    if (!window.available_pids)
        apply_current_page(window);
}

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

void report_failure(MainWindow& window, const QString& action, const QString& path,
                    const std::exception& error) {
    const QString reason = QString::fromUtf8(error.what());
    console_line(QStringLiteral("Erro ao %1 o arquivo %2: %3").arg(action, native(path), reason));
    window.show_failure(texts::FILE_FAILURE.arg(action, native(path), reason));
}

// Collects the document and writes it to `path`; conversions are all done
// before the file is touched.
SaveOutcome write_document(MainWindow& window, const QString& path) {
    try {
        const json data = window.collect_zvcf_data();
        save_zvcf(path, data);
    } catch (const std::exception& e) {
        report_failure(window, texts::FILE_ACTION_SAVE, path, e);
        return SaveOutcome::Failed;
    }
    return SaveOutcome::Written;
}

SaveOutcome save_document_as(MainWindow& window) {
    // No start folder the first time; after a declined replacement the
    // dialog comes back with the declined name selected.
    QString start;
    for (;;) {
        QString path =
            QFileDialog::getSaveFileName(&window, texts::SAVE_AS_TITLE, start, texts::ZVCF_FILTER);
        if (path.isEmpty())
            return SaveOutcome::Cancelled;
        if (!path.endsWith(ZVCF_SUFFIX)) {
            path += ZVCF_SUFFIX;
            // The dialog asked about replacing the name as typed, not this
            // one. Declining is not giving up the save (the close prompt
            // would then close and lose the work): like the dialog's own
            // question, it goes back to choosing a name.
            if (QFileInfo::exists(path) &&
                QMessageBox::question(&window, texts::SAVE_AS_TITLE,
                                      texts::REPLACE_FILE_QUESTION.arg(QFileInfo(path).fileName()),
                                      QMessageBox::Yes | QMessageBox::No,
                                      QMessageBox::No) != QMessageBox::Yes) {
                start = path;
                continue;
            }
        }
        const SaveOutcome outcome = write_document(window, path);
        if (outcome == SaveOutcome::Written) {
            window.current_zvcf_path = path;
            window.is_dirty = false;
            window.update_window_title();
        }
        return outcome;
    }
}

SaveOutcome save_document(MainWindow& window) {
    if (!window.current_zvcf_path)
        return save_document_as(window);
    const SaveOutcome outcome = write_document(window, *window.current_zvcf_path);
    if (outcome == SaveOutcome::Written) {
        window.is_dirty = false;
        window.update_window_title();
    }
    return outcome;
}

} // namespace

nlohmann::ordered_json MainWindow::collect_zvcf_data() {
    return build_zvcf_data(read_form(*ui), screens_cache, page_qtd);
}

// The whole file is checked before any of it is applied: a file refused at
// any member leaves the window as it was, so the document stays what its
// bound file holds and the next Save can't write a mix of two files there.
void MainWindow::apply_zvcf_data(const nlohmann::ordered_json& data) {
    ZvcfDocument file = read_zvcf_document(data);

    page_qtd = file.pages.page_qtd;
    screens_cache = std::move(file.pages.cache);
    current_page = 0;
    ui->lineEdit_PagesNumber->setText(QString::number(page_qtd));
    update_page_label(*this);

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
    show_current_page(*this);
}

void MainWindow::action_new() {
    current_zvcf_path.reset();
    reset_ui(*ui);
    screens_cache = PageCache{};
    page_qtd = 1;
    current_page = 0;
    {
        // The count shown for the new document is not a change of it: the
        // mark follows the form reset alone.
        const QSignalBlocker quiet(ui->lineEdit_PagesNumber);
        ui->lineEdit_PagesNumber->setText(QStringLiteral("1"));
    }
    update_page_label(*this);
    update_window_title();
}

void MainWindow::action_open() {
    if (dialog_refused("Abrir"))
        return;
    const QString path =
        QFileDialog::getOpenFileName(this, texts::OPEN_FILE_TITLE, QString(), texts::ZVCF_FILTER);
    if (path.isEmpty())
        return;
    try {
        const json data = load_zvcf(path);
        apply_zvcf_data(data);
    } catch (const std::exception& e) {
        report_failure(*this, texts::FILE_ACTION_OPEN, path, e);
        return;
    }
    current_zvcf_path = path;
    is_dirty = false;
    update_window_title();
}

void MainWindow::action_save() {
    // Unbound it asks for a name, and a failed write is told in a box.
    if (dialog_refused("Salvar"))
        return;
    save_document(*this);
}

void MainWindow::action_save_as() {
    if (dialog_refused("Salvar Como"))
        return;
    save_document_as(*this);
}

void MainWindow::update_window_title() {
    QString title = demo_mode ? texts::DEMO_WINDOW_TITLE : texts::WINDOW_TITLE;
    if (current_zvcf_path)
        title += texts::TITLE_FILE_SEPARATOR +
                 current_zvcf_path->mid(current_zvcf_path->lastIndexOf(u'/') + 1);
    if (is_dirty)
        title += texts::TITLE_UNSAVED_MARK;
    setWindowTitle(title);
}

void MainWindow::mark_dirty() {
    if (is_dirty)
        return;
    is_dirty = true;
    update_window_title();
}

// A close first settles what becomes of unsaved changes, then waits for a
// running transfer to stop, then saves if so answered, and only then closes.
void MainWindow::closeEvent(QCloseEvent* event) {
    bool close = true;
    run_guarded("closeEvent", [&] {
        if (close_choice_ == CloseChoice::Ask) {
            if (!is_dirty) {
                close_choice_ = CloseChoice::Discard;
            } else if (running_transfer_.sender_running) {
                // Closed from inside a progress report: a question asked here
                // would hold the transfer inside its event loop. It is asked
                // in a box of its own instead, and the transfer goes on.
                ask_close_question_later();
                close = false;
                return;
            } else {
                const QMessageBox::StandardButton answer = ask_unsaved_changes(this);
                if (answer != QMessageBox::Yes && answer != QMessageBox::No) {
                    // Cancel, Escape or the box closed.
                    close = false;
                    return;
                }
                close_choice_ =
                    answer == QMessageBox::Yes ? CloseChoice::Save : CloseChoice::Discard;
            }
        }
        if (running_transfer_.sender_running) {
            // The transfer stops before its next block; once it has unwound
            // the close is done again from the event loop (send_image), with
            // the answer given.
            running_transfer_.cancel = true;
            running_transfer_.close_after = true;
            close = false;
            return;
        }
        const CloseChoice choice = std::exchange(close_choice_, CloseChoice::Ask);
        // A cancelled file dialog is the user's choice to leave unsaved; a
        // save that failed (already shown in its box) keeps the window so
        // the work isn't lost behind the user's back.
        if (choice == CloseChoice::Save && save_document(*this) == SaveOutcome::Failed)
            close = false;
    });
    if (!close) {
        event->ignore();
        return;
    }
    finish_close();
    event->accept();
}

void MainWindow::ask_close_question_later() {
    if (close_question_ && close_question_->isVisible()) {
        close_question_->raise();
        return;
    }
    QMessageBox* box = unsaved_changes_question(this);
    box->setWindowModality(Qt::ApplicationModal);
    connect(box, &QMessageBox::finished, this, guarded("closeEvent", [this, box] {
                box->deleteLater();
                const QMessageBox::StandardButton answer = answer_of(*box);
                if (answer == QMessageBox::No) {
                    close_without_saving();
                } else if (answer == QMessageBox::Yes) {
                    close_choice_ = CloseChoice::Save;
                    close();
                }
                // Cancel: the transfer and the window go on as they were.
            }));
    close_question_ = box;
    box->show();
}

void MainWindow::close_without_saving() {
    close_choice_ = CloseChoice::Discard;
    close();
}

void MainWindow::finish_close() {
    // A question still open belongs to the close that is done now.
    if (close_question_)
        close_question_->deleteLater();
    run_guarded("close_serial", [this] { close_serial(); });
    // The window is gone: no supervision may open the gauge again behind
    // the user's back while the process ends.
    window_closed_ = true;
    timer->stop();
    serial_timer->stop();
}
