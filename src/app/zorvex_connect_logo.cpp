// MainWindow: the owner logo upload.
#include "zorvex_connect.h"

#include "ui_zorvex_connect.h"

void MainWindow::on_change_photo() {}
void MainWindow::_on_xmodem_progress(qint64, qint64) {}
