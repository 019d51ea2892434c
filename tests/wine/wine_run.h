// Runs the cross-built Windows programs under Wine for the tests of this
// folder, which play their peers on the Linux side: the gauge on the
// pseudo-terminal behind COM3, the loopback update host, the end of the
// session. They need, from the environment (scripts/test-windows sets them):
//   ZORVEX_WINDOWS_BUILD  the cross build's folder (build-windows/cross)
//   WINEPREFIX            the Wine prefix to run in (made with wineboot)
//   WINEPATH              where Wine finds Qt's and the compiler's DLLs
// Without them each test skips.
#pragma once

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <optional>

namespace wine {

// Why the tests can't run here; empty when they can.
inline QString missing() {
    for (const char* name : {"ZORVEX_WINDOWS_BUILD", "WINEPREFIX", "WINEPATH"})
        if (qEnvironmentVariableIsEmpty(name))
            return QStringLiteral("%1 is not set (scripts/test-windows sets it)")
                .arg(QLatin1String(name));
    if (QStandardPaths::findExecutable(QStringLiteral("wine")).isEmpty())
        return QStringLiteral("wine is not installed");
    return {};
}

// A file of the cross build, e.g. "serial_probe.exe".
inline QString build_file(const QString& name) {
    return QDir(qEnvironmentVariable("ZORVEX_WINDOWS_BUILD")).filePath(name);
}

inline QString prefix_path(const QString& path) {
    return QDir(qEnvironmentVariable("WINEPREFIX")).filePath(path);
}

// Makes Wine's COMn (`name`, lower case: "com3") the terminal at `device`.
inline bool link_com_port(const QString& name, const QString& device) {
    const QString link = prefix_path(QStringLiteral("dosdevices/") + name);
    QFile::remove(link);
    return QFile::link(device, link);
}

inline void unlink_com_port(const QString& name) {
    QFile::remove(prefix_path(QStringLiteral("dosdevices/") + name));
}

// A Windows program under Wine, talked to a line at a time.
class Program {
public:
    Program(const QString& exe, const QStringList& arguments,
            const QProcessEnvironment& extra = QProcessEnvironment()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
        for (const QString& key : extra.keys())
            env.insert(key, extra.value(key));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start(QStringLiteral("wine"), QStringList{exe} + arguments);
    }
    ~Program() {
        if (process_.state() != QProcess::NotRunning) {
            process_.closeWriteChannel();
            if (!process_.waitForFinished(10000)) {
                process_.kill();
                process_.waitForFinished();
            }
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool started() { return process_.waitForStarted(30000); }

    // Writes `command` and a line feed; the next line of output, or nothing
    // when none came within `timeout_ms`.
    std::optional<QString> ask(const QByteArray& command, int timeout_ms = 30000) {
        process_.write(command + '\n');
        return next_line(timeout_ms);
    }

    std::optional<QString> next_line(int timeout_ms = 30000) {
        const QDeadlineTimer deadline(timeout_ms);
        while (!output_.contains('\n')) {
            if (deadline.hasExpired())
                return std::nullopt;
            if (!process_.waitForReadyRead(50) && process_.state() == QProcess::NotRunning) {
                output_ += process_.readAllStandardOutput();
                if (!output_.contains('\n'))
                    return std::nullopt;
                break;
            }
            output_ += process_.readAllStandardOutput();
        }
        const qsizetype end = output_.indexOf('\n');
        QString line = QString::fromUtf8(output_.left(end)).trimmed();
        output_.remove(0, end + 1);
        return line;
    }

    // Waits until the program has ended; its exit code, or nothing.
    std::optional<int> wait_end(int timeout_ms) {
        if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(timeout_ms))
            return std::nullopt;
        output_ += process_.readAllStandardOutput();
        return process_.exitCode();
    }

    QByteArray output() {
        output_ += process_.readAllStandardOutput();
        return output_;
    }
    QProcess& process() { return process_; }

private:
    QProcess process_;
    QByteArray output_;
};

} // namespace wine
