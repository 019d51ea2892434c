// List operations on one slot selector: filling it from the PID catalogue,
// greying out what the vehicle doesn't support, and picking an item by PID;
// and the rebuild of all six.
#pragma once

#include "pages/zorvex_pages.h"

#include <QComboBox>
#include <QString>

#include <array>
#include <optional>
#include <set>

class Ui_MainWindow;

// The six slot selectors in slot order (see SLOT_KEYS).
std::array<QComboBox*, 6> slot_combos(Ui_MainWindow& ui);

// The selector's current PID, or absent with no current item.
std::optional<int> current_pid(const QComboBox* combo);

// Empties the selector, then adds one enabled item per catalogue entry whose
// PID is allowed (absent: every entry).
void populate_pid_combobox(QComboBox* combo,
                           const std::optional<std::set<int>>& allowed = std::nullopt);
// Empties the selector, then adds all catalogue entries; with a set given,
// the entries outside it are disabled and carry texts::UNSUPPORTED_PID_TOOLTIP.
void populate_pid_combobox_with_opacity(QComboBox* combo,
                                        const std::optional<std::set<int>>& supported);
// Makes the first item holding the PID current, even a disabled one; no match
// (and no PID) leaves the current item as it was.
void set_combobox_by_pid(QComboBox* combo, std::optional<int> pid);
// The item holding old_pid if it is enabled, else the first enabled item,
// else no current item.
void restore_or_fallback(QComboBox* combo, std::optional<int> old_pid);

// Rebuilds the six selectors for the supported-PID set: the arc and main
// selectors get the arc-only PIDs and keep their choice; the quadrants get
// the whole catalogue, with what the vehicle lacks greyed out and their
// choice taken from `record` (the page on show) where it is supported.
// Without a set yet, the quadrants list everything and show the first entry.
void rebuild_slot_selectors(Ui_MainWindow& ui, const std::optional<std::set<int>>& available_pids,
                            const PageRecord& record);
// Empties all six selectors (a memory reset's car has no PIDs yet).
void block_slot_selectors(Ui_MainWindow& ui);
