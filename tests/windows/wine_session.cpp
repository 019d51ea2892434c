/*
 * Creates a new Wine prefix in a temporary folder and runs Windows commands in it, gathering their
 * output as lines. The constructor's steps build on one another (folders, display, wineboot,
 * fonts, server stop), and the first that fails leaves its reason in error_ and skips the rest.
 * Programs, registry queries and registry imports go through start(), which takes prefix and
 * display from environment(), so they share one registry and one screen. A plugged gauge is a set
 * of registry keys plus a link in dosdevices, and serial_ carries its serial number from
 * plug_gauge() to unplug_gauge().
 */
#include "wine_session.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <QtTest>

namespace {

// The Ports class and the COM port device interface of Windows.
const QString PORTS_CLASS = QStringLiteral("{4d36e978-e325-11ce-bfc1-08002be10318}");
const QString COMPORT_INTERFACE = QStringLiteral("{86e0d1e0-8089-11d0-9ce4-08003e301f73}");
const QString USB_ID = QStringLiteral("VID_0483&PID_5740");
const QString ENUM_USB = QStringLiteral("HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\USB");
const QString DEVICE_CLASSES =
    QStringLiteral("HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\DeviceClasses");

QString interface_key(const QString& serial) {
    return DEVICE_CLASSES + u'\\' + COMPORT_INTERFACE + QStringLiteral("\\##?#USB#") + USB_ID +
           u'#' + serial + u'#' + COMPORT_INTERFACE;
}

// REG_MULTI_SZ as regedit writes it: UTF-16LE bytes in hex, two NULs at the end.
QString multi_sz(const QString& text) {
    QStringList bytes;
    // The first NUL ends the string, the second the list, so this holds exactly one string. Low
    // byte first, "USB" comes out as 55,00,53,00,42,00,00,00,00,00.
    for (const QChar c : text + QChar(0) + QChar(0)) {
        bytes << QStringLiteral("%1").arg(c.unicode() & 0xff, 2, 16, QLatin1Char('0'));
        bytes << QStringLiteral("%1").arg(c.unicode() >> 8, 2, 16, QLatin1Char('0'));
    }
    return QStringLiteral("hex(7):") + bytes.join(u',');
}

// A value of a .reg file: backslashes and quotes escaped.
QString reg_text(const QString& text) {
    QString escaped = text;
    // Backslashes go first: the other way round, the backslash put before a quote would itself be
    // doubled. USB\X is written as "USB\\X".
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return u'"' + escaped + u'"';
}

} // namespace

WineProgram::WineProgram(std::unique_ptr<QProcess> process) : process_(std::move(process)) {}

// A test that returns early leaves no program behind; the wait lets the process be reaped before
// QProcess itself is destroyed.
WineProgram::~WineProgram() {
    if (process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(5000);
    }
}

// Moves whole lines from pending_ to lines_. Text without its newline stays in pending_, so a
// UTF-8 character split between two reads is decoded in one piece. Trimming drops Windows'
// carriage return, but also the spaces at both ends, which reg_value() has to allow for.
void WineProgram::read() {
    pending_ += process_->readAll();
    qsizetype end;
    while ((end = pending_.indexOf('\n')) >= 0) {
        lines_ << QString::fromUtf8(pending_.left(end)).trimmed();
        pending_.remove(0, end + 1);
    }
}

bool WineProgram::has_line(const QString& text) {
    read();
    for (const QString& line : lines_)
        if (line.contains(text))
            return true;
    return false;
}

bool WineProgram::wait_line(const QString& text, int timeout_ms) {
    const QDeadlineTimer deadline(timeout_ms);
    while (!has_line(text)) {
        // Looks once more before giving up: the last output may have come between the check above
        // and the program's end.
        if (deadline.hasExpired() || process_->state() == QProcess::NotRunning)
            return has_line(text);
        // Short waits, so that the test's own events are served in between and the program's end
        // is noticed soon.
        process_->waitForReadyRead(50);
        QCoreApplication::processEvents();
    }
    return true;
}

