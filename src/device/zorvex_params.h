// The device messages the configurator writes: the fixed command lines, the
// Read request and the Save command.
#pragma once

#include "device/form_state.h"
#include "pages/zorvex_pages.h"

#include <QString>

// Fixed command lines, sent exactly as spelled (their spacing differs).
inline constexpr const char* CMD_RESET_PIDS = "{\"Type\":\"Save\",\"PIDsAvailables\":{}}\n";
inline constexpr const char* CMD_FORMAT_MEMORY = "{\"Type\": \"FORMAT_MEMORY\"}\n";
inline constexpr const char* CMD_WRITE_OWNERLOGO = "{\"Type\": \"WRITE_OWNERLOGO\"}\n";
inline constexpr const char* CMD_WRITE_INTERNAL_FLASH = "{\"Type\": \"WRITE_INTERNAL_FLASH\"}\n";
inline constexpr const char* CMD_WRITE_IN_DFU_BOOT = "{\"Type\":\"WRITE_IN_DFU_BOOT\"}\n";

// The Read request, line feed included (202 bytes).
QString build_read_parameters();
// The Save command from the form's state and the page cache, line feed
// included. Field texts are read leniently (common/decimal_text.h): a Save
// always goes out. It carries exactly `page_qtd` page entries (none for 0 or
// less); callers keep the count at most MAX_SAVE_PAGE_QTD so that a wild
// count read from the page-count field can't build a message without end.
QString build_save_parameters(const FormState& form, const PageCache& screens_cache, int page_qtd);

// The largest page count a Save is built for; the gauge itself shows 1 to 8.
inline constexpr int MAX_SAVE_PAGE_QTD = 255;
