// Plain diagnostic lines on standard output: the one writer every module uses.
// The program also keeps them in a support log (open_console_log): a user
// started from the desktop menu has no console, and the log is what a bug
// report can carry instead.
#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

// Writes the line, UTF-8, followed by a line feed, and flushes stdout; while
// the support log is open, the line goes there too, after a time stamp.
// Never throws.
void console_line(const QString& line);

// Test hook: every line is also handed to the sink while one is installed.
using ConsoleSink = std::function<void(const QString&)>;
void set_console_sink(ConsoleSink sink);

// The support log: "zorvex-connect.log" in the platform's log folder
// (log_folder.h: $XDG_STATE_HOME/zorvex-connect or
// ~/.local/state/zorvex-connect on Linux, %LOCALAPPDATA%\zorvex-connect on
// Windows); empty when there is none. Once it passes `max_bytes` it is renamed
// to the same name with ".1" (replacing the one before) and a new one is
// begun, so the two together stay within twice the limit.
inline constexpr qint64 CONSOLE_LOG_MAX_BYTES = 2 * 1024 * 1024;
QString console_log_path();

// Opens the support log for the rest of the run (appending, after a line that
// names `program`, its version and its process). A log that can't be made or
// written is left out: the console and the program go on as without it.
void open_console_log(const QString& program, qint64 max_bytes = CONSOLE_LOG_MAX_BYTES);
// Closes it; later lines go to the console only.
void close_console_log();
