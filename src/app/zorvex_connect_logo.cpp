// MainWindow: the owner logo upload. The picture is framed in the crop
// dialog, announced to the gauge and sent as one block transfer.
#include "app/zorvex_connect.h"

#include "app/photo_picker.h"
#include "app/texts.h"
#include "app/xmodem_progress_dialog.h"
#include "common/console.h"
#include "common/guard.h"
#include "device/zorvex_params.h"
#include "transfer/xmodem_sender.h"
#include "ui_zorvex_connect.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <exception>
#include <memory>

namespace {

constexpr int LOGO_OPERATION_TYPE = 4;
constexpr std::uint64_t LOGO_ADDRESS_OFFSET = 0x20000;

} // namespace

void MainWindow::on_change_photo() {
    if (!require_link())
        return;
    // A second upload would interleave its packets with the running one.
    if (link_busy("Alteração do logo"))
        return;

    const std::optional<QByteArray> picture = select_photo(this);
    if (!picture)
        return;

    // The file and crop dialogs ran their own event loops: the supervision
    // may have closed the link meanwhile. The transfer holds its own
    // reference, so a close from inside a progress report leaves it a
    // closed port whose next write fails, never a dangling one.
    const std::shared_ptr<SerialPort> port = serial;
    if (!port || !port->is_open()) {
        console_line(texts::LOGO_NOT_SENT_DISCONNECTED);
        QMessageBox::warning(this, texts::ERROR_TITLE, texts::LOGO_NOT_SENT_DISCONNECTED);
        return;
    }

    // Held from the announcing command until the result box is closed, so
    // that a release check that comes due meanwhile waits for the upload to
    // be reported.
    TransferScope scope(*this);
    try {
        port->write(QByteArray(CMD_WRITE_OWNERLOGO));
    } catch (const std::exception& e) {
        console_line(QStringLiteral("Erro ao enviar WRITE_OWNERLOGO: ") +
                     QString::fromUtf8(e.what()));
        return;
    }

    QThread::msleep(500);

    ProgressShowing progress(this, progress_dialog, texts::SENDING_IMAGE_TITLE);
    progress.start_timer();

    try {
        SendOptions options;
        options.operation_type = LOGO_OPERATION_TYPE;
        options.address_offset = LOGO_ADDRESS_OFFSET;
        options.interpacket_gap_ms = 1;
        if (!send_image(*port, *picture, options)) {
            progress.close();
            return;
        }
        progress.finish_success();
    } catch (const std::exception& e) {
        progress.close();
        show_failure(e);
    }
}

bool MainWindow::send_image(SerialPort& port, const QByteArray& image, SendOptions options) {
    running_transfer_.cancel = false;
    running_transfer_.close_after = false;
    options.stop_event = &running_transfer_.cancel;
    options.on_progress = [this](qint64 sent, qint64 total) { _on_xmodem_progress(sent, total); };
    options.on_line = [this](const QByteArray& line) { running_transfer_.held_lines.append(line); };
    // The sender is the port's only reader until it returns, however it ends.
    struct Running {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    };
    try {
        const Running running(running_transfer_.sender_running);
        send_buffer(port, image, options);
    } catch (const ReadyTimeout&) {
        // No events ran during the wait, so the supervision hasn't seen yet
        // what the port list shows: a gauge unplugged before it was ready.
        if (!running_transfer_.close_after) {
            if (!link_listed())
                throw TransferError(texts::DISCONNECTED_BEFORE_READY.toStdString());
            throw;
        }
    } catch (...) {
        // Whatever stopped a transfer of a window being closed, it is told
        // to nobody.
        if (!running_transfer_.close_after)
            throw;
    }
    if (!running_transfer_.close_after)
        return true;
    // The close asked for inside a progress report, done now that nothing
    // runs below it any more.
    running_transfer_.close_after = false;
    QTimer::singleShot(0, this, guarded("close", [this] { close(); }));
    return false;
}

void MainWindow::_on_xmodem_progress(qint64 sent, qint64 total) {
    // Nothing to send counts as complete.
    const int percent = total > 0 ? int((double(sent) / double(total)) * 100) : 100;
    if (progress_dialog)
        progress_dialog->update_progress(percent);
    QApplication::processEvents();
}
