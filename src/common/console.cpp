// The console line writer and the support log (see console.h).
#include "common/console.h"

#include "common/build_settings.h"
#include "common/log_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

namespace {

ConsoleSink& sink_slot() {
    static ConsoleSink sink;
    return sink;
}

// A round of a repeating task as the log sees it (begin_console_round).
struct Round {
    bool open = false;
    quint64 number = 0;
    // Its lines so far, and whether one of them has differed from the line
    // at the same place in the round before.
    std::vector<QByteArray> lines;
    bool differs = false;
    // The records of the lines that so far repeat the round before, held
    // back until the round turns out to differ.
    std::vector<QByteArray> held;
};

// The open support log. The file stays open for the run: one unbuffered
// write per line, no open or close on the way.
struct SupportLog {
    std::mutex mutex;
    std::unique_ptr<QFile> file;
    qint64 size = 0;
    qint64 max_bytes = CONSOLE_LOG_MAX_BYTES;
    Round round;
    std::vector<QByteArray> previous_round;
    quint64 rounds_begun = 0;
};

SupportLog& support_log() {
    static SupportLog log;
    return log;
}

// Local time to the millisecond and a blank: "2026-12-21 14:03:07.125 ".
QByteArray time_stamp() {
    using namespace std::chrono;
    const system_clock::time_point now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    char text[40];
    std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    n += static_cast<std::size_t>(
        std::snprintf(text + n, sizeof text - n, ".%03d ", static_cast<int>(millis)));
    return QByteArray(text, static_cast<qsizetype>(n));
}

// Opens `path` for appending; nothing when it can't be.
std::unique_ptr<QFile> open_for_append(const QString& path) {
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return nullptr;
    return file;
}

// The log has passed its limit: it becomes the ".1" file, the older ones
// move up a number, the oldest goes, and a new one is begun. Without a new
// one the log ends for this run. Mutex held.
void rotate(SupportLog& log) {
    const QString path = log.file->fileName();
    log.file.reset();
    const auto older = [&path](int n) { return path + QStringLiteral(".%1").arg(n); };
    QFile::remove(older(CONSOLE_LOG_OLDER_FILES));
    for (int n = CONSOLE_LOG_OLDER_FILES - 1; n >= 1; --n)
        QFile::rename(older(n), older(n + 1));
    QFile::rename(path, older(1));
    log.file = open_for_append(path);
    log.size = 0;
}

// Mutex held.
void append(SupportLog& log, const QByteArray& record) {
    if (!log.file || log.file->write(record) != record.size())
        return; // disk full, file system gone: this line is left out
    log.size += record.size();
    if (log.size > log.max_bytes)
        rotate(log);
}

// Writes the lines held back in the round. Mutex held.
void write_held(SupportLog& log) {
    for (const QByteArray& record : log.round.held)
        append(log, record);
    log.round.held.clear();
}

// A line of the round: held back while the round repeats the one before,
// line for line. Mutex held.
void append_to_round(SupportLog& log, const QByteArray& text, const QByteArray& record) {
    Round& round = log.round;
    const std::size_t at = round.lines.size();
    round.lines.push_back(text);
    if (!round.differs && at < log.previous_round.size() && log.previous_round[at] == text) {
        round.held.push_back(record);
        return;
    }
    round.differs = true;
    write_held(log);
    append(log, record);
}

// A round that was all repeats but shorter than the one before differs too.
// Mutex held.
void end_round(SupportLog& log) {
    Round& round = log.round;
    if (!round.open)
        return;
    if (!round.differs && round.lines.size() != log.previous_round.size())
        write_held(log);
    log.previous_round = std::move(round.lines);
    round = Round{};
}

void write_to_log(const QByteArray& bytes) noexcept {
    SupportLog& log = support_log();
    try {
        const std::lock_guard lock(log.mutex);
        if (!log.file)
            return;
        QByteArray record = time_stamp();
        record += bytes;
        record += '\n';
        if (log.round.open)
            append_to_round(log, bytes, record);
        else
            append(log, record);
    } catch (...) {
        // The log is never a reason for the line's writer to fail.
    }
}

} // namespace

void console_line(const QString& line) {
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    write_to_log(bytes);
    if (const ConsoleSink& sink = sink_slot())
        sink(line);
}

void set_console_sink(ConsoleSink sink) {
    sink_slot() = std::move(sink);
}

void begin_console_round() {
    SupportLog& log = support_log();
    quint64 number = 0;
    try {
        const std::lock_guard lock(log.mutex);
        if (!log.file)
            return;
        end_round(log);
        log.round.open = true;
        number = log.round.number = ++log.rounds_begun;
    } catch (...) {
        return;
    }
    // The round ends when the thread's event loop next runs (its timer task
    // has returned by then), unless a later round has ended it already.
    QCoreApplication* const app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return;
    QTimer::singleShot(0, app, [number] {
        SupportLog& log = support_log();
        try {
            const std::lock_guard lock(log.mutex);
            if (log.round.open && log.round.number == number)
                end_round(log);
        } catch (...) {
        }
    });
}

QString console_log_path() {
    const QString folder = log_folder();
    if (folder.isEmpty())
        return {};
    return folder + QStringLiteral("/zorvex-connect.log");
}

void open_console_log(const QString& program, qint64 max_bytes) {
    SupportLog& log = support_log();
    try {
        const QString path = console_log_path();
        const std::lock_guard lock(log.mutex);
        log.file.reset();
        if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath()))
            return;
        log.file = open_for_append(path);
        if (!log.file)
            return;
        log.size = log.file->size();
        log.max_bytes = max_bytes;
        log.round = Round{};
        log.previous_round.clear();
        const QString start = QStringLiteral("=== %1 %2, processo %3 ===")
                                  .arg(program, QString::fromLatin1(SW_VERSION))
                                  .arg(QCoreApplication::applicationPid());
        append(log, time_stamp() + start.toUtf8() + '\n');
    } catch (...) {
        log.file.reset();
    }
}

void close_console_log() {
    SupportLog& log = support_log();
    const std::lock_guard lock(log.mutex);
    // Lines still held back repeat what the log has: they go with it.
    log.file.reset();
    log.round = Round{};
    log.previous_round.clear();
}