QStringList WineProgram::lines() {
    read();
    return lines_;
}

bool WineProgram::running() const {
    return process_->state() != QProcess::NotRunning;
}

std::optional<int> WineProgram::wait_exit(int timeout_ms) {
    const QDeadlineTimer deadline(timeout_ms);
    while (process_->state() != QProcess::NotRunning && !deadline.hasExpired()) {
        process_->waitForFinished(50);
        read();
        QCoreApplication::processEvents();
    }
    // Takes in what the program wrote just before it ended. A program that crashed or is still
    // running gives no exit code; running out of time doesn't kill it, the destructor does.
    read();
    if (process_->state() != QProcess::NotRunning || process_->exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return process_->exitCode();
}

QString WineSession::missing() {
    for (const QString& tool : {QStringLiteral("wine"), QStringLiteral("wineserver"),
                                QStringLiteral("import"), QStringLiteral("xdotool")})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return tool + QStringLiteral(" is missing (scripts/package-windows installs it)");
    return VirtualDisplay::missing();
}

WineSession::WineSession() {
    if (!dir_.isValid() || !scratch_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return;
    }
    if (display_.name().isEmpty()) {
        error_ = QStringLiteral("Xvfb did not start");
        return;
    }
    // wineboot makes the prefix; wineserver -w waits until its programs are done.
    QByteArray output;
    const std::optional<int> booted =
        run({QStringLiteral("wineboot"), QStringLiteral("-i")}, 180000, &output);
    // The exit code isn't compared: what counts is that wineboot ended, the prefix went idle and
    // kernel32.dll is in place.
    if (!booted || !wait_idle(180000) ||
        !QFile::exists(drive_c(QStringLiteral("windows/system32/kernel32.dll")))) {
        error_ = QStringLiteral("wineboot failed: ") + QString::fromLocal8Bit(output);
        return;
    }
    // Windows' user-interface font. Debian's Wine doesn't find its own Tahoma
    // (fonts-wine) by itself, and without it Qt's GDI font engine falls back
    // on whatever the machine has (DejaVu Math here), in which Wine draws no
    // QLineEdit text at all. A Windows machine always has Tahoma and Segoe UI.
    for (const QString& font : {QStringLiteral("tahoma.ttf"), QStringLiteral("tahomabd.ttf")}) {
        QFile source(QStringLiteral("/usr/share/wine/fonts/") + font);
        // QFile::copy doesn't overwrite, so a font already there under this name ends here as
        // well.
        if (!source.copy(drive_c(QStringLiteral("windows/Fonts/") + font))) {
            // Missing (package fonts-wine), or the prefix's disk full.
            error_ =
                QStringLiteral("Wine's Tahoma not copied into the prefix: ") + source.errorString();
            return;
        }
    }
    // Programs started from here on see the fonts.
    QProcess server;
    server.setProcessEnvironment(environment());
    // Ends the server of the prefix named by WINEPREFIX, and the programs attached to it; the next
    // wine command starts a new one.
    server.start(QStringLiteral("wineserver"), {QStringLiteral("-k")});
    server.waitForFinished(10000);
}

// Runs while dir_ and display_ still exist: environment() needs both, and the prefix's programs
// have to stop before its folder is removed.
WineSession::~WineSession() {
    QProcess server;
    server.setProcessEnvironment(environment());
    server.start(QStringLiteral("wineserver"), {QStringLiteral("-k")});
    server.waitForFinished(10000);
}

// Wine's drive Z: is the Unix root, so the path must be absolute: /tmp/x/keys.reg becomes
// Z:\tmp\x\keys.reg.
QString WineSession::windows_path(const QString& unix_path) {
    QString path = QDir::cleanPath(unix_path);
    path.replace(u'/', u'\\');
    return QStringLiteral("Z:") + path;
}

QString WineSession::drive_c(const QString& path) const {
    return dir_.filePath(QStringLiteral("drive_c/") + path);
}

QProcessEnvironment WineSession::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("WINEPREFIX"), dir_.path());
    env.insert(QStringLiteral("DISPLAY"), display_.name());
    // Wine's own diagnostics would otherwise mix with the program's lines, since start() merges
    // standard error into standard output.
    env.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    // No Mono or Gecko install prompts in a new prefix.
    env.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));
    return env;
}

