// Received blocks into the parameter form, and the enabling of the boost
// sensor options.
#pragma once

#include <nlohmann/json.hpp>

#include <stdexcept>

class Ui_MainWindow;

// A received block or member of a kind it can't have (a text where a number
// belongs, a block that isn't an object, ...). Each applier checks its whole
// block before it changes a widget, so a block that throws this is left
// unapplied.
class BlockError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The truth of a received flag: 0, 0.0, false, null and empty texts, arrays
// and objects are off; everything else is on.
bool json_truth(const nlohmann::ordered_json& value);

void apply_turbo(Ui_MainWindow& ui, const nlohmann::ordered_json& block);
void apply_shift(Ui_MainWindow& ui, const nlohmann::ordered_json& block);
void apply_oxygen(Ui_MainWindow& ui, const nlohmann::ordered_json& block);
void apply_flex(Ui_MainWindow& ui, const nlohmann::ordered_json& block);
void apply_boost(Ui_MainWindow& ui, const nlohmann::ordered_json& block);
void apply_device(Ui_MainWindow& ui, const nlohmann::ordered_json& block);
void set_boost_ui_enabled(Ui_MainWindow& ui, bool enabled);
