// Received blocks into the parameter form.
#pragma once

#include <nlohmann/json.hpp>

class Ui_MainWindow;

void apply_turbo(Ui_MainWindow& ui, const nlohmann::ordered_json& block);
void apply_shift(Ui_MainWindow& ui, const nlohmann::ordered_json& block);
void apply_oxygen(Ui_MainWindow& ui, const nlohmann::ordered_json& block);
void apply_flex(Ui_MainWindow& ui, const nlohmann::ordered_json& block);
void apply_boost(Ui_MainWindow& ui, const nlohmann::ordered_json& block);
void apply_device(Ui_MainWindow& ui, const nlohmann::ordered_json& block);
void set_boost_ui_enabled(Ui_MainWindow& ui, bool enabled);
