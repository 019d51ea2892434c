// The one set of limits of a setup: what may enter the page cache (from a
// device read or an opened file), what Save writes and what Open reads. They
// are chosen together so that whatever the cache holds can be written, and
// whatever is written opens again.
#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

// A real setup file is about a kilobyte; anything past this is not one, and
// is refused before it is read into memory. The limit also bounds the work of
// parsing: the JSON objects keep their member order and search it on every
// insert, so a file of many members costs the square of their number.
inline constexpr qint64 SETUP_MAX_FILE_SIZE = 64 * 1024;
// The layout nests four levels deep; a deeper file is refused before parsing
// so that nothing downstream ever recurses on hostile input.
inline constexpr int SETUP_MAX_DEPTH = 32;
// Members of one object; well above what a file within the size limit holds
// for real pages, so only a file made to be wide reaches it.
inline constexpr int SETUP_MAX_MEMBERS = 8192;
// Page indexes 0 to 255: the gauge keeps its page count in one byte.
inline constexpr int SETUP_MAX_PAGES = 256;
// A page record lies three levels down in the file (document, "pages",
// "screens"), so it may nest this deep itself.
inline constexpr int PAGE_RECORD_MAX_DEPTH = SETUP_MAX_DEPTH - 3;
// The file text of everything but the page records stays well below this
// (about 600 bytes with the longest numbers); the records share the rest.
inline constexpr qint64 SETUP_REST_MAX_BYTES = 2048;
inline constexpr qint64 PAGE_RECORDS_MAX_BYTES = SETUP_MAX_FILE_SIZE - SETUP_REST_MAX_BYTES;

// Why setup file text is refused (too large, too deep, too wide, a NUL
// byte), or nothing. Open checks every file with it before parsing, Save
// checks every text before writing it.
std::optional<QString> setup_text_fault(const QByteArray& text);

// Why these page records (page index, record) may not enter the page cache together: one nests
// deeper than a file may, has an object wider than a file may, or all of
// them written into a file would take more than PAGE_RECORDS_MAX_BYTES.
// Nothing when they fit. The records' own depth is already bounded by the
// pre-parse check of the text they came in.
std::optional<QString>
page_records_fault(const std::vector<std::pair<int, const nlohmann::ordered_json*>>& pages);
