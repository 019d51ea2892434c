/*
 * Carries slot choices between the six selectors and the document's page records, and keeps the
 * page label and buttons in step. For a move, the selectors' choices are handed to the document,
 * and the view is redrawn from the new current record only if the document returns true. Redrawing
 * the label refreshes the buttons too.
 */
#include "app/zorvex_page_view.h"

#include "app/texts.h"
#include "app/zorvex_pid_ui.h"
#include "session/setup_document.h"
#include "ui_zorvex_connect.h"

namespace {

// The six selectors' choices as a page record.
PageRecord shown_page(Ui_MainWindow& ui) {
    const auto combos = slot_combos(ui);
    std::array<std::optional<int>, SLOT_KEYS.size()> pids;
    // A selector with no current item leaves its slot absent.
    for (std::size_t k = 0; k < combos.size(); ++k)
        pids[k] = current_pid(combos[k]);
    return page_record_of(pids);
}

// The label and the selectors after the page on show moved.
void show_moved_page(const SetupDocument& document, Ui_MainWindow& ui) {
    update_page_label(document, ui);
    apply_current_page(document, ui);
}

} // namespace

void init_pages(SetupDocument& document, Ui_MainWindow& ui, int page_qtd,
                const std::vector<PageRecord>& pages) {
    // Must come before the redraw, which reads the count and the current record from the document.
    document.take_received_pages(page_qtd, pages);
    ui.lineEdit_PagesNumber->setText(QString::number(page_qtd));
    show_moved_page(document, ui);
}

void apply_current_page(const SetupDocument& document, Ui_MainWindow& ui) {
    const PageRecord& record = document.current_record();
    const auto combos = slot_combos(ui);
    for (std::size_t k = 0; k < combos.size(); ++k)
        set_combobox_by_pid(combos[k], record_pid(record, SLOT_KEYS[k]));
}

void update_page_buttons(const SetupDocument& document, Ui_MainWindow& ui) {
    QPushButton* const prev = ui.pushButton_PrevPage;
    QPushButton* const next = ui.pushButton_NextPage;
    const bool can_prev = document.has_prev_page();
    const bool can_next = document.has_next_page();
    // Disabling a focused button makes Qt pass the focus on by itself, so a focused button stays
    // enabled until the focus has been placed below. Moving to page 3 of 3 with ">" focused, ">"
    // stays enabled for now, "<" takes the focus, and only then is ">" disabled.
    prev->setEnabled(can_prev || prev->hasFocus());
    next->setEnabled(can_next || next->hasFocus());
    // Paged to the last (first) page from the keyboard: the focus goes to
    // the other page button, not on to whatever follows in the Tab order.
    if (next->hasFocus() && !can_next && can_prev)
        prev->setFocus(Qt::OtherFocusReason);
    else if (prev->hasFocus() && !can_prev && can_next)
        next->setFocus(Qt::OtherFocusReason);
    prev->setEnabled(can_prev);
    next->setEnabled(can_next);
}

void update_page_label(const SetupDocument& document, Ui_MainWindow& ui) {
    // The document counts pages from 0 and the label from 1: current_page 1 with page_qtd 3 gives
    // 2 and 3. Widening before the addition keeps it from overflowing int.
    ui.label_SelectedPage->setText(
        texts::PAGE_LABEL.arg(static_cast<long long>(document.current_page) + 1)
            .arg(document.page_qtd));
    update_page_buttons(document, ui);
}

void show_first_page_view(const SetupDocument& document, Ui_MainWindow& ui) {
    ui.label_SelectedPage->setText(texts::PAGE_LABEL.arg(1).arg(1));
    update_page_buttons(document, ui);
}

void save_ui_to_current_page(SetupDocument& document, Ui_MainWindow& ui) {
    document.store_page(shown_page(ui));
}

void go_next_page(SetupDocument& document, Ui_MainWindow& ui) {
    // The selectors are read before the document moves, so these are the choices of the page being
    // left.
    if (document.next_page(shown_page(ui)))
        show_moved_page(document, ui);
}

void go_prev_page(SetupDocument& document, Ui_MainWindow& ui) {
    if (document.prev_page(shown_page(ui)))
        show_moved_page(document, ui);
}

void on_pages_number_changed(SetupDocument& document, Ui_MainWindow& ui) {
    QLineEdit* field = ui.lineEdit_PagesNumber;
    const int count = typed_page_count(field->text(), document.page_qtd);
    // Written back even when the count stays the same, so the field shows the number taken from
    // the text rather than the text as typed.
    field->setText(QString::number(count));
    if (document.set_page_count(count))
        show_moved_page(document, ui);
}

void apply_typed_page_count(SetupDocument& document, Ui_MainWindow& ui) {
    // Every write of the field, the applied count's included, clears the mark.
    if (ui.lineEdit_PagesNumber->isModified())
        on_pages_number_changed(document, ui);
}
