// The permission hint for a desktop user whose account may not open the
// gauge's port: a real QSerialPort on a pseudo-terminal made unreadable to
// this user, on the console and in the window. Root reads any file, so ctest
// runs this as an unprivileged user (tests/run_unprivileged.sh).
#include "app/zorvex_connect.h"
#include "link/device_access.h"
#include "simulator/fake_ports.h"
#include "simulator/gauge_simulator.h"
#include "support/console_capture.h"
#include "support/dialog_answerer.h"
#include "support/form_view.h"
#include "support/window_fixtures.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A pseudo-terminal pair; the slave's name is what the port list reports.
class Pty {
public:
    Pty() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0)
            name_ = QString::fromLocal8Bit(ptsname(master_));
    }
    ~Pty() {
        if (slave_ >= 0)
            ::close(slave_);
        if (master_ >= 0)
            ::close(master_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool ok() const { return !name_.isEmpty(); }
    const QString& name() const { return name_; }
    // Neither read nor write for anyone but root.
    bool make_unreadable() const { return ::chmod(name_.toLocal8Bit().constData(), 0) == 0; }
    // Held open for exclusive use, as ModemManager holds a port it probes.
    bool hold_exclusively() {
        slave_ = ::open(name_.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        return slave_ >= 0 && ::ioctl(slave_, TIOCEXCL) == 0;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    QString name_;
};

bool set_mode(const QString& device, mode_t mode) {
    return ::chmod(device.toLocal8Bit().constData(), mode) == 0;
}

// The permission hints on show in the window.
QList<QMessageBox*> hint_boxes() {
    QList<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget);
            box && box->isVisible() && box->informativeText() == device_access_hint())
            boxes << box;
    return boxes;
}

} // namespace

