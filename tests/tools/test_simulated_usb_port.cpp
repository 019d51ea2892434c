// The simulated USB port (tools/simulated-usb-port.sh): inside its namespace
// QSerialPortInfo sees a USB CDC-ACM port with the gauge's ids in both modes,
// sysfs and udev show the device, udev's links and record are there, bytes
// go both ways between the port and its device end, an unplug hangs up the
// open port and takes everything away, a replug may come under another name
// and serial, and the host sees none of it.
#include "support/simulated_usb_port.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSerialPortInfo>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// This bounds each single wait, not a whole test. The test process and the copy of this binary
// that it starts with --talk each count it on their own.
constexpr int TIMEOUT_MS = 20000;

// The serial ports as QSerialPortInfo reports them, one line each.
int print_ports() {
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts()) {
        // Other serial ports are left out, so the output depends on the ttyACM names alone. With
        // no such port nothing is printed, which is the empty string expected after an unplug.
        if (!port.portName().startsWith(QStringLiteral("ttyACM")))
            continue;
        // A dash keeps "no id" apart from an id of zero. Hex digits come out in lower case and
        // without padding: 0x0483 prints as 483, 0xA57A as a57a.
        const auto id = [](bool has, quint16 value) {
            return has ? QString::number(value, 16) : QStringLiteral("-");
        };
        std::printf("%s|%s|%s|%s|%s|%s|%s\n", qUtf8Printable(port.portName()),
                    qUtf8Printable(port.systemLocation()),
                    qUtf8Printable(id(port.hasVendorIdentifier(), port.vendorIdentifier())),
                    qUtf8Printable(id(port.hasProductIdentifier(), port.productIdentifier())),
                    qUtf8Printable(port.description()), qUtf8Printable(port.manufacturer()),
                    qUtf8Printable(port.serialNumber()));
    }
    return 0;
}

// Opens `path` as a raw terminal; -1 when it can't.
int open_raw(const QString& path) {
    // O_NOCTTY keeps the port from becoming the controlling terminal, whose hang-up would send
    // SIGHUP to the program. O_CLOEXEC keeps programs started later from inheriting the descriptor
    // and holding the terminal open.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    termios settings{};
    // Raw mode turns off echo, line buffering and the translation of line ends, which would change
    // the bytes that the tests compare exactly. If the settings can't be read, the descriptor is
    // returned as it is.
    if (tcgetattr(fd, &settings) == 0) {
        cfmakeraw(&settings);
        tcsetattr(fd, TCSANOW, &settings);
    }
    return fd;
}

// Reads up to and including a line feed; what came within the time.
QByteArray read_line(int fd, int timeout_ms) {
    QByteArray line;
    const QDeadlineTimer deadline(timeout_ms);
    // Taking one byte at a time leaves whatever follows the line feed unread in the descriptor. On
    // a timeout, an error or end of file the caller gets the partial line, possibly an empty one.
    while (!line.endsWith('\n') && !deadline.hasExpired()) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(deadline.remainingTime())) <= 0)
            break;
        char byte = 0;
        if (::read(fd, &byte, 1) != 1)
            break;
        line.append(byte);
    }
    return line;
}

// As a program on the port does: says hello, prints the answer, then waits
// for the hang-up of an unplug (end of file or EIO) and says so.
int talk(const QString& device) {
    const int fd = open_raw(device);
    if (fd < 0) {
        std::printf("can't open %s\n", qUtf8Printable(device));
        return 1;
    }
    const QByteArray hello = "hello from " + QFile::encodeName(device) + '\n';
    // A short write counts as a failure too, since the other end waits for the whole line.
    if (::write(fd, hello.constData(), static_cast<size_t>(hello.size())) != hello.size())
        return 1;
    // The answer brings its own line feed, so the format has none. If it times out, the text lacks
    // it and the comparison in the parent fails.
    std::printf("answer: %s", read_line(fd, TIMEOUT_MS).constData());
    std::fflush(stdout);
    const QDeadlineTimer deadline(TIMEOUT_MS);
    while (!deadline.hasExpired()) {
        pollfd ready{fd, POLLIN, 0};
        // The short poll returns at least every 100 ms, so the deadline is checked even when the
        // port stays silent.
        if (::poll(&ready, 1, 100) <= 0)
            continue;
        char byte = 0;
        const ssize_t got = ::read(fd, &byte, 1);
        // An ordinary byte that arrives here is dropped and the wait goes on; only a hang-up ends
        // the loop with success.
        if (got == 0 || (got < 0 && errno == EIO)) {
            std::printf("hung up\n");
            return 0;
        }
    }
    std::printf("no hang-up\n");
    return 1;
}

