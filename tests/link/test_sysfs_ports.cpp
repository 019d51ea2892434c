// The port list read from sysfs: on a prepared sysfs tree with the odd cases
// (no driver link, a serial8250 port without a UART, a USB device without a
// product text, virtual ttys), and against QSerialPortInfo on the project's
// simulated USB port in its sysfs and udev modes, where the search's console
// lines must come out the same byte for byte.
#include "link/serial_port.h"
#include "link/sysfs_ports.h"
#include "link/usb_com_detector.h"
#include "support/console_capture.h"
#include "support/simulated_usb_port.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

namespace {

// One port as a line, with the presence of each id spelled out.
QString port_line(const PortInfo& port) {
    const auto id = [](const std::optional<int>& value) {
        return value ? QString::number(*value, 16) : QStringLiteral("-");
    };
    return port.device + QLatin1Char('|') + id(port.vid) + QLatin1Char('|') + id(port.pid) +
           QLatin1Char('|') + port.description;
}

QStringList port_lines(const std::vector<PortInfo>& ports) {
    QStringList lines;
    for (const PortInfo& port : ports)
        lines.append(port_line(port));
    return lines;
}

// A sysfs tree in a temporary directory.
class SysTree {
public:
    QString root() const { return dir_.path(); }

    void file(const QString& path, const QByteArray& content) {
        const QString full = root() + QLatin1Char('/') + path;
        QDir().mkpath(QFileInfo(full).path());
        QFile f(full);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    void link(const QString& path, const QString& target) {
        const QString full = root() + QLatin1Char('/') + path;
        QDir().mkpath(QFileInfo(full).path());
        QVERIFY(QFile::link(target, full));
    }
    // A tty class device at `device_dir`/tty/`name`, listed in the class.
    void tty(const QString& device_dir, const QString& name, const QByteArray& devname) {
        const QString dir = device_dir + QStringLiteral("/tty/") + name;
        file(dir + QStringLiteral("/uevent"), "MAJOR=4\nMINOR=64\nDEVNAME=" + devname + "\n");
        link(QStringLiteral("class/tty/") + name, QStringLiteral("../../") + dir);
    }
    void virtual_tty(const QString& name) {
        const QString dir = QStringLiteral("devices/virtual/tty/") + name;
        file(dir + QStringLiteral("/uevent"),
             "MAJOR=5\nMINOR=0\nDEVNAME=" + name.toLatin1() + "\n");
        link(QStringLiteral("class/tty/") + name, QStringLiteral("../../") + dir);
    }
    void usb_device(const QString& dir, const QByteArray& vid, const QByteArray& pid,
                    const std::optional<QByteArray>& product) {
        file(dir + QStringLiteral("/uevent"), "DEVTYPE=usb_device\nDRIVER=usb\n");
        file(dir + QStringLiteral("/idVendor"), vid + "\n");
        file(dir + QStringLiteral("/idProduct"), pid + "\n");
        if (product)
            file(dir + QStringLiteral("/product"), *product + "\n");
    }
    void usb_interface(const QString& dir) {
        file(dir + QStringLiteral("/uevent"), "DEVTYPE=usb_interface\nDRIVER=cdc_acm\n");
        link(dir + QStringLiteral("/driver"), QStringLiteral("/sys/bus/usb/drivers/cdc_acm"));
    }

private:
    QTemporaryDir dir_;
};

// What the search writes and finds with one lister, as tagged lines.
void print_search(const char* tag, const PortLister& lister) {
    QStringList lines;
    std::optional<QString> found;
    {
        ConsoleCapture console;
        found = UsbComDetector(0x0483, {0x5750, 0x5740, 0xA57A}, std::nullopt, 0, lister).find();
        // And a search that matches nothing, through every port.
        UsbComDetector(0xFFFF, {0xFFFF}, std::nullopt, 0, lister).find();
        lines = console.lines();
    }
    for (const PortInfo& port : lister())
        std::printf("%s-port: %s\n", tag, qUtf8Printable(port_line(port)));
    for (const QString& line : lines)
        std::printf("%s-console: %s\n", tag, qUtf8Printable(line));
    std::printf("%s-found: %s\n", tag, found ? qUtf8Printable(*found) : "-");
}

// Runs this executable inside a simulated USB port's namespace, started with
// the tool's run `options`; the lines it printed.
QStringList run_inside_simulated_usb_port(const QStringList& options) {
    QTemporaryDir state;
    QProcess process;
    process.start(QStringLiteral("bash"),
                  QStringList{simulated_usb_port_tool(), QStringLiteral("--dir"), state.path(),
                              QStringLiteral("run")} +
                      options +
                      QStringList{QStringLiteral("--"), QCoreApplication::applicationFilePath(),
                                  QStringLiteral("--print-searches")});
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
    }
    if (process.exitCode() != 0)
        qWarning("%s", process.readAllStandardError().constData());
    return QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
}

QStringList tagged(const QStringList& lines, const QString& tag) {
    QStringList found;
    for (const QString& line : lines)
        if (line.startsWith(tag))
            found.append(line.mid(tag.size()));
    return found;
}

} // namespace

