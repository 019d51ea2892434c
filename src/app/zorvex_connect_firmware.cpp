// MainWindow: the release check, flashing over the link and the DFU update.
#include "zorvex_connect.h"

#include "ui_zorvex_connect.h"

void MainWindow::check_firmware_available() {}
void MainWindow::start_firmware_update() {}
void MainWindow::on_action_boot() {}
