// MainWindow: the six slot selectors and the availability masks box. The arc
// and main selectors keep their own previous choice across rebuilds; the
// quadrants follow the current page's record and the vehicle's support.
#include "app/zorvex_connect.h"

#include "app/texts.h"
#include "app/zorvex_page_view.h"
#include "app/zorvex_pid_ui.h"
#include "pids/zorvex_pids.h"
#include "ui_zorvex_connect.h"

#include <QMessageBox>
#include <QStringList>

void MainWindow::setup_pid_combos() {
    const auto combos = slot_combos(*ui);
    QComboBox* arc = combos[0];
    QComboBox* main = combos[1];

    // Both choices are read before any list is refilled, because filling clears the selector and
    // its current item with it.
    const std::optional<int> arc_pid = current_pid(arc);
    const std::optional<int> main_pid = current_pid(main);
    populate_pid_combobox(arc, ARC_ONLY_PIDS);
    populate_pid_combobox(main, ARC_ONLY_PIDS);
    restore_or_fallback(arc, arc_pid);
    restore_or_fallback(main, main_pid);

    // With no support set known, the quadrants offer the whole catalogue and the page record is
    // not applied to them.
    if (!available_pids) {
        for (std::size_t k = 2; k < combos.size(); ++k)
            populate_pid_combobox(combos[k]);
        return;
    }
    // The quadrants are restored from the cached record, not from the selectors, so a quadrant
    // choice not yet stored in the page is replaced here.
    const PageRecord& record = page_record(screens_cache, current_page);
    for (std::size_t k = 2; k < combos.size(); ++k) {
        populate_pid_combobox_with_opacity(combos[k], available_pids);
        restore_or_fallback(combos[k], record_pid(record, SLOT_KEYS[k]));
    }
}

// The set is made empty rather than absent: absent would lift the restriction and offer every PID,
// while empty supports none.
void MainWindow::clear_available_pids() {
    available_pids = std::set<int>{};
    block_all_pid_combos();
}

// With no current item, current_pid() reports absent, so the next setup_pid_combos() has no
// earlier arc or main choice to restore and takes the first enabled item.
void MainWindow::block_all_pid_combos() {
    for (QComboBox* combo : slot_combos(*ui)) {
        populate_pid_combobox(combo, std::set<int>{});
        combo->setCurrentIndex(-1);
    }
}

// An absent set already allows everything, so there is nothing to adjust. After
// clear_available_pids(), checking the box makes the set hold PID_ETHANOL alone, and the rebuild
// leaves just that entry enabled in the quadrants.
void MainWindow::on_flex_sensor_toggled(bool checked) {
    if (!available_pids)
        return;
    if (checked)
        available_pids->insert(PID_ETHANOL);
    else
        available_pids->erase(PID_ETHANOL);
    setup_pid_combos();
}

void MainWindow::EstherEggPIDs() {
    if (dialog_refused("PIDs"))
        return;
    if (!require_link())
        return;
    QStringList lines;
    for (const auto& [key, text] : pid_masks_hex)
        if (text)
            lines.append(texts::PID_MASK_LINE.arg(key, *text));
    if (lines.isEmpty()) {
        QMessageBox::information(this, texts::PID_MASKS_NONE_TITLE, texts::PID_MASKS_NONE);
        return;
    }
    QMessageBox::information(this, texts::PID_MASKS_TITLE, lines.join(QLatin1Char('\n')));
}
