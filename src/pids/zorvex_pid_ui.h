// List operations on one slot selector, and the six selectors of the window.
#pragma once

#include <QComboBox>

#include <array>
#include <optional>
#include <set>

class Ui_MainWindow;

// The six slot selectors in slot order (see SLOT_KEYS).
std::array<QComboBox*, 6> slot_combos(Ui_MainWindow& ui);

// The selector's current PID, or absent with no current item.
std::optional<int> current_pid(const QComboBox* combo);

void populate_pid_combobox(QComboBox* combo,
                           const std::optional<std::set<int>>& allowed = std::nullopt);
void populate_pid_combobox_with_opacity(QComboBox* combo,
                                        const std::optional<std::set<int>>& supported);
void set_combobox_by_pid(QComboBox* combo, std::optional<int> pid);
void restore_or_fallback(QComboBox* combo, std::optional<int> old_pid);
