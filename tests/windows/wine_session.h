// A Windows machine for one test, under Wine: a Wine prefix made new for the
// test, on an X display of its own (Xvfb), where the test installs the
// Windows release, plugs in a gauge and starts programs. The gauge is a
// pseudo-terminal of the gauge simulator, shown to Windows as the USB serial
// device 0483:5740 on COM3: its keys in the registry (what SetupAPI, and so
// QSerialPortInfo, lists with its USB ids) and dosdevices\com3 linked to the
// pseudo-terminal (what CreateFile("\\.\COM3") opens).
#pragma once

#include "support/virtual_display.h"

#include <QByteArray>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// A program started under Wine, its standard output and error read as lines.
class WineProgram {
public:
    explicit WineProgram(std::unique_ptr<QProcess> process);
    ~WineProgram();
    WineProgram(const WineProgram&) = delete;
    WineProgram& operator=(const WineProgram&) = delete;

    // Waits, processing events, until a line holding `text` has come (also one
    // that came before); false when the time ran out or the program ended.
    bool wait_line(const QString& text, int timeout_ms = 30000);
    bool has_line(const QString& text);
    QStringList lines();
    bool running() const;
    // The program's process (Wine runs a Windows program as a Unix process).
    qint64 process_id() const { return process_->processId(); }
    // Waits for the program to end; its exit code, or nothing.
    std::optional<int> wait_exit(int timeout_ms = 60000);

private:
    void read();

    std::unique_ptr<QProcess> process_;
    QByteArray pending_;
    QStringList lines_;
};

class WineSession {
public:
    // Makes the prefix (wineboot) on a new display; error() says what failed.
    WineSession();
    ~WineSession();
    WineSession(const WineSession&) = delete;
    WineSession& operator=(const WineSession&) = delete;

    // Why Wine tests can't run here (a missing tool), empty when they can.
    static QString missing();

    const QString& error() const { return error_; }
    const VirtualDisplay& display() const { return display_; }
    QString prefix() const { return dir_.path(); }
    // A folder of the test's own, outside the prefix, and its Windows name.
    QString scratch(const QString& name) const { return scratch_.filePath(name); }
    static QString windows_path(const QString& unix_path);
    // The Unix path of a file of drive C: ("Program Files/Zorvex Connect").
    QString drive_c(const QString& path) const;
    QProcessEnvironment environment() const;

    // Runs `wine arguments...` to its end; the exit code, or nothing when it
    // didn't end in time. Its output goes to `output`.
    std::optional<int> run(const QStringList& arguments, int timeout_ms = 120000,
                           QByteArray* output = nullptr,
                           const QProcessEnvironment& extra = {}) const;
    std::unique_ptr<WineProgram> start(const QStringList& arguments,
                                       const QProcessEnvironment& extra = {}) const;
    // Waits until every program of the prefix has ended (an uninstaller goes
    // on in a copy of itself after the one started has ended).
    bool wait_idle(int timeout_ms = 60000) const;

    // Installs the release silently (/S). Its exit code says nothing (NSIS's
    // 32-bit stub installs nothing under a 64-bit Wine and still ends with
    // 0): the tests check what it put down.
    bool install(const QString& setup_exe);
    // "C:\Program Files\Zorvex Connect" on drive C:.
    QString install_dir() const { return drive_c(QStringLiteral("Program Files/Zorvex Connect")); }

    // A registry value as `reg query` shows it, or nothing when it is absent.
    std::optional<QString> reg_value(const QString& key, const QString& value = {}) const;
    bool reg_key_exists(const QString& key) const;

    // Plugs the gauge in: the USB device's keys and COM3 to `device`.
    bool plug_gauge(const QString& device, const QString& serial = QStringLiteral("ZV0001"));
    // Unplugs it: the keys and the link removed.
    bool unplug_gauge();

    // The program's support log, %LOCALAPPDATA%\zorvex-connect\zorvex-connect.log
    // of the prefix's user; empty while there is none.
    QString support_log() const;
    bool wait_log(const QString& text, int timeout_ms = 30000) const;

    // The screen, or the part of it given.
    QImage screenshot(const QRect& part = {}) const;

private:
    bool import_registry(const QString& text) const;

    QTemporaryDir dir_;
    QTemporaryDir scratch_;
    VirtualDisplay display_;
    QString error_;
    QString serial_;
};
