/*
 * Gathers the window's six slot selectors into one array; the functions taking a single selector
 * leave it untouched, and current_pid returns nullopt.
 */
#include "zorvex_pid_ui.h"

#include "ui_zorvex_connect.h"

std::array<QComboBox*, 6> slot_combos(Ui_MainWindow& ui) {
    // The order must match SLOT_KEYS: index 1 is MainQuadrant in both.
    return {ui.comboBox_ExternArc,           ui.comboBox_MainQuadrant,
            ui.comboBox_LeftSuperiorQuadrant, ui.comboBox_LeftInferiorQuadrant,
            ui.comboBox_RightSuperiorQuadrant, ui.comboBox_RightInferiorQuadrant};
}

std::optional<int> current_pid(const QComboBox*) { return std::nullopt; }
void populate_pid_combobox(QComboBox*, const std::optional<std::set<int>>&) {}
void populate_pid_combobox_with_opacity(QComboBox*, const std::optional<std::set<int>>&) {}
void set_combobox_by_pid(QComboBox*, std::optional<int>) {}
void restore_or_fallback(QComboBox*, std::optional<int>) {}