class TestSysfsPorts : public QObject {
    Q_OBJECT

private slots:
    void lists_the_real_ports_in_device_order();
    void is_absent_without_a_tty_class();
    void matches_qt_on_the_simulated_usb_port_data();
    void matches_qt_on_the_simulated_usb_port();
    void finds_the_gauge_without_a_udev_database();
};

void TestSysfsPorts::lists_the_real_ports_in_device_order() {
    SysTree sys;
    // Virtual ttys: only rfcomm, tnt and ttyGS ports count.
    for (const char* name :
         {"tty", "tty0", "tty63", "ptmx", "console", "ttyGS0", "rfcomm3", "rfcommX"})
        sys.virtual_tty(QString::fromLatin1(name));
    // serial8250: one UART with a type, one without (type 0), one whose type
    // can't be read and whose node doesn't open.
    const QString s8250 = QStringLiteral("devices/platform/serial8250");
    sys.file(s8250 + QStringLiteral("/uevent"), "DRIVER=serial8250\n");
    sys.link(s8250 + QStringLiteral("/driver"),
             QStringLiteral("../../../bus/platform/drivers/serial8250"));
    sys.tty(s8250, QStringLiteral("ttyS1"), "ttyS1");
    sys.file(s8250 + QStringLiteral("/tty/ttyS1/type"), "4\n");
    sys.tty(s8250, QStringLiteral("ttyS2"), "ttyS2");
    sys.file(s8250 + QStringLiteral("/tty/ttyS2/type"), "0\n");
    sys.tty(s8250, QStringLiteral("ttyS3"), "fixture-missing/ttyS3");
    // A parent device without a driver link.
    sys.file(QStringLiteral("devices/pnp0/00:04/uevent"), "");
    sys.tty(QStringLiteral("devices/pnp0/00:04"), QStringLiteral("ttyS0"), "ttyS0");
    // A UART on a PCI card: the PCI ids, no description.
    const QString pci = QStringLiteral("devices/pci0000:00");
    sys.file(pci + QStringLiteral("/0000:00:16.3/uevent"), "DRIVER=serial\nPCI_ID=8086:A363\n");
    sys.link(pci + QStringLiteral("/0000:00:16.3/driver"),
             QStringLiteral("../../../bus/pci/drivers/serial"));
    sys.tty(pci + QStringLiteral("/0000:00:16.3"), QStringLiteral("ttyS4"), "ttyS4");
    // USB below a PCI controller: the gauge (product text with stray blanks),
    // one behind a hub port (1-1.2 comes after 1-1 and all below it), and one
    // without a product text.
    const QString hub = pci + QStringLiteral("/0000:00:14.0/usb1");
    sys.file(pci + QStringLiteral("/0000:00:14.0/uevent"), "DRIVER=xhci_hcd\nPCI_ID=8086:A36D\n");
    sys.usb_device(hub, "1d6b", "0002", QByteArray("xHCI Host Controller"));
    sys.usb_device(hub + QStringLiteral("/1-1"), "0483", "5740", QByteArray("  K7Q4X   Gauge "));
    sys.usb_interface(hub + QStringLiteral("/1-1/1-1:1.0"));
    sys.tty(hub + QStringLiteral("/1-1/1-1:1.0"), QStringLiteral("ttyACM0"), "ttyACM0");
    sys.usb_device(hub + QStringLiteral("/1-1.2"), "0483", "a57a", QByteArray("K7Q4X DFU"));
    sys.usb_interface(hub + QStringLiteral("/1-1.2/1-1.2:1.0"));
    sys.tty(hub + QStringLiteral("/1-1.2/1-1.2:1.0"), QStringLiteral("ttyACM2"), "ttyACM2");
    sys.usb_device(hub + QStringLiteral("/1-2"), "0483", "5750", std::nullopt);
    sys.usb_interface(hub + QStringLiteral("/1-2/1-2:1.0"));
    sys.tty(hub + QStringLiteral("/1-2/1-2:1.0"), QStringLiteral("ttyACM1"), "ttyACM1");

    const auto ports = list_sysfs_ports(sys.root());
    QVERIFY(ports);
    QCOMPARE(port_lines(*ports), (QStringList{
                                     QStringLiteral("/dev/ttyACM0|483|5740|K7Q4X Gauge"),
                                     QStringLiteral("/dev/ttyACM2|483|a57a|K7Q4X DFU"),
                                     QStringLiteral("/dev/ttyACM1|483|5750|"),
                                     QStringLiteral("/dev/ttyS4|8086|a363|"),
                                     QStringLiteral("/dev/ttyS1|-|-|"),
                                     QStringLiteral("/dev/ttyS0|-|-|"),
                                     QStringLiteral("/dev/rfcomm3|-|-|"),
                                     QStringLiteral("/dev/ttyGS0|-|-|"),
                                 }));
}

