// Every signal handler runs inside this guard: an exception that a handler
// did not catch is written to the console and ends only that handler, so
// nothing ever unwinds through the Qt event loop.
#pragma once

#include "common/console.h"

#include <concepts>
#include <exception>
#include <utility>

template <class F> void run_guarded(const char* handler, F&& body) noexcept {
    try {
        std::forward<F>(body)();
    } catch (const std::exception& e) {
        console_line(QStringLiteral("Erro inesperado em %1: %2")
                         .arg(QLatin1String(handler), QString::fromUtf8(e.what())));
    } catch (...) {
        console_line(QStringLiteral("Erro inesperado em %1").arg(QLatin1String(handler)));
    }
}

// Wraps a handler for connect(): guarded(name, [this](bool c) { ...; }).
template <class F> auto guarded(const char* handler, F body) {
    // The constraint lets Qt find out how many of the signal's arguments the
    // handler takes; the rest are dropped as for any slot.
    return [ handler, body = std::move(body) ]<class... A>(
               A && ... args) -> void requires std::invocable<const F&, A...> {
        run_guarded(handler, [&] { body(std::forward<A>(args)...); });
    };
}
