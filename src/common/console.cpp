// The console line writer and the support log (see console.h).
#include "common/console.h"

#include "common/build_settings.h"
#include "common/log_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>

namespace {

ConsoleSink& sink_slot() {
    static ConsoleSink sink;
    return sink;
}

// The open support log. The file stays open for the run: one unbuffered
// write per line, no open or close on the way.
struct SupportLog {
    std::mutex mutex;
    std::unique_ptr<QFile> file;
    qint64 size = 0;
    qint64 max_bytes = CONSOLE_LOG_MAX_BYTES;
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

// The log has passed its limit: it becomes the ".1" file and a new one is
// begun. Without a new one the log ends for this run. Mutex held.
void rotate(SupportLog& log) {
    const QString path = log.file->fileName();
    log.file.reset();
    const QString older = path + QStringLiteral(".1");
    QFile::remove(older);
    QFile::rename(path, older);
    log.file = open_for_append(path);
    log.size = 0;
}

// Mutex held.
void append(SupportLog& log, const QByteArray& record) {
    if (log.file->write(record) != record.size())
        return; // disk full, file system gone: this line is left out
    log.size += record.size();
    if (log.size > log.max_bytes)
        rotate(log);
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
    log.file.reset();
}