void TestSysfsPorts::is_absent_without_a_tty_class() {
    QTemporaryDir empty;
    QVERIFY(!list_sysfs_ports(empty.path()));
}

void TestSysfsPorts::matches_qt_on_the_simulated_usb_port_data() {
    QTest::addColumn<QString>("mode");
    QTest::newRow("sysfs") << QStringLiteral("sysfs");
    QTest::newRow("udev") << QStringLiteral("udev");
}

void TestSysfsPorts::matches_qt_on_the_simulated_usb_port() {
    QFETCH(QString, mode);
    if (const QString why = simulated_usb_port_missing(); !why.isEmpty())
        QSKIP(qPrintable(why));
    const QStringList lines = run_inside_simulated_usb_port({QStringLiteral("--mode"), mode});
    const QStringList qt_ports = tagged(lines, QStringLiteral("qt-port: "));
    QVERIFY2(qt_ports.contains(QStringLiteral("/dev/ttyACM0|483|5740|K7Q4X Gauge")),
             qPrintable(lines.join(QLatin1Char('\n'))));
    QCOMPARE(tagged(lines, QStringLiteral("sysfs-port: ")), qt_ports);
    QCOMPARE(tagged(lines, QStringLiteral("system-console: ")),
             tagged(lines, QStringLiteral("qt-console: ")));
    QCOMPARE(tagged(lines, QStringLiteral("system-found: ")),
             QStringList{QStringLiteral("/dev/ttyACM0")});
}

// libudev without its database knows no USB ids: QSerialPortInfo then lists
// the gauge's port without them, and the search passes it by.
void TestSysfsPorts::finds_the_gauge_without_a_udev_database() {
    if (const QString why = simulated_usb_port_missing(); !why.isEmpty())
        QSKIP(qPrintable(why));
    const QStringList lines = run_inside_simulated_usb_port(
        {QStringLiteral("--mode"), QStringLiteral("udev"), QStringLiteral("--no-udev-record")});
    QVERIFY2(
        tagged(lines, QStringLiteral("qt-port: ")).contains(QStringLiteral("/dev/ttyACM0|-|-|")),
        qPrintable(lines.join(QLatin1Char('\n'))));
    QCOMPARE(tagged(lines, QStringLiteral("qt-found: ")), QStringList{QStringLiteral("-")});
    QVERIFY(tagged(lines, QStringLiteral("system-console: "))
                .contains(
                    QStringLiteral("Debug: /dev/ttyACM0 | VID=0x483 | PID=0x5740 | K7Q4X Gauge")));
    QCOMPARE(tagged(lines, QStringLiteral("system-found: ")),
             QStringList{QStringLiteral("/dev/ttyACM0")});
}

int main(int argc, char* argv[]) {
    if (argc == 2 && qstrcmp(argv[1], "--print-searches") == 0) {
        QCoreApplication app(argc, argv);
        print_search("qt", list_qt_ports);
        print_search("sysfs", [] { return list_sysfs_ports().value_or(std::vector<PortInfo>{}); });
        print_search("system", list_system_ports);
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestSysfsPorts test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_sysfs_ports.moc"