class TestDeviceAccess : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (::geteuid() == 0)
            QSKIP("root opens any port; run as an unprivileged user (tests/run_unprivileged.sh)");
    }

    void refused_port_specified_line_each_time_hint_once() {
        Pty pty;
        QVERIFY(pty.ok());
        QVERIFY(pty.make_unreadable());
        QuietWindow w;
        w.ports.add(gauge_port(pty.name()));

        ConsoleCapture console;
        for (int step = 0; step < 3; ++step)
            w.w.session().usb_task();

        const QString refused = QStringLiteral("Erro ao abrir serial: Permission denied");
        QCOMPARE(console.lines().count(refused), 3);
        QCOMPARE(console.lines().count(device_access_hint()), 1);
        QCOMPARE(console.lines().indexOf(device_access_hint()),
                 console.lines().indexOf(refused) + 1);
        QVERIFY(!w.w.session().serial);
        QCOMPARE(FormView(w.w).label_DeviceConnected->text(), QStringLiteral("Desconectado"));
    }

    // The user started from the desktop menu has no console: the window tells
    // what to do, once, and goes on as before.
    void refused_port_one_hint_in_the_window() {
        FakePorts ports;
        GaugeSimulator sim(&ports);
        QVERIFY(set_mode(sim.device(), 0));
        ConsoleCapture console;
        MainWindow w(ports.lister());
        w.show();
        const QString refused = QStringLiteral("Erro ao abrir serial: Permission denied");
        QVERIFY(
            GaugeSimulator::wait_until([&] { return console.lines().count(refused) >= 3; }, 20000));

        QCOMPARE(hint_boxes().size(), 1);
        QMessageBox* box = hint_boxes().first();
        QCOMPARE(box->windowTitle(), QStringLiteral("Sem acesso ao aparelho"));
        QCOMPARE(box->text(), QStringLiteral("O aparelho foi encontrado em %1, mas este usuário "
                                             "não tem permissão para abrir a porta.")
                                  .arg(sim.device()));
        QCOMPARE(box->icon(), QMessageBox::Warning);
        QCOMPARE(console.lines().count(device_access_hint()), 1);
        // It holds nothing back: no modal window, the supervision goes on,
        // and the menu opens its boxes as ever.
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(!QGuiApplication::modalWindow());
        QVERIFY(w.session().timer->isActive());
        QVERIFY(!w.session().serial_timer->isActive()); // no link to poll
        DialogAnswerer answerer;
        FormView(w).actionSobre->trigger();
        QCOMPARE(answerer.count(), 1);
        QCOMPARE(answerer.last().title, QStringLiteral("Sobre"));
        const qsizetype seen = console.lines().count(refused);
        QVERIFY(GaugeSimulator::wait_until(
            [&] { return console.lines().count(refused) >= seen + 2; }, 20000));
        QCOMPARE(hint_boxes().size(), 1);
        QCOMPARE(console.lines().count(device_access_hint()), 1);
        QCOMPARE(FormView(w).label_DeviceConnected->text(), QStringLiteral("Desconectado"));

        // Access given: the port opens and the hint, followed, goes away.
        QVERIFY(set_mode(sim.device(), 0600));
        QVERIFY(GaugeSimulator::wait_until([&] { return w.document().page_qtd == 2; }, 20000));
        QCOMPARE(FormView(w).label_DeviceConnected->text(), QStringLiteral("Conectado"));
        QVERIFY(GaugeSimulator::wait_until([] { return hint_boxes().isEmpty(); }, 5000));
    }

    // The hint is given again for refusals after the port opened, or after it
    // failed for another reason in between.
    void hint_again_after_an_opening_or_another_failure_data() {
        QTest::addColumn<bool>("opened");
        QTest::newRow("port opened in between") << true;
        QTest::newRow("port busy in between") << false;
    }
    void hint_again_after_an_opening_or_another_failure() {
        QFETCH(bool, opened);
        Pty pty;
        QVERIFY(pty.ok());
        QVERIFY(pty.make_unreadable());
        QuietWindow w;
        w.ports.add(gauge_port(pty.name()));
        ConsoleCapture console;
        w.w.session().usb_task();
        w.w.session().usb_task();
        QCOMPARE(console.lines().count(device_access_hint()), 1);
        QCOMPARE(hint_boxes().size(), 1);
        hint_boxes().first()->close();

        QVERIFY(set_mode(pty.name(), 0600));
        if (opened) {
            w.w.session().usb_task();
            QVERIFY(w.w.session().serial);
            w.w.session().close_serial();
        } else {
            QVERIFY(pty.hold_exclusively());
            w.w.session().usb_task();
            QVERIFY(!w.w.session().serial);
        }
        QVERIFY(set_mode(pty.name(), 0));
        w.w.session().usb_task();
        w.w.session().usb_task();
        QCOMPARE(console.lines().count(device_access_hint()), 2);
        QTRY_COMPARE(hint_boxes().size(), 1);
    }

    // Failures that no permission fixes get their console line and no hint.
    void other_open_failures_no_hint_data() {
        QTest::addColumn<bool>("busy");
        QTest::newRow("port held by another program") << true;
        QTest::newRow("port gone before it was opened") << false;
    }
    void other_open_failures_no_hint() {
        QFETCH(bool, busy);
        Pty pty;
        QVERIFY(pty.ok());
        QTemporaryDir dir;
        QString device = dir.filePath(QStringLiteral("ttyACM0"));
        if (busy) {
            QVERIFY(pty.hold_exclusively());
            device = pty.name();
        }
        QuietWindow w;
        w.ports.add(gauge_port(device));

        ConsoleCapture console;
        w.w.session().usb_task();
        w.w.session().usb_task();

        QCOMPARE(console.starting_with(QStringLiteral("Erro ao abrir serial: ")).size(), 2);
        QVERIFY(!console.contains(device_access_hint()));
        QVERIFY(hint_boxes().isEmpty());
        QVERIFY(!w.w.session().serial);
    }
};

QTEST_MAIN(TestDeviceAccess)
#include "test_device_access.moc"
