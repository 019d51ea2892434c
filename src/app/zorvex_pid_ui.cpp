// Slot selector lists. Items live in the combo box's QStandardItemModel so an
// item can be disabled and carry a tool tip; item data (Qt::UserRole) is the
// PID number.
#include "app/zorvex_pid_ui.h"

#include "app/texts.h"
#include "pids/zorvex_pids.h"
#include "ui_zorvex_connect.h"

#include <QStandardItemModel>

namespace {

// toInt gives 0 when it fails, so the flag is what tells an item without a usable number from one
// holding PID 0.
std::optional<int> item_pid(const QComboBox* combo, int index) {
    const QVariant data = combo->itemData(index, Qt::UserRole);
    bool ok = false;
    const int pid = data.toInt(&ok);
    if (!data.isValid() || !ok)
        return std::nullopt;
    return pid;
}

bool item_enabled(const QComboBox* combo, int index) {
    const QAbstractItemModel* model = combo->model();
    return (model->flags(model->index(index, combo->modelColumn(), combo->rootModelIndex())) &
            Qt::ItemIsEnabled) != 0;
}

void add_entry(QComboBox* combo, const PIDInfo& info) {
    combo->addItem(info.text(), QVariant(info.pid));
}

} // namespace

// The position in this array is the slot index used with SLOT_KEYS, and rebuild_slot_selectors
// takes 0 and 1 as arc and main. A changed order would put PIDs into the wrong slots.
std::array<QComboBox*, 6> slot_combos(Ui_MainWindow& ui) {
    return {ui.comboBox_ExternArc,
            ui.comboBox_MainQuadrant,
            ui.comboBox_LeftSuperiorQuadrant,
            ui.comboBox_LeftInferiorQuadrant,
            ui.comboBox_RightSuperiorQuadrant,
            ui.comboBox_RightInferiorQuadrant};
}

std::optional<int> current_pid(const QComboBox* combo) {
    const int index = combo->currentIndex();
    if (index < 0)
        return std::nullopt;
    return item_pid(combo, index);
}

// An empty set lists nothing, while an absent one lists everything. Refilling loses the previous
// choice, so a caller that wants to keep it reads the PID first and restores it afterwards.
void populate_pid_combobox(QComboBox* combo, const std::optional<std::set<int>>& allowed) {
    combo->clear();
    for (const PIDInfo& info : PIDS)
        if (!allowed || allowed->count(info.pid))
            add_entry(combo, info);
}

void populate_pid_combobox_with_opacity(QComboBox* combo,
                                        const std::optional<std::set<int>>& supported) {
    combo->clear();
    for (const PIDInfo& info : PIDS)
        add_entry(combo, info);
    if (!supported)
        return;
    auto* model = qobject_cast<QStandardItemModel*>(combo->model());
    // Disabling an item doesn't move the selection, so the current item may end up greyed out;
    // rebuild_slot_selectors therefore picks an item after this call. With {5, 12} supported, an
    // item holding 12 is left alone and one holding 13 is disabled.
    for (int i = 0; i < combo->count(); ++i) {
        const std::optional<int> pid = item_pid(combo, i);
        if (pid && supported->count(*pid))
            continue;
        if (model) {
            if (QStandardItem* item = model->item(i, combo->modelColumn())) {
                item->setEnabled(false);
                item->setToolTip(texts::UNSUPPORTED_PID_TOOLTIP);
            }
        }
    }
}

void set_combobox_by_pid(QComboBox* combo, std::optional<int> pid) {
    if (!pid)
        return;
    for (int i = 0; i < combo->count(); ++i) {
        if (item_pid(combo, i) == pid) {
            combo->setCurrentIndex(i);
            return;
        }
    }
}

void restore_or_fallback(QComboBox* combo, std::optional<int> old_pid) {
    if (old_pid) {
        for (int i = 0; i < combo->count(); ++i) {
            if (item_pid(combo, i) == old_pid) {
                if (item_enabled(combo, i)) {
                    combo->setCurrentIndex(i);
                    return;
                }
                // The first item with the PID decides: if it is disabled, the search ends and the
                // fallback below picks the first enabled item.
                break;
            }
        }
    }
    for (int i = 0; i < combo->count(); ++i) {
        if (item_enabled(combo, i)) {
            combo->setCurrentIndex(i);
            return;
        }
    }
    // Reached when the list is empty or all its items are disabled.
    combo->setCurrentIndex(-1);
}

void rebuild_slot_selectors(Ui_MainWindow& ui, const std::optional<std::set<int>>& available_pids,
                            const PageRecord& record) {
    const auto combos = slot_combos(ui);
    QComboBox* arc = combos[0];
    QComboBox* main = combos[1];

    // Both choices are read before the refill, which clears them. These two lists depend on
    // ARC_ONLY_PIDS alone, not on available_pids.
    const std::optional<int> arc_pid = current_pid(arc);
    const std::optional<int> main_pid = current_pid(main);
    populate_pid_combobox(arc, ARC_ONLY_PIDS);
    populate_pid_combobox(main, ARC_ONLY_PIDS);
    restore_or_fallback(arc, arc_pid);
    restore_or_fallback(main, main_pid);

    if (!available_pids) {
        for (std::size_t k = 2; k < combos.size(); ++k)
            populate_pid_combobox(combos[k]);
        return;
    }
    // The record is only read. If it holds 12 and the set lacks 12, the selector shows the first
    // enabled item while the record keeps 12 until the page is stored.
    for (std::size_t k = 2; k < combos.size(); ++k) {
        populate_pid_combobox_with_opacity(combos[k], available_pids);
        restore_or_fallback(combos[k], record_pid(record, SLOT_KEYS[k]));
    }
}

void block_slot_selectors(Ui_MainWindow& ui) {
    for (QComboBox* combo : slot_combos(ui)) {
        // The set has to be given and empty, since leaving it out would list the whole catalogue.
        // The choices are lost here, so a page still needed must be stored beforehand.
        populate_pid_combobox(combo, std::set<int>{});
        combo->setCurrentIndex(-1);
    }
}
