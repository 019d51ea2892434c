#include "zorvex_ui_apply.h"

#include "ui_zorvex_connect.h"

void apply_turbo(Ui_MainWindow&, const nlohmann::ordered_json&) {}
void apply_shift(Ui_MainWindow&, const nlohmann::ordered_json&) {}
void apply_oxygen(Ui_MainWindow&, const nlohmann::ordered_json&) {}
void apply_flex(Ui_MainWindow&, const nlohmann::ordered_json&) {}
void apply_boost(Ui_MainWindow&, const nlohmann::ordered_json&) {}
void apply_device(Ui_MainWindow&, const nlohmann::ordered_json&) {}
void set_boost_ui_enabled(Ui_MainWindow&, bool) {}