// What the host shows of the names the tool makes inside, for the port
// ttyACM3, and of its own mounts (other programs may change the folders).
QStringList host_view() {
    // Two of these views are compared as whole lists, so the order of the lines must stay fixed.
    QStringList view;
    for (const char* path : {"/dev/ttyACM3", "/dev/serial", "/sys/class/tty/ttyACM3",
                             "/sys/dev/char/166:3", "/sys/devices/pci0000:00/0000:00:14.0",
                             "/run/udev/data/c166:3", "/run/lock/LCK..ttyACM3"})
        view << QString::fromLatin1(path) + (QFileInfo(QString::fromLatin1(path)).exists()
                                                 ? QStringLiteral(" exists")
                                                 : QStringLiteral(" absent"));
    // The count catches an entry added under a name that the list above doesn't have.
    view << QStringLiteral("/sys/class/tty: %1 entries")
                .arg(QDir(QStringLiteral("/sys/class/tty"))
                         .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                         .size());
    QFile mounts(QStringLiteral("/proc/self/mountinfo"));
    // Only mounts that mention the tool's names or folders are kept, so that an unrelated mount
    // coming or going between two views makes no difference.
    if (mounts.open(QIODevice::ReadOnly))
        for (const QByteArray& line : mounts.readAll().split('\n'))
            if (line.contains("zorvex-usb-port") || line.contains("ttyACM") ||
                line.contains(" /sys/class/tty ") || line.contains(" /run/lock "))
                view << QString::fromUtf8(line);
    return view;
}

// Runs a shell script inside the port's namespace. A failure becomes the text "(failed)", which
// shows up in the comparison as the actual value.
QString sh(const SimulatedUsbPort& port, const QString& script) {
    const std::optional<QByteArray> out =
        port.inside({QStringLiteral("sh"), QStringLiteral("-c"), script});
    return out ? QString::fromUtf8(*out) : QStringLiteral("(failed)");
}

// Starts this same binary again inside the namespace, where main() turns to print_ports(). The
// ports have to be listed by a process in there, because the test process itself sees the host's
// files.
QString ports_inside(const SimulatedUsbPort& port) {
    const std::optional<QByteArray> out =
        port.inside({QCoreApplication::applicationFilePath(), QStringLiteral("--print-ports")});
    return out ? QString::fromUtf8(*out) : QStringLiteral("(failed)");
}

