// Plain diagnostic lines on standard output: the one writer every module uses.
#pragma once

#include <QString>
#include <functional>

// Writes the line, UTF-8, followed by a line feed, and flushes stdout.
void console_line(const QString& line);

// Test hook: every line is also handed to the sink while one is installed.
using ConsoleSink = std::function<void(const QString&)>;
void set_console_sink(ConsoleSink sink);
