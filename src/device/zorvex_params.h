// The device messages the configurator writes.
#pragma once

#include "pages/zorvex_pages.h"

#include <QString>

class Ui_MainWindow;

// Fixed command lines, sent exactly as spelled (their spacing differs).
inline constexpr const char* CMD_RESET_PIDS = "{\"Type\":\"Save\",\"PIDsAvailables\":{}}\n";
inline constexpr const char* CMD_FORMAT_MEMORY = "{\"Type\": \"FORMAT_MEMORY\"}\n";
inline constexpr const char* CMD_WRITE_OWNERLOGO = "{\"Type\": \"WRITE_OWNERLOGO\"}\n";
inline constexpr const char* CMD_WRITE_INTERNAL_FLASH = "{\"Type\": \"WRITE_INTERNAL_FLASH\"}\n";
inline constexpr const char* CMD_WRITE_IN_DFU_BOOT = "{\"Type\":\"WRITE_IN_DFU_BOOT\"}\n";

// The Read request, line feed included (202 bytes).
QString build_read_parameters();
// The Save command from the form and the page cache, line feed included.
QString build_save_parameters(Ui_MainWindow& ui, const PageCache& screens_cache, int page_qtd);
