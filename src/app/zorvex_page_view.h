// Paging through the screen pages in the six slot selectors: the page on
// show lives in the selectors and goes back into the window's page cache only
// when it is stored (a page move or the device Save).
#pragma once

#include "pages/zorvex_pages.h"

#include <vector>

class MainWindow;

void init_pages(MainWindow& window, int page_qtd, const std::vector<PageRecord>& pages);
void apply_current_page(MainWindow& window);
void update_page_label(MainWindow& window);
void save_ui_to_current_page(MainWindow& window);
void go_next_page(MainWindow& window);
void go_prev_page(MainWindow& window);
void on_pages_number_changed(MainWindow& window);
// Applies the count the user typed into the page-count field, if any (typed
// since the field was last written): at the end of its edit (Return, Enter,
// or the focus leaving the field), and before a file action started by a
// shortcut, which leaves the focus in the field. A count the program wrote
// (a device read, an opened file) stays as it came: Qt reports an edit's end
// after program-made changes too, and the field has the focus from the start.
void apply_typed_page_count(MainWindow& window);
void normalize_pages_cache(MainWindow& window);