std::optional<int> WineSession::run(const QStringList& arguments, int timeout_ms,
                                    QByteArray* output, const QProcessEnvironment& extra) const {
    auto program = start(arguments, extra);
    // After a timeout the program is killed when `program` goes out of scope; `output` still gets
    // the lines read until then.
    const std::optional<int> status = program->wait_exit(timeout_ms);
    if (output)
        *output = program->lines().join(u'\n').toUtf8();
    return status;
}

std::unique_ptr<WineProgram> WineSession::start(const QStringList& arguments,
                                                const QProcessEnvironment& extra) const {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = environment();
    // Inserted last, so the caller's variables win over those of environment().
    for (const QString& name : extra.keys())
        env.insert(name, extra.value(name));
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(QStringLiteral("wine"), arguments);
    process->waitForStarted(10000);
    return std::make_unique<WineProgram>(std::move(process));
}

bool WineSession::wait_idle(int timeout_ms) const {
    QProcess server;
    server.setProcessEnvironment(environment());
    server.start(QStringLiteral("wineserver"), {QStringLiteral("-w")});
    return server.waitForFinished(timeout_ms) && server.exitStatus() == QProcess::NormalExit;
}

bool WineSession::install(const QString& setup_exe) {
    run({setup_exe, QStringLiteral("/S")});
    return wait_idle() && QFile::exists(install_dir() + QStringLiteral("/zorvex-connect.exe"));
}

std::optional<QString> WineSession::reg_value(const QString& key, const QString& value) const {
    QByteArray output;
    // An empty name asks for the key's default value, which reg calls /ve.
    const QStringList value_argument = value.isEmpty() ? QStringList{QStringLiteral("/ve")}
                                                       : QStringList{QStringLiteral("/v"), value};
    const std::optional<int> status =
        run(QStringList{QStringLiteral("reg"), QStringLiteral("query"), key} + value_argument,
            60000, &output);
    // Also true when the query didn't end in time: that reads as an absent value.
    if (status != 0)
        return std::nullopt;
    // "    NAME    REG_SZ    VALUE"
    for (const QString& line : QString::fromUtf8(output).split(u'\n')) {
        // In "PortName    REG_SZ    COM3" the type's gap is at 8, the next gap is searched from 12
        // and found at 18, and the value starts at 22.
        const qsizetype type = line.indexOf(QStringLiteral("    REG_"));
        if (type < 0)
            continue;
        const qsizetype data = line.indexOf(QStringLiteral("    "), type + 4);
        // An empty value has lost its trailing spaces in read(), so no second gap is found: the
        // value exists and is empty, unlike the nothing returned for an absent one.
        return data < 0 ? QString() : line.mid(data + 4).trimmed();
    }
    return std::nullopt;
}

bool WineSession::reg_key_exists(const QString& key) const {
    return run({QStringLiteral("reg"), QStringLiteral("query"), key}) == 0;
}

