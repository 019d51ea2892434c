// MainWindow: the release check, flashing over the link and the DFU update.
#include "zorvex_connect.h"

#include "ui_zorvex_connect.h"

void MainWindow::check_firmware_available() {}
void MainWindow::start_firmware_update() {}
void MainWindow::on_action_boot() {}

TransferScope::TransferScope(MainWindow& window) : window_(window) { ++window_.transfer_depth; }
TransferScope::~TransferScope() {
    if (--window_.transfer_depth == 0)
        window_.run_deferred_firmware_check();
}
void MainWindow::run_deferred_firmware_check() {}
