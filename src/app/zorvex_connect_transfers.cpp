// MainWindow: the two block transfers, the owner logo and the firmware flash.
// One session routine sends either (GaugeSession::upload); the window asks
// for what each needs first, and its TransferDisplay shows the progress and
// the end.
#include "app/zorvex_connect.h"

#include "app/photo_picker.h"
#include "app/texts.h"
#include "common/console.h"
#include "ui_zorvex_connect.h"

#include <QMessageBox>

void MainWindow::on_change_photo() {
    if (!require_link())
        return;
    // A second upload would interleave its packets with the running one.
    if (refuse_while_busy("Alteração do logo", GaugeSession::Refusal::LinkBusy,
                          texts::ACTION_REFUSED.arg(caption(ui->actionAlterar_foto))))
        return;

    const std::optional<QByteArray> picture = select_photo(this);
    if (!picture)
        return;

    // The file and crop dialogs ran their own event loops: the supervision
    // may have closed the link meanwhile.
    if (!session_->link_open()) {
        console_line(texts::LOGO_NOT_SENT_DISCONNECTED);
        QMessageBox::warning(this, texts::ERROR_TITLE, texts::LOGO_NOT_SENT_DISCONNECTED);
        return;
    }
    session_->upload(GaugeSession::Upload::Logo, *picture);
}

void MainWindow::start_firmware_update() {
    console_line(QStringLiteral("Iniciando atualização de firmware via XMODEM..."));
    if (!require_link())
        return;
    // An empty image would leave the gauge without firmware.
    const std::optional<QByteArray>& image = session_->firmware_bytes;
    if (!image || image->isEmpty()) {
        show_failure(texts::FIRMWARE_NOT_LOADED);
        return;
    }
    session_->upload(GaugeSession::Upload::Firmware, *image);
}
