#include "zorvex_pages.h"

#include "app/zorvex_connect.h"

void init_pages(MainWindow&, int, const std::vector<PageRecord>&) {}
void apply_current_page(MainWindow&) {}
void update_page_label(MainWindow&) {}
void save_ui_to_current_page(MainWindow&) {}
void go_next_page(MainWindow&) {}
void go_prev_page(MainWindow&) {}
void on_pages_number_changed(MainWindow&) {}
void normalize_pages_cache(MainWindow&) {}
