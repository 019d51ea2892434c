// Collects the console lines written while it lives.
#pragma once

#include "common/console.h"

#include <QStringList>

class ConsoleCapture {
public:
    ConsoleCapture() {
        // The sink holds a pointer to this object, which is why copying is deleted and the object
        // must stay in place while it captures.
        set_console_sink([this](const QString& line) { lines_.append(line); });
    }
    // An empty function takes the lambda's place, so no later console line is appended to a
    // destroyed list.
    ~ConsoleCapture() { set_console_sink({}); }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    const QStringList& lines() const { return lines_; }
    bool contains(const QString& line) const { return lines_.contains(line); }
    // Lines that start with `prefix`.
    QStringList starting_with(const QString& prefix) const {
        QStringList found;
        for (const QString& line : lines_)
            if (line.startsWith(prefix))
                found.append(line);
        return found;
    }
    void clear() { lines_.clear(); }

private:
    QStringList lines_;
};
