// MainWindow: the setup document (New, Open, Save, Save As), the window
// title with its unsaved mark, and the close prompt.
#include "zorvex_connect.h"

#include "ui_zorvex_connect.h"

#include <QCloseEvent>

nlohmann::ordered_json MainWindow::collect_zvcf_data() { return {}; }
void MainWindow::apply_zvcf_data(const nlohmann::ordered_json&) {}
void MainWindow::action_new() {}
void MainWindow::action_open() {}
void MainWindow::action_save() {}
void MainWindow::action_save_as() {}
void MainWindow::update_window_title() {}
void MainWindow::mark_dirty() {}

void MainWindow::closeEvent(QCloseEvent* event) {
    close_serial();
    event->accept();
}
