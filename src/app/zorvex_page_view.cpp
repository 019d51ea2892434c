// The page on show in the slot selectors. Every reader treats a missing page
// as an empty record, which lets page counts that disagree with the cache
// (after opening a file, or a wild count from the gauge) do no harm.
#include "app/zorvex_page_view.h"

#include "app/texts.h"
#include "app/zorvex_connect.h"
#include "app/zorvex_pid_ui.h"
#include "common/console.h"
#include "files/setup_limits.h"
#include "ui_zorvex_connect.h"

#include <algorithm>

void init_pages(MainWindow& window, int page_qtd, const std::vector<PageRecord>& pages) {
    window.page_qtd = page_qtd;
    window.current_page = 0;
    window.screens_cache = page_cache_from_list(page_qtd, pages);
    window.ui->lineEdit_PagesNumber->setText(QString::number(page_qtd));
    update_page_label(window);
    apply_current_page(window);
}

void apply_current_page(MainWindow& window) {
    const PageRecord& record = page_record(window.screens_cache, window.current_page);
    const auto combos = slot_combos(*window.ui);
    for (std::size_t k = 0; k < combos.size(); ++k)
        set_combobox_by_pid(combos[k], record_pid(record, SLOT_KEYS[k]));
}

void update_page_label(MainWindow& window) {
    window.ui->label_SelectedPage->setText(
        texts::PAGE_LABEL.arg(static_cast<long long>(window.current_page) + 1)
            .arg(window.page_qtd));
}

void save_ui_to_current_page(MainWindow& window) {
    if (window.current_page < 0 || window.current_page >= SETUP_MAX_PAGES) {
        // A page no setup file can name; it shows as the empty record it is.
        console_line(QStringLiteral("Páginas: a página %1 passa de %2 e não é guardada")
                         .arg(static_cast<long long>(window.current_page) + 1)
                         .arg(SETUP_MAX_PAGES));
        return;
    }
    const auto combos = slot_combos(*window.ui);
    std::array<std::optional<int>, SLOT_KEYS.size()> pids;
    for (std::size_t k = 0; k < combos.size(); ++k)
        pids[k] = current_pid(combos[k]);
    // Replacing in place keeps the page's position in the cache's order.
    window.screens_cache[window.current_page] = page_record_of(pids);
}

void go_next_page(MainWindow& window) {
    if (static_cast<long long>(window.current_page) >= static_cast<long long>(window.page_qtd) - 1)
        return;
    save_ui_to_current_page(window);
    window.current_page += 1;
    update_page_label(window);
    apply_current_page(window);
}

void go_prev_page(MainWindow& window) {
    if (window.current_page <= 0)
        return;
    save_ui_to_current_page(window);
    window.current_page -= 1;
    update_page_label(window);
    apply_current_page(window);
}

void on_pages_number_changed(MainWindow& window) {
    QLineEdit* field = window.ui->lineEdit_PagesNumber;
    const int count = typed_page_count(field->text(), window.page_qtd);
    field->setText(QString::number(count));
    if (count == window.page_qtd)
        return;
    window.page_qtd = count;
    normalize_pages_cache(window);
    update_page_label(window);
    apply_current_page(window);
}

void apply_typed_page_count(MainWindow& window) {
    // Every write of the field, the applied count's included, clears the mark.
    if (window.ui->lineEdit_PagesNumber->isModified())
        on_pages_number_changed(window);
}

void normalize_pages_cache(MainWindow& window) {
    window.screens_cache = normalized_page_cache(std::move(window.screens_cache), window.page_qtd);
    const long long last = std::max<long long>(static_cast<long long>(window.page_qtd) - 1, 0);
    window.current_page = static_cast<int>(std::clamp<long long>(window.current_page, 0, last));
}
