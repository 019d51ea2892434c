// Screen pages as values. The cache holds one record per page; every reader
// treats a missing page as an empty record, and only the first
// PAGE_FILL_LIMIT pages are filled with empty ones, so a wild page count
// (from the gauge or a file) costs nothing.
#include "pages/zorvex_pages.h"

#include "common/console.h"
#include "files/setup_limits.h"

#include <algorithm>
#include <limits>
#include <utility>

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

PageCache page_cache_from_list(int page_qtd, const std::vector<PageRecord>& pages) {
    const long long count = page_qtd;
    const long long received = static_cast<long long>(pages.size());
    PageCache cache;
    // Pages a setup file can't name stay out of the cache, like pages beyond
    // the count.
    const long long from_list =
        std::min({count, received, static_cast<long long>(SETUP_MAX_PAGES)});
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
    return cache;
}

PageCache normalized_page_cache(PageCache cache, int page_qtd) {
    const long long count = page_qtd;
    PageCache kept;
    for (auto& [page, record] : cache)
        if (page >= 0 && page < count)
            kept.emplace_back(page, std::move(record)); // keys are already unique
    const long long fill_to = std::min<long long>(count, PAGE_FILL_LIMIT);
    for (long long i = 0; i < fill_to; ++i)
        if (kept.find(static_cast<int>(i)) == kept.end())
            kept.emplace_back(static_cast<int>(i), PageRecord::object());
    if (count > PAGE_FILL_LIMIT)
        report_fill_cap(count);
    return kept;
}

int typed_page_count(const QString& text, int current) {
    const std::optional<long long> typed = parse_whole_number(text);
    const long long wanted = typed ? *typed : current;
    return static_cast<int>(std::clamp<long long>(wanted, MIN_PAGES, MAX_PAGES));
}

PageRecord page_record_of(const std::array<std::optional<int>, SLOT_KEYS.size()>& pids) {
    PageRecord record = PageRecord::object();
    for (std::size_t k = 0; k < SLOT_KEYS.size(); ++k)
        record[SLOT_KEYS[k]] = pids[k] ? PageRecord(*pids[k]) : PageRecord(nullptr);
    return record;
}