bool WineSession::import_registry(const QString& text) const {
    const QString file = scratch(QStringLiteral("keys.reg"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    out.write(text.toUtf8());
    // Closed before regedit starts, so that the whole text is on disk.
    out.close();
    return run({QStringLiteral("regedit"), QStringLiteral("/S"), windows_path(file)}) == 0;
}

bool WineSession::plug_gauge(const QString& device, const QString& serial) {
    // Kept before the import, so that unplug_gauge() knows the keys even if plugging fails
    // halfway.
    serial_ = serial;
    const QString instance = ENUM_USB + u'\\' + USB_ID + u'\\' + serial;
    const QString iface = interface_key(serial);
    const QString symbolic_link =
        QStringLiteral("\\\\?\\USB#") + USB_ID + u'#' + serial + u'#' + COMPORT_INTERFACE;
    // The device instance with its port name, then the interface: DeviceInstance points back to
    // the instance, SymbolicLink holds the device path, and Linked marks the interface active.
    // COM3 stands in FriendlyName, PortName and the dosdevices link, which must agree.
    const QString keys =
        QStringLiteral("REGEDIT4\r\n\r\n[") + instance + QStringLiteral("]\r\n") +
        QStringLiteral("\"ClassGUID\"=") + reg_text(PORTS_CLASS) + QStringLiteral("\r\n") +
        QStringLiteral("\"Class\"=\"Ports\"\r\n") +
        QStringLiteral("\"DeviceDesc\"=\"Dispositivo Serial USB\"\r\n") +
        QStringLiteral("\"FriendlyName\"=\"Dispositivo Serial USB (COM3)\"\r\n") +
        QStringLiteral("\"Mfg\"=\"(Portas COM e LPT padrão)\"\r\n") +
        QStringLiteral("\"HardwareID\"=") + multi_sz(QStringLiteral("USB\\") + USB_ID) +
        QStringLiteral("\r\n") + QStringLiteral("\"Driver\"=") +
        reg_text(PORTS_CLASS + QStringLiteral("\\0003")) + QStringLiteral("\r\n\r\n[") + instance +
        QStringLiteral("\\Device Parameters]\r\n\"PortName\"=\"COM3\"\r\n\r\n[") + iface +
        QStringLiteral("]\r\n\"DeviceInstance\"=") +
        reg_text(QStringLiteral("USB\\") + USB_ID + u'\\' + serial) + QStringLiteral("\r\n\r\n[") +
        iface + QStringLiteral("\\#]\r\n\"SymbolicLink\"=") + reg_text(symbolic_link) +
        QStringLiteral("\r\n\r\n[") + iface +
        QStringLiteral("\\#\\Control]\r\n\"Linked\"=dword:00000001\r\n");
    if (!import_registry(keys))
        return false;
    const QString link = dir_.filePath(QStringLiteral("dosdevices/com3"));
    // QFile::link fails when the name exists, so a link from an earlier plugging goes first.
    QFile::remove(link);
    return QFile::link(device, link);
}

// Needs an earlier plug_gauge() for serial_. Removing the link stops new opens of COM3 but doesn't
// close a port already open. The interface key is deleted only after the instance key was deleted
// successfully.
bool WineSession::unplug_gauge() {
    const bool link_removed = QFile::remove(dir_.filePath(QStringLiteral("dosdevices/com3")));
    const QString instance = ENUM_USB + u'\\' + USB_ID + u'\\' + serial_;
    const bool keys_removed = run({QStringLiteral("reg"), QStringLiteral("delete"), instance,
                                   QStringLiteral("/f")}) == 0 &&
                              run({QStringLiteral("reg"), QStringLiteral("delete"),
                                   interface_key(serial_), QStringLiteral("/f")}) == 0;
    return link_removed && keys_removed;
}

QImage WineSession::screenshot(const QRect& part) const {
    const QString file = scratch(QStringLiteral("screen.png"));
    // Without this, a failed capture could leave an earlier picture to be taken for the new one.
    QFile::remove(file);
    if (!display_.run(QStringLiteral("import"),
                      {QStringLiteral("-window"), QStringLiteral("root"), file}))
        return {};
    const QImage screen(file);
    return part.isNull() ? screen : screen.copy(part);
}

QString WineSession::support_log() const {
    const QDir users(drive_c(QStringLiteral("users")));
    // The prefix's user name isn't known here, so each user folder is tried; the first log that
    // opens is returned.
    for (const QString& user : users.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile log(users.filePath(user + QStringLiteral("/AppData/Local/zorvex-connect/"
                                                       "zorvex-connect.log")));
        if (log.open(QIODevice::ReadOnly))
            return QString::fromUtf8(log.readAll());
    }
    return {};
}

bool WineSession::wait_log(const QString& text, int timeout_ms) const {
    // Each poll reads the whole log again, so text written before the call counts too.
    return QTest::qWaitFor([&] { return support_log().contains(text); }, timeout_ms);
}
