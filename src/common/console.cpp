// The console line writer (see console.h).
#include "common/console.h"

#include <cstdio>

namespace {
ConsoleSink& sink_slot() {
    static ConsoleSink sink;
    return sink;
}
} // namespace

void console_line(const QString& line) {
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    if (const ConsoleSink& sink = sink_slot())
        sink(line);
}

void set_console_sink(ConsoleSink sink) {
    sink_slot() = std::move(sink);
}
