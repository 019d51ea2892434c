/*
 * Holds a setup's page count, page on show and page cache, and changes them together so that the
 * page on show stays within the count. What is shown reaches the cache only through store_page,
 * which both page moves call before they change the page number. collect and write_file read the
 * cache alone, so the page on show has to be stored before either is called. Taking pages from a
 * device, a file or a new setup touches neither the bound path nor the unsaved mark; bind and
 * mark_dirty do that.
 */
#include "session/setup_document.h"

#include "common/console.h"
#include "files/setup_limits.h"
#include "files/zvcf_file.h"

#include <algorithm>
#include <utility>

const PageRecord& SetupDocument::current_record() const {
    return page_record(screens_cache, current_page);
}

bool SetupDocument::store_page(const PageRecord& shown) {
    if (current_page < 0 || current_page >= SETUP_MAX_PAGES) {
        // A page no setup file can name; it shows as the empty record it is.
        console_line(QStringLiteral("Páginas: a página %1 passa de %2 e não é guardada")
                         .arg(static_cast<long long>(current_page) + 1)
                         .arg(SETUP_MAX_PAGES));
        return false;
    }
    // Replacing in place keeps the page's position in the cache's order.
    screens_cache[current_page] = shown;
    return true;
}

bool SetupDocument::has_next_page() const {
    // Widened before the subtraction, so that even the lowest int as a page count can't overflow.
    // With 2 pages, page 0 has a next one (0 < 1) and page 1 has none.
    return static_cast<long long>(current_page) < static_cast<long long>(page_qtd) - 1;
}

bool SetupDocument::next_page(const PageRecord& shown) {
    if (!has_next_page())
        return false;
    // The result is ignored on purpose of the move: a page that can't be stored doesn't keep the
    // user from leaving it.
    store_page(shown);
    current_page += 1;
    return true;
}

bool SetupDocument::prev_page(const PageRecord& shown) {
    if (!has_prev_page())
        return false;
    store_page(shown);
    current_page -= 1;
    return true;
}

bool SetupDocument::set_page_count(int count) {
    if (count == page_qtd)
        return false;
    page_qtd = count;
    normalize_pages();
    return true;
}

void SetupDocument::normalize_pages() {
    screens_cache = normalized_page_cache(std::move(screens_cache), page_qtd);
    // A count of 0 or less gives 0 here, which keeps clamp's upper bound from falling below its
    // lower one. Going from 5 pages to 2 while page 4 is on show leads to page 1.
    const long long last = std::max<long long>(static_cast<long long>(page_qtd) - 1, 0);
    current_page = static_cast<int>(std::clamp<long long>(current_page, 0, last));
}

void SetupDocument::take_received_pages(int count, const std::vector<PageRecord>& pages) {
    page_qtd = count;
    current_page = 0;
    screens_cache = page_cache_from_list(count, pages);
}

void SetupDocument::take_file_pages(ZvcfPages pages) {
    page_qtd = pages.page_qtd;
    screens_cache = std::move(pages.cache);
    current_page = 0;
}

void SetupDocument::take_new_pages() {
    screens_cache = PageCache{};
    page_qtd = 1;
    current_page = 0;
}

bool SetupDocument::mark_dirty() {
    if (is_dirty)
        return false;
    is_dirty = true;
    return true;
}

void SetupDocument::bind(const QString& path) {
    current_zvcf_path = path;
    is_dirty = false;
}

std::optional<QString> SetupDocument::file_name() const {
    if (!current_zvcf_path)
        return std::nullopt;
    // Without a "/" lastIndexOf gives -1, so the text is taken from 0: the whole path is the name.
    return current_zvcf_path->mid(current_zvcf_path->lastIndexOf(u'/') + 1);
}

nlohmann::ordered_json SetupDocument::collect(const FormState& form) const {
    return build_zvcf_data(form, screens_cache, page_qtd);
}

void SetupDocument::write_file(const QString& path, const FormState& form) const {
    // Every conversion is done before the file is touched.
    const nlohmann::ordered_json data = collect(form);
    save_zvcf(path, data);
}

ZvcfDocument SetupDocument::read_file(const QString& path) {
    return read_zvcf_document(load_zvcf(path));
}
