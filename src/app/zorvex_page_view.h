// Paging through the screen pages in the six slot selectors: the page on
// show lives in the selectors and goes back into the document's page cache
// only when it is stored (a page move or the device Save). The document does
// the moves and count changes as data (session/setup_document.h); these show
// them in the form.
#pragma once

#include "pages/zorvex_pages.h"

#include <vector>

class SetupDocument;
class Ui_MainWindow;

// A device read's pages: the document takes them, the count field and the
// label show them, and page 0 is applied.
void init_pages(SetupDocument& document, Ui_MainWindow& ui, int page_qtd,
                const std::vector<PageRecord>& pages);
void apply_current_page(const SetupDocument& document, Ui_MainWindow& ui);
// The page label, "Página 2 de 3", and the page buttons: "<" only where
// there is a page before the one on show, ">" only where there is one after.
void update_page_label(const SetupDocument& document, Ui_MainWindow& ui);
// The page buttons alone, for a count taken without a page move (the device
// Save takes the field's count and leaves the label as it was).
void update_page_buttons(const SetupDocument& document, Ui_MainWindow& ui);
// The page view of a window that has no page yet (its page count is 0 until
// a device read, a file, Novo or a count sets it): the selectors edit what
// becomes page 1, so the label reads "Página 1 de 1", and neither button
// has a page to go to.
void show_first_page_view(const SetupDocument& document, Ui_MainWindow& ui);
void save_ui_to_current_page(SetupDocument& document, Ui_MainWindow& ui);
void go_next_page(SetupDocument& document, Ui_MainWindow& ui);
void go_prev_page(SetupDocument& document, Ui_MainWindow& ui);
void on_pages_number_changed(SetupDocument& document, Ui_MainWindow& ui);
// Applies the count the user typed into the page-count field, if any (typed
// since the field was last written): at the end of its edit (Return, Enter,
// or the focus leaving the field), and before a file action started by a
// shortcut, which leaves the focus in the field. A count the program wrote
// (a device read, an opened file) stays as it came: Qt reports an edit's end
// after program-made changes too, and the field has the focus from the start.
void apply_typed_page_count(SetupDocument& document, Ui_MainWindow& ui);
