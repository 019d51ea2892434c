// Screen pages: the page cache, the page count and paging through them in the
// six slot selectors.
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <vector>

class MainWindow;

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

void init_pages(MainWindow& window, int page_qtd, const std::vector<PageRecord>& pages);
void apply_current_page(MainWindow& window);
void update_page_label(MainWindow& window);
void save_ui_to_current_page(MainWindow& window);
void go_next_page(MainWindow& window);
void go_prev_page(MainWindow& window);
void on_pages_number_changed(MainWindow& window);
void normalize_pages_cache(MainWindow& window);
