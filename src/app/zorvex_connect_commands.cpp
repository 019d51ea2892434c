// MainWindow: the device commands and the boost options.
#include "zorvex_connect.h"

#include "ui_zorvex_connect.h"

void MainWindow::request_read_parameters() {}
void MainWindow::on_save_parameters() {}
void MainWindow::reset_pids() {}
void MainWindow::on_save_success() {}
void MainWindow::on_boost_sensor_toggled(bool) {}
void MainWindow::on_memory_format() {}
