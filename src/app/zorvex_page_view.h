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
// Applies a page count typed but not applied yet, as the end of its edit
// would. The edit ends when the field loses the focus, and a menu takes it;
// a shortcut leaves it in the field.
void finish_pages_number_edit(MainWindow& window);
void normalize_pages_cache(MainWindow& window);
