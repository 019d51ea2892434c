// MainWindow: the six slot selectors and the availability masks box.
#include "zorvex_connect.h"

#include "ui_zorvex_connect.h"

void MainWindow::setup_pid_combos() {}
void MainWindow::clear_available_pids() {}
void MainWindow::block_all_pid_combos() {}
void MainWindow::on_flex_sensor_toggled(bool) {}
void MainWindow::EstherEggPIDs() {}
