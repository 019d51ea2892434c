// Screen pages as values: the page cache, its records and the page count.
// Paging through them in the slot selectors is the window's (app/zorvex_page_view.h).
#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <array>
#include <optional>
#include <vector>

// What one screen page shows: slot key -> PID number or null. A record that
// came from the gauge or a setup file keeps the members, order and values it
// arrived with.
using PageRecord = nlohmann::ordered_json;
// Page index -> record, in the order the pages entered the cache.
using PageCache = nlohmann::ordered_map<int, PageRecord>;

inline constexpr std::array<const char*, 6> SLOT_KEYS = {"ExternArc",
                                                         "MainQuadrant",
                                                         "LeftSuperiorQuadrant",
                                                         "LeftInferiorQuadrant",
                                                         "RightSuperiorQuadrant",
                                                         "RightInferiorQuadrant"};

// A missing page counts as an empty record everywhere, so empty records are
// only put into the cache for the first PAGE_FILL_LIMIT pages: a received or
// opened page count far beyond anything the gauge has must not make millions
// of them. Records that actually arrived are always kept.
inline constexpr int PAGE_FILL_LIMIT = 64;

// The PID a record holds under `key`: absent for a missing key, null, a value
// that isn't an integer, one outside the int range, or a record that isn't an
// object.
std::optional<int> record_pid(const PageRecord& record, const char* key);
// The record of a page, or an empty record when the cache has none.
const PageRecord& page_record(const PageCache& cache, int page);

// The page cache of a received (or opened) page list for `page_qtd` pages:
// the records from the list up to the count and to what a setup file can
// name, then empty records up to PAGE_FILL_LIMIT. Writes a console line for
// what it leaves out.
PageCache page_cache_from_list(int page_qtd, const std::vector<PageRecord>& pages);
// The cache for a new page count: pages beyond it dropped, missing ones up to
// PAGE_FILL_LIMIT added as empty records, the order of the others kept.
PageCache normalized_page_cache(PageCache cache, int page_qtd);
// The page count for what was typed into the count field: a whole number
// (blanks and a sign allowed), clamped to 1..8; unreadable text keeps `current`.
int typed_page_count(const QString& text, int current);
// A record of the six slots' PIDs (null where a slot shows none), in slot order.
PageRecord page_record_of(const std::array<std::optional<int>, SLOT_KEYS.size()>& pids);
