// The device messages the configurator writes: the fixed command lines, the
// Read request and the Save command.
#pragma once

#include "device/form_state.h"
#include "pages/zorvex_pages.h"

#include <QString>

#include <vector>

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

// The form fields the Save reads numbers from, in the window's order.
enum class SaveField { RpmShiftlight, TurboPressAlert, HallmeterRichValue, HallmeterLeanValue };
struct UnreadableField {
    SaveField field;
    QString text; // as typed
};
// The fields whose text the Save's readers can't read, the empty text
// included: the Save would carry 0 for each, over what the gauge holds, so
// it is not sent while there is one. What the readers take (a comma for the
// point, blanks around the number, a shift light number out of range, which
// is clamped) is not listed.
std::vector<UnreadableField> unreadable_save_fields(const FormState& form);
