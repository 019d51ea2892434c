// Received blocks into the parameter form: show_* puts a parsed block
// (device/zorvex_blocks.h) into the widgets, so a block that fails to parse
// changes no widget.
#pragma once

#include "device/zorvex_blocks.h"

class Ui_MainWindow;

void show_turbo(Ui_MainWindow& ui, const TurboBlock& block);
void show_shift(Ui_MainWindow& ui, const ShiftBlock& block);
void show_oxygen(Ui_MainWindow& ui, const OxygenBlock& block);
void show_flex(Ui_MainWindow& ui, const FlexBlock& block);
void show_boost(Ui_MainWindow& ui, const BoostBlock& block);
void show_device(Ui_MainWindow& ui, const DeviceBlock& block);

// Enables or disables the three boost options; disabling also clears them.
void set_boost_ui_enabled(Ui_MainWindow& ui, bool enabled);