// What the namespace holds of a port named `tty`: node, links, sysfs, record.
const char* const PORT_FILES = R"sh(
for f in /dev/$1 /dev/serial/by-id/* /dev/serial/by-path/* /sys/class/tty/$1 \
         /sys/dev/char/166:${1#ttyACM} /run/udev/data/c166:${1#ttyACM}; do
  if [ -L "$f" ]; then echo "$f -> $(readlink "$f")"
  elif [ -c "$f" ]; then echo "$f: character device"
  elif [ -e "$f" ]; then echo "$f: file"
  else echo "$f: missing"; fi
done
)sh";

QStringList port_files(const SimulatedUsbPort& port, const QString& tty) {
    const std::optional<QByteArray> out =
        port.inside({QStringLiteral("sh"), QStringLiteral("-c"), QString::fromLatin1(PORT_FILES),
                     QStringLiteral("sh"), tty});
    return out ? QString::fromUtf8(*out).split(u'\n', Qt::SkipEmptyParts)
               : QStringList{QStringLiteral("(failed)")};
}

} // namespace

class TestSimulatedUsbPort : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test and each data row, so where the tool can't work they are skipped with
    // the reason instead of failing.
    void init() {
        if (const QString why = simulated_usb_port_missing(); !why.isEmpty())
            QSKIP(qPrintable(why));
    }

    void qt_sees_the_gauges_port_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("expected");
        const QString gauge = QStringLiteral(
            "ttyACM0|/dev/ttyACM0|483|5740|K7Q4X Gauge|Zorvex Racing|205E3072524B\n");
        QTest::newRow("sysfs") << QStringList{} << gauge;
        // Both modes must give the same line, whichever source Qt takes the data from.
        QTest::newRow("udev") << QStringList{QStringLiteral("--mode"), QStringLiteral("udev")}
                              << gauge;
        // The product id is a number and comes back in lower case; the serial is text and keeps
        // its capitals and leading zeros.
        QTest::newRow("another product and serial")
            << QStringList{QStringLiteral("--product-id"), QStringLiteral("A57A"),
                           QStringLiteral("--serial"), QStringLiteral("00A1")}
            << QStringLiteral("ttyACM0|/dev/ttyACM0|483|a57a|K7Q4X Gauge|Zorvex Racing|00A1\n");
        // libudev without the record knows no USB ids.
        QTest::newRow("udev without its record")
            << QStringList{QStringLiteral("--mode"), QStringLiteral("udev"),
                           QStringLiteral("--no-udev-record")}
            << QStringLiteral("ttyACM0|/dev/ttyACM0|-|-|||\n");
    }
    void qt_sees_the_gauges_port() {
        QFETCH(QStringList, options);
        QFETCH(QString, expected);
        const SimulatedUsbPort port(options);
        QVERIFY(port.ready());
        QCOMPARE(ports_inside(port), expected);
    }

    // The device as cdc_acm and udev make it.
    void sysfs_and_udev_show_the_device() {
        const SimulatedUsbPort port({QStringLiteral("--mode"), QStringLiteral("udev")});
        QVERIFY(port.ready());
        // Spaces in the manufacturer and product names appear as underscores here. The same name
        // is expected in the link, in the record's S: line and in DEVLINKS.
        const QString by_id = QStringLiteral("usb-Zorvex_Racing_K7Q4X_Gauge_205E3072524B-if00");
        // The expected lines follow the order of the loop in PORT_FILES.
        QCOMPARE(
            port_files(port, QStringLiteral("ttyACM0")),
            (QStringList{
                QStringLiteral("/dev/ttyACM0: character device"),
                QStringLiteral("/dev/serial/by-id/") + by_id + QStringLiteral(" -> ../../ttyACM0"),
                QStringLiteral("/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0 -> ../../ttyACM0"),
                QStringLiteral("/sys/class/tty/ttyACM0 -> "
                               "../../devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/tty/"
                               "ttyACM0"),
                QStringLiteral("/sys/dev/char/166:0 -> "
                               "../../devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/tty/"
                               "ttyACM0"),
                QStringLiteral("/run/udev/data/c166:0: file"),
            }));
        // cd -P enters the real directory behind each link, so the later ".." leads from the
        // interface 1-1:1.0 up to the USB device 1-1 and not back along the link's path. The ids
        // are padded here (0483), unlike in what print_ports() shows.
        QCOMPARE(sh(port, QStringLiteral(
                              "cd -P /sys/class/tty/ttyACM0 && cat dev uevent && "
                              "cd -P device && cat bInterfaceClass bInterfaceSubClass "
                              "bInterfaceProtocol && basename $(readlink driver) && "
                              "cd -P .. && cat idVendor idProduct manufacturer product serial")),
                 QStringLiteral("166:0\nMAJOR=166\nMINOR=0\nDEVNAME=ttyACM0\n02\n02\n01\ncdc_acm\n"
                                "0483\n5740\nZorvex Racing\nK7Q4X Gauge\n205E3072524B\n"));
        const QString record = sh(port, QStringLiteral("cat /run/udev/data/c166:0"));
        // Each line must be in the record as a whole, but further lines and another order are
        // allowed. A failure shows the missing line with the full record.
        for (const QString& line :
             {QStringLiteral("S:serial/by-id/") + by_id, QStringLiteral("E:ID_VENDOR_ID=0483"),
              QStringLiteral("E:ID_MODEL_ID=5740"), QStringLiteral("E:ID_MODEL=K7Q4X_Gauge"),
              QStringLiteral("E:ID_SERIAL_SHORT=205E3072524B"),
              QStringLiteral("E:ID_USB_DRIVER=cdc_acm"),
              QStringLiteral("E:DEVLINKS=/dev/serial/by-id/") + by_id +
                  QStringLiteral(" /dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0")})
            QVERIFY2(record.split(u'\n').contains(line), qPrintable(line + u'\n' + record));
    }

    // Bytes both ways; the unplug hangs the open port up and takes the
    // device away; a replug under another name and serial is a new port.
    void carries_bytes_hangs_up_and_comes_back() {
        // One namespace serves both rounds: the first round's unplug takes the device away and the
        // second round plugs in another.
        const SimulatedUsbPort port;
        QVERIFY(port.ready());
        for (const auto& [tty, serial] :
             {std::pair{QStringLiteral("ttyACM0"), QStringLiteral("205E3072524B")},
              std::pair{QStringLiteral("ttyACM1"), QStringLiteral("3F0041000B51")}}) {
            // The first round uses the port that is there from the start.
            if (tty != QStringLiteral("ttyACM0"))
                QVERIFY(port.tool({QStringLiteral("plug"), QStringLiteral("--tty"), tty,
                                   QStringLiteral("--serial"), serial}));
            QVERIFY(ports_inside(port).startsWith(tty + QStringLiteral("|/dev/") + tty +
                                                  QStringLiteral("|483|5740|K7Q4X Gauge|"
                                                                 "Zorvex Racing|") +
                                                  serial + u'\n'));
            // The program is started through enter() instead of inside(), because the test has to
            // answer it and unplug the port while it is still running.
            QStringList command = port.enter()
                                  << QCoreApplication::applicationFilePath()
                                  << QStringLiteral("--talk") << QStringLiteral("/dev/") + tty;
            QProcess program;
            // With both channels merged, any error message would also break the exact comparison
            // of the output below.
            program.setProcessChannelMode(QProcess::MergedChannels);
            // The arguments are taken by reference, so the list has already lost its first element
            // when start() reads it.
            program.start(command.takeFirst(), command);

            const QDeadlineTimer deadline(TIMEOUT_MS);
            // If the device end never appears, the loop ends at the deadline and the failed open
            // below reports it.
            while (!QFileInfo::exists(port.gauge_end()) && !deadline.hasExpired())
                QThread::msleep(20);
            const int gauge = open_raw(port.gauge_end());
            QVERIFY(gauge >= 0);
            // The greeting also proves that the program has the port open, so the unplug below
            // meets an open port.
            QCOMPARE(read_line(gauge, TIMEOUT_MS), "hello from /dev/" + tty.toLatin1() + '\n');
            // 20 characters and the line feed, which ends the program's read_line().
            QCOMPARE(::write(gauge, "hello from the gauge\n", 21), ssize_t(21));

            QVERIFY(port.tool({QStringLiteral("unplug")}));
            // The device end is closed only after the program has finished, so its hang-up comes
            // from the unplug and not from this side closing.
            QVERIFY(program.waitForFinished(TIMEOUT_MS));
            ::close(gauge);
            QCOMPARE(QString::fromUtf8(program.readAll()),
                     QStringLiteral("answer: hello from the gauge\nhung up\n"));
            QCOMPARE(program.exitCode(), 0);
            QVERIFY(!QFileInfo::exists(port.gauge_end()));
            // Empty, and not "(failed)": the listing ran and found no port.
            QCOMPARE(ports_inside(port), QString());
            // mid(6) cuts off "ttyACM" and leaves the minor number, "1" for ttyACM1.
            QCOMPARE(
                port_files(port, tty),
                (QStringList{QStringLiteral("/dev/") + tty + QStringLiteral(": missing"),
                             QStringLiteral("/dev/serial/by-id/*: missing"),
                             QStringLiteral("/dev/serial/by-path/*: missing"),
                             QStringLiteral("/sys/class/tty/") + tty + QStringLiteral(": missing"),
                             QStringLiteral("/sys/dev/char/166:") + tty.mid(6) +
                                 QStringLiteral(": missing"),
                             QStringLiteral("/run/udev/data/c166:") + tty.mid(6) +
                                 QStringLiteral(": missing")}));
            // The host controller stays, as it does on a real machine.
            QCOMPARE(sh(port, QStringLiteral("cat /sys/devices/pci0000:00/0000:00:14.0/usb1/"
                                             "idVendor")),
                     QStringLiteral("1d6b\n"));
        }
    }

    // Nothing shows outside the namespace, while it runs and after.
    void leaves_the_host_alone() {
        // Taken before the port exists, as the reference for both comparisons.
        const QStringList before = host_view();
        {
            const SimulatedUsbPort port({QStringLiteral("--mode"), QStringLiteral("udev")});
            QVERIFY(port.ready());
            // ttyACM3 is the name that host_view() looks for.
            QVERIFY(port.tool(
                {QStringLiteral("replug"), QStringLiteral("--tty"), QStringLiteral("ttyACM3")}));
            QCOMPARE(host_view(), before);
        }
        // The inner scope has ended, so this view comes after the port object is destroyed.
        QCOMPARE(host_view(), before);
    }

    // run returns its command's status; a signal to the tool ends the
    // command, and the tool then its pseudo-terminals.
    void run_hands_on_status_and_signals() {
        QTemporaryDir dir;
        // Calls the tool directly, since its own exit status and its handling of signals are what
        // is tested. The script's path comes first because bash runs it.
        const auto run_line = [&dir](const QStringList& command) {
            return QStringList{simulated_usb_port_tool(), QStringLiteral("--dir"), dir.path(),
                               QStringLiteral("run"), QStringLiteral("--")} +
                   command;
        };
        QProcess run;
        run.start(QStringLiteral("bash"),
                  run_line({QStringLiteral("sh"), QStringLiteral("-c"),
                            QStringLiteral("test -c /dev/ttyACM0 && exit 3")}));
        QVERIFY(run.waitForFinished(TIMEOUT_MS));
        // A missing node would make test end with 1, so 3 proves both that the port was there and
        // that the status was passed on.
        QCOMPARE(run.exitCode(), 3);

        run.start(QStringLiteral("bash"),
                  run_line({QStringLiteral("sleep"), QStringLiteral("infinity")}));
        const QString state = dir.filePath(QStringLiteral("state"));
        const QDeadlineTimer deadline(TIMEOUT_MS);
        // Waits for content and not just for the file, which can exist before the process id is
        // written.
        while (QFileInfo(state + QStringLiteral("/namespace.pid")).size() == 0 &&
               !deadline.hasExpired())
            QThread::msleep(20);
        const pid_t command = read_pid(state + QStringLiteral("/namespace.pid"));
        const pid_t socat = read_pid(state + QStringLiteral("/socat.pid"));
        // This must hold before the checks below: kill() takes 0 or a negative number as a process
        // group, so an unread id would test the wrong processes.
        QVERIFY(command > 0 && socat > 0);
        ::kill(static_cast<pid_t>(run.processId()), SIGTERM);
        QVERIFY(run.waitForFinished(TIMEOUT_MS));
        // The shell's convention for an ending by a signal: 128 + 15 = 143.
        QCOMPARE(run.exitCode(), 128 + SIGTERM);
        // Signal 0 only asks whether the process exists; a failure means it is gone.
        QVERIFY(::kill(command, 0) != 0);
        QVERIFY(::kill(socat, 0) != 0);
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("gauge"))));
    }

private:
    // Gives 0 for a file that can't be opened or holds no number, which the caller rejects.
    static pid_t read_pid(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt() : 0;
    }
};

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // The helper modes are handled before QTest sees the arguments, which it would take for its
    // own. Any other command line goes to QTest unchanged.
    if (argc == 2 && qstrcmp(argv[1], "--print-ports") == 0)
        return print_ports();
    if (argc == 3 && qstrcmp(argv[1], "--talk") == 0)
        return talk(QString::fromLocal8Bit(argv[2]));
    TestSimulatedUsbPort test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_simulated_usb_port.moc"
