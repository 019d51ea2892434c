// MainWindow: the six slot selectors and the availability masks box. The arc
// and main selectors keep their own previous choice across rebuilds; the
// quadrants follow the current page's record and the vehicle's support.
#include "app/zorvex_connect.h"

#include "app/texts.h"
#include "app/zorvex_pid_ui.h"
#include "ui_zorvex_connect.h"

#include <QMessageBox>
#include <QStringList>

void MainWindow::setup_pid_combos() {
    rebuild_slot_selectors(*ui, session_->available_pids, document_.current_record());
}

void MainWindow::clear_available_pids() {
    session_->available_pids = std::set<int>{};
    block_all_pid_combos();
}

void MainWindow::block_all_pid_combos() {
    block_slot_selectors(*ui);
}

void MainWindow::on_flex_sensor_toggled(bool checked) {
    if (session_->set_flex_sensor(checked))
        setup_pid_combos();
}

void MainWindow::EstherEggPIDs() {
    if (refuse_while_busy("PIDs", GaugeSession::Refusal::WouldHoldLink, texts::PID_MASKS_REFUSED))
        return;
    if (!require_link())
        return;
    QStringList lines;
    for (const auto& [key, text] : session_->pid_masks_hex)
        if (text)
            lines.append(texts::PID_MASK_LINE.arg(key, *text));
    if (lines.isEmpty()) {
        QMessageBox::information(this, texts::PID_MASKS_NONE_TITLE, texts::PID_MASKS_NONE);
        return;
    }
    QMessageBox::information(this, texts::PID_MASKS_TITLE, lines.join(QLatin1Char('\n')));
}
