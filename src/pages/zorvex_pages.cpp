// Screen pages. The cache holds one record per page; the page on show lives
// in the six slot selectors and goes back into the cache only when it is
// stored (a page move or the device Save). Every reader treats a missing page
// as an empty record, which lets page counts that disagree with the cache
// (after opening a file, or a wild count from the gauge) do no harm.
#include "zorvex_pages.h"

#include "app/console.h"
#include "app/zorvex_connect.h"
#include "files/setup_limits.h"
#include "pids/zorvex_pid_ui.h"
#include "ui_zorvex_connect.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int MIN_PAGES = 1;
constexpr int MAX_PAGES = 8;

// A decimal whole number with optional sign and blanks around it; values
// beyond the long long range saturate (they are clamped to 1..8 anyway).
std::optional<long long> parse_whole_number(const QString& text) {
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
        negative = t[i] == u'-';
        ++i;
    }
    if (i >= t.size())
        return std::nullopt;
    constexpr long long limit = std::numeric_limits<long long>::max() / 10 - 1;
    long long value = 0;
    for (; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        if (value < limit)
            value = value * 10 + (c - u'0');
    }
    return negative ? -value : value;
}

void report_fill_cap(long long count) {
    console_line(QStringLiteral("Páginas: quantidade %1 acima de %2; páginas sem registro "
                                "além de %2 não entram no cache")
                     .arg(count)
                     .arg(PAGE_FILL_LIMIT));
}

} // namespace

std::optional<int> record_pid(const PageRecord& record, const char* key) {
    if (!record.is_object())
        return std::nullopt;
    const auto it = record.find(key);
    if (it == record.end())
        return std::nullopt;
    if (it->is_number_unsigned()) {
        const auto v = it->get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
            return std::nullopt;
        return static_cast<int>(v);
    }
    if (it->is_number_integer()) {
        const auto v = it->get<std::int64_t>();
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            return std::nullopt;
        return static_cast<int>(v);
    }
    return std::nullopt;
}

const PageRecord& page_record(const PageCache& cache, int page) {
    static const PageRecord empty = PageRecord::object();
    const auto it = cache.find(page);
    return it == cache.end() ? empty : it->second;
}

void init_pages(MainWindow& window, int page_qtd, const std::vector<PageRecord>& pages) {
    window.page_qtd = page_qtd;
    window.current_page = 0;

    const long long count = page_qtd;
    const long long received = static_cast<long long>(pages.size());
    PageCache cache;
    // Pages a setup file can't name stay out of the cache, like pages beyond
    // the count.
    const long long from_list = std::min({count, received, static_cast<long long>(SETUP_MAX_PAGES)});
    if (std::min(count, received) > from_list)
        console_line(QStringLiteral("Páginas: registros recebidos além da página %1 não entram "
                                    "no cache")
                         .arg(SETUP_MAX_PAGES));
    for (long long i = 0; i < from_list; ++i) {
        const PageRecord& record = pages[static_cast<std::size_t>(i)];
        // A page record is a map; anything else shows and stores as no PIDs.
        // Indexes are new and ascending: append without the map's key search.
        cache.emplace_back(static_cast<int>(i), record.is_object() ? record : PageRecord::object());
    }
    const long long fill_to = std::min<long long>(count, PAGE_FILL_LIMIT);
    for (long long i = std::max<long long>(from_list, 0); i < fill_to; ++i)
        cache.emplace_back(static_cast<int>(i), PageRecord::object());
    if (count > PAGE_FILL_LIMIT && count > received)
        report_fill_cap(count);
    window.screens_cache = std::move(cache);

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
    window.ui->label_SelectedPage->setText(QStringLiteral("Página %1 de %2")
                                               .arg(static_cast<long long>(window.current_page) + 1)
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
    PageRecord record = PageRecord::object();
    const auto combos = slot_combos(*window.ui);
    for (std::size_t k = 0; k < combos.size(); ++k) {
        const std::optional<int> pid = current_pid(combos[k]);
        record[SLOT_KEYS[k]] = pid ? PageRecord(*pid) : PageRecord(nullptr);
    }
    // Replacing in place keeps the page's position in the cache's order.
    window.screens_cache[window.current_page] = std::move(record);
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
    const std::optional<long long> typed = parse_whole_number(field->text());
    const long long wanted = typed ? *typed : window.page_qtd;
    const int count = static_cast<int>(std::clamp<long long>(wanted, MIN_PAGES, MAX_PAGES));
    field->setText(QString::number(count));
    if (count == window.page_qtd)
        return;
    window.page_qtd = count;
    normalize_pages_cache(window);
    update_page_label(window);
    apply_current_page(window);
}

void normalize_pages_cache(MainWindow& window) {
    const long long count = window.page_qtd;
    PageCache kept;
    for (auto& [page, record] : window.screens_cache)
        if (page >= 0 && page < count)
            kept.emplace_back(page, std::move(record)); // keys are already unique
    const long long fill_to = std::min<long long>(count, PAGE_FILL_LIMIT);
    for (long long i = 0; i < fill_to; ++i)
        if (kept.find(static_cast<int>(i)) == kept.end())
            kept.emplace_back(static_cast<int>(i), PageRecord::object());
    if (count > PAGE_FILL_LIMIT)
        report_fill_cap(count);
    window.screens_cache = std::move(kept);
    const long long last = std::max<long long>(count - 1, 0);
    window.current_page = static_cast<int>(std::clamp<long long>(window.current_page, 0, last));
}
