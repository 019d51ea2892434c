// The device link against the real QSerialPort on a pseudo-terminal: finding
// the gauge, opening it, the Read request, reading lines, unplug and replug.
#include "app/zorvex_connect.h"
#include "device/zorvex_params.h"
#include "link/usb_com_detector.h"
#include "simulator/fake_ports.h"
#include "simulator/gauge_simulator.h"
#include "support/console_capture.h"
#include "support/dialog_answerer.h"
#include "support/form_view.h"
#include "support/window_fixtures.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

// The two ids are optional so that a port without USB ids (nullopt) can be told from one whose ids
// are zero; the detector treats the two differently.
PortInfo plain_port(const QString& device, std::optional<int> vid, std::optional<int> pid,
                    const QString& description) {
    return PortInfo{device, vid, pid, description};
}

// Asks both the session for an open port and the label the user sees, so a wait on it ends only
// when the two agree. While no port is open the form is not looked at.
bool connected(const MainWindow& w) {
    return w.session().serial &&
           FormView(w).label_DeviceConnected->text() == QStringLiteral("Conectado");
}

} // namespace

// Each test builds its own port list and window. Tests that use quiet_window() call usb_task()
// themselves, so each supervision step happens at a known moment; those that build a MainWindow
// directly let its real timers run. The port list is declared before the simulator and the window
// that use it, so it is destroyed after them. A slot ending in _data fills the rows for the slot
// of the same name.
class TestLink : public QObject {
    Q_OBJECT

private slots:
    void detector_data();
    void detector();
    void detector_description_filter();
    void list_all();

    void connect_turns_green_and_sends_read_request_after_200ms();
    void close_within_200ms_sends_no_read_request();
    void unplug_is_noticed_within_a_second();
    void read_error_closes_link_with_its_line();
    void replug_under_new_name_reconnects();
    void two_lines_in_one_burst_handled_in_order_in_one_poll();
    void blank_and_invalid_bytes();
    void slow_line_arrives_in_pieces_link_stays_open();
    void port_that_cannot_be_opened_one_line_per_step();
    void second_gauge_is_never_used_while_link_open();
    void handler_exception_stays_inside_handler_timers_go_on();
    void lines_arriving_while_a_confirmation_box_is_open_are_handled_first();
    void close_after_pid_reset_empties_the_selectors_data();
    void close_after_pid_reset_empties_the_selectors();
    void flooding_gauge_does_not_hold_the_poll();
    void destroying_a_shown_window_with_a_focused_field();
};

void TestLink::detector_data() {
    // A null "found" means that no port is expected: detector() turns a missing result into the
    // same null string before comparing.
    QTest::addColumn<QList<PortInfo>>("ports");
    QTest::addColumn<QString>("found");
    QTest::addColumn<QStringList>("console");

    QTest::newRow("no ports") << QList<PortInfo>{} << QString() << QStringList{};
    QTest::newRow("port without ids")
        << QList<PortInfo>{plain_port("/dev/ttyS0", std::nullopt, std::nullopt, "")} << QString()
        << QStringList{"Debug: /dev/ttyS0 | VID=N/A | PID=N/A | ",
                       "Debug: Porta ignorada por não ter VID/PID"};
    // One id is not enough. The vendor here is the wanted one, yet without a product the port is
    // passed over with the same line as a port with no ids. Ids are written in hex without
    // padding, so 0x0483 shows as 0x483.
    QTest::newRow("vendor without product")
        << QList<PortInfo>{plain_port("/dev/ttyUSB0", 0x0483, std::nullopt, "x")} << QString()
        << QStringList{"Debug: /dev/ttyUSB0 | VID=0x483 | PID=N/A | x",
                       "Debug: Porta ignorada por não ter VID/PID"};
    // Both ids are there, so the "ignorada" line must not appear; 0x1234 is simply not among the
    // accepted products, and the port gets its Debug line alone.
    QTest::newRow("wrong product id")
        << QList<PortInfo>{plain_port("/dev/ttyACM3", 0x0483, 0x1234, "Other")} << QString()
        << QStringList{"Debug: /dev/ttyACM3 | VID=0x483 | PID=0x1234 | Other"};
    // Zero is written as N/A, just like a missing id, but the absent "ignorada" line shows that
    // the port went on to the id comparison and failed there.
    QTest::newRow("zero ids count as present")
        << QList<PortInfo>{plain_port("/dev/ttyACM4", 0, 0, "Zero")} << QString()
        << QStringList{"Debug: /dev/ttyACM4 | VID=N/A | PID=N/A | Zero"};
    // The hex digits come out in lower case: 0xA57A is written as 0xa57a.
    QTest::newRow("gauge") << QList<PortInfo>{plain_port("/dev/ttyACM0", 0x0483, 0xA57A, "Gauge")}
                           << QString("/dev/ttyACM0")
                           << QStringList{"Debug: /dev/ttyACM0 | VID=0x483 | PID=0xa57a | Gauge",
                                          "Encontrado dispositivo: /dev/ttyACM0 | Gauge"};
    // Both ports match. The order of the list decides, not the name, and the search stops at the
    // first match: ttyACM0 gets no Debug line at all.
    QTest::newRow("two gauges: first listed wins")
        << QList<PortInfo>{plain_port("/dev/ttyACM1", 0x0483, 0x5740, "B"),
                           plain_port("/dev/ttyACM0", 0x0483, 0x5750, "A")}
        << QString("/dev/ttyACM1")
        << QStringList{"Debug: /dev/ttyACM1 | VID=0x483 | PID=0x5740 | B",
                       "Encontrado dispositivo: /dev/ttyACM1 | B"};
}

void TestLink::detector() {
    QFETCH(QList<PortInfo>, ports);
    QFETCH(QString, found);
    QFETCH(QStringList, console);

    FakePorts list;
    for (const PortInfo& p : ports)
        list.add(p);
    // With nullopt as the description filter, the ids alone decide. All three product ids are
    // accepted, and the rows use each of them.
    UsbComDetector detector(0x0483, {0x5750, 0x5740, 0xA57A}, std::nullopt, 800, list.lister());
    ConsoleCapture cap;
    const std::optional<QString> result = detector.find();
    QCOMPARE(result.value_or(QString()), found);
    // The whole output is compared, so an extra line, a missing one or a changed order fails the
    // row.
    QCOMPARE(cap.lines(), console);
}

// Both ports carry the same accepted ids, so only the description can separate them. The filter
// "zorvex" has to match "ZORVEX K7Q4X", which shows that case does not count.
void TestLink::detector_description_filter() {
    FakePorts list;
    list.add(plain_port("/dev/ttyACM0", 0x0483, 0x5740, "Other device"));
    list.add(plain_port("/dev/ttyACM1", 0x0483, 0x5740, "ZORVEX K7Q4X"));
    UsbComDetector detector(0x0483, {0x5740}, QStringLiteral("zorvex"), 0, list.lister());
    ConsoleCapture cap;
    QCOMPARE(detector.find().value_or(QString()), QStringLiteral("/dev/ttyACM1"));
    // The rejected port has written its line too.
    QVERIFY(cap.contains("Encontrado dispositivo: /dev/ttyACM0 | Other device"));
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(detector.wait_for_device(1.0).value_or(QString()), QStringLiteral("/dev/ttyACM1"));
    // The detector was built before this call, so the next check also relies on its lister reading
    // the list as it is now, not as it was at construction.
    list.clear();
    // With no port to find, the wait has to give up and return an empty result instead of
    // blocking.
    QVERIFY(!detector.wait_for_device(0.3).has_value());
}

// Unlike find(), this writes every port it is given, with or without ids, and uses neither the
// "Debug: " prefix nor the "ignorada" line.
void TestLink::list_all() {
    FakePorts list;
    list.add(plain_port("/dev/ttyS0", std::nullopt, std::nullopt, "serial"));
    list.add(gauge_port("/dev/ttyACM0"));
    ConsoleCapture cap;
    UsbComDetector::list_all(list.lister());
    QCOMPARE(cap.lines(),
             (QStringList{"/dev/ttyS0 | VID=N/A | PID=N/A | serial",
                          "/dev/ttyACM0 | VID=0x483 | PID=0x5740 | K7Q4X Virtual COM Port"}));
}

void TestLink::connect_turns_green_and_sends_read_request_after_200ms() {
    FakePorts ports;
    GaugeSimulator sim(&ports);
    // The simulated gauge stays silent, so no answer changes the form or adds console lines during
    // the checks below.
    sim.set_answer_reads(false);
    auto w = quiet_window(ports, Polling::running);
    ConsoleCapture cap;

    // A single step finds the port and opens it before returning; the next line checks this
    // without running the event loop.
    w->session().usb_task();
    QVERIFY(connected(*w));
    QCOMPARE(w->session().current_com.value_or(QString()), sim.device());
    QCOMPARE(FormView(*w).label_LedUsbConection->styleSheet(), QString::fromLatin1(LED_GREEN));
    QVERIFY(cap.contains("Encontrado em " + sim.device() + ", abrindo serial..."));
    QVERIFY(cap.contains("Serial aberta com sucesso"));

    // Nothing before the 200 ms have passed...
    QTest::qWait(100);
    // The wait above ran the event loop, so a request sent too early would already have arrived
    // here.
    QCOMPARE(sim.received(), QByteArray());
    // ...then exactly the Read request.
    const QByteArray expected = build_read_parameters().toUtf8();
    // Pins the length that the waits on received() count up to, here and in the replug test. If
    // the request's text changes, those numbers must change with it.
    QCOMPARE(expected.size(), 202);
    QVERIFY(GaugeSimulator::wait_until([&] { return sim.received().size() >= 202; }, 2000));
    QTest::qWait(100);
    // The wait ends as soon as 202 bytes are in. The further 100 ms give any surplus bytes time to
    // arrive, and this exact comparison would then fail.
    QCOMPARE(sim.received(), expected);

    // While connected, the supervision step only checks the port list.
    cap.clear();
    w->session().usb_task();
    // A step with the link open must not search again, as find() would write a Debug line for the
    // port.
    QVERIFY(cap.lines().isEmpty());
}

void TestLink::close_within_200ms_sends_no_read_request() {
    FakePorts ports;
    GaugeSimulator sim(&ports);
    auto w = quiet_window(ports, Polling::running);
    w->session().usb_task();
    QVERIFY(connected(*w));
    // Closing has to cancel the request that is still waiting for its 200 ms, or it would go out
    // after the link is gone.
    w->session().close_serial();
    // Twice the 200 ms delay, so a request that had not been cancelled would show up.
    QTest::qWait(400);
    QCOMPARE(sim.received(), QByteArray());
    QCOMPARE(FormView(*w).label_DeviceConnected->text(), QStringLiteral("Desconectado"));
}

void TestLink::unplug_is_noticed_within_a_second() {
    FakePorts ports;
    GaugeSimulator sim(&ports);
    sim.set_answer_reads(false);
    MainWindow w(ports.lister()); // real timers
    QVERIFY(GaugeSimulator::wait_until([&] { return connected(w); }, 3000));

    // Gives the form something to lose; without this text the check for an empty field at the end
    // would prove nothing.
    FormView(w).lineEdit_RpmShiftlight->setText("6500");
    ConsoleCapture cap;
    // The port leaves the list while its pty stays up: only the supervision
    // step can notice, within one period.
    ports.remove(sim.device());
    QElapsedTimer clock;
    clock.start();
    // The wait allows more than the limit checked below, so a slow detection fails with its
    // measured time instead of a bare time-out.
    QVERIFY(GaugeSimulator::wait_until([&] { return !w.session().serial; }, 3000));
    // One supervision period of a second plus half a second of slack for a busy machine.
    QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(cap.contains("Zorvex desconectado!"));
    // No read error was written, so it was the check of the port list that closed the link.
    QVERIFY(cap.starting_with("Erro serial").isEmpty());
    QCOMPARE(FormView(w).label_DeviceConnected->text(), QStringLiteral("Desconectado"));
    QCOMPARE(FormView(w).label_LedUsbConection->styleSheet(), QString::fromLatin1(LED_RED));
    QCOMPARE(FormView(w).lineEdit_RpmShiftlight->text(), QString()); // the form is cleared
}

void TestLink::read_error_closes_link_with_its_line() {
    FakePorts ports;
    GaugeSimulator sim(&ports);
    sim.set_answer_reads(false);
    auto w = quiet_window(ports, Polling::running);
    w->session().usb_task();
    QVERIFY(connected(*w));
    ConsoleCapture cap;
    sim.unplug(); // the port hangs up; the list is not consulted (supervision stopped)
    QVERIFY(GaugeSimulator::wait_until([&] { return !w->session().serial; }, 3000));
    const QStringList errors = cap.starting_with("Erro serial (provável desconexão): ");
    // Exactly one line: once closed, the link is not read again, so the error is not repeated on
    // later polls.
    QCOMPARE(errors.size(), 1);
    // Only the length is checked, which shows that some error text follows the prefix without
    // tying the test to its wording.
    QVERIFY(errors.first().size() > QStringLiteral("Erro serial (provável desconexão): ").size());
    QCOMPARE(FormView(*w).label_DeviceConnected->text(), QStringLiteral("Desconectado"));
}

void TestLink::replug_under_new_name_reconnects() {
    FakePorts ports;
    GaugeSimulator sim(&ports);
    sim.set_answer_reads(false);
    MainWindow w(ports.lister());
    QVERIFY(GaugeSimulator::wait_until([&] { return connected(w); }, 3000));
    // Kept because device() gives another name after replug().
    const QString first = sim.device();

    sim.unplug();
    // The old link must be seen to close first. Otherwise connected() could still be true for it,
    // and the wait after replug() would end at once.
    QVERIFY(GaugeSimulator::wait_until([&] { return !w.session().serial; }, 3000));
    sim.replug();
    QVERIFY(sim.device() != first);
    QVERIFY(GaugeSimulator::wait_until([&] { return connected(w); }, 3000));
    QCOMPARE(w.session().current_com.value_or(QString()), sim.device());
    QVERIFY(GaugeSimulator::wait_until([&] { return sim.received().size() >= 202; }, 2000));
    // The comparison is with a single request, so a second one, or leftovers before it, would fail
    // here.
    QCOMPARE(sim.received(), build_read_parameters().toUtf8());
}

void TestLink::two_lines_in_one_burst_handled_in_order_in_one_poll() {
    FakePorts ports;
    GaugeSimulator sim(&ports);
    sim.set_answer_reads(false);
    auto w = quiet_window(ports, Polling::running);
    w->session().usb_task();
    QVERIFY(connected(*w));
    // The link has started the poll; only the test polls here.
    w->session().serial_timer->stop();

    ConsoleCapture cap;
    // Both lines go out in one write, so one poll has to split them and keep their order.
    sim.send("{\"Type\": \"Other\", \"n\": 1}\n{\"Type\": \"Other\", \"n\": 2}\n");
    QVERIFY(
        GaugeSimulator::wait_until([&] { return w->session().serial->in_waiting() > 0; }, 2000));
    // in_waiting() is above zero from the first byte on; the pause lets the rest arrive so that a
    // single poll can see both lines.
    QTest::qWait(50);
    w->session().poll_serial();
    QCOMPARE(cap.starting_with("RX: "), (QStringList{"RX: {\"Type\": \"Other\", \"n\": 1}",
                                                     "RX: {\"Type\": \"Other\", \"n\": 2}"}));
}

void TestLink::blank_and_invalid_bytes() {
    FakePorts ports;
    GaugeSimulator sim(&ports);
    sim.set_answer_reads(false);
    auto w = quiet_window(ports, Polling::running);
    w->session().usb_task();
    QVERIFY(connected(*w));

    ConsoleCapture cap;
    // Three blank lines: a bare line end, spaces only, and a tab. None of them may give an RX
    // line.
    sim.send("\r\n   \n\t\r\n");
    // The length is given because the data holds a zero byte, where a plain C string would end: 4
    // bytes up to \xfe, 3 up to \x82, 2 up to \x00 and 4 for "e \r\n" make 13. The literal is
    // split because a hex escape would swallow a following c or d as another digit. \xe2\x82
    // begins a three-byte UTF-8 character that never ends, so it is dropped like \xff and \xfe,
    // while the zero byte is kept.
    sim.send(QByteArray("ab\xff\xfe"
                        "c\xe2\x82"
                        "d\x00"
                        "e \r\n",
                        13));
    QVERIFY(GaugeSimulator::wait_until([&] { return !cap.starting_with("RX: ").isEmpty(); }, 2000));
    // Time for further RX lines to appear, so that the comparison can show there is just one.
    QTest::qWait(100);
    // Blank lines are not written; bytes that don't decode are dropped.
    QCOMPARE(cap.starting_with("RX: "), (QStringList{QString::fromUtf8("RX: abcd\0e", 10)}));
    // Bytes that cannot be decoded are no reason to close the link.
    QVERIFY(w->session().serial);
}

void TestLink::slow_line_arrives_in_pieces_link_stays_open() {
    FakePorts ports;
    GaugeSimulator sim(&ports);
    sim.set_answer_reads(false);
    auto w = quiet_window(ports, Polling::running);
    w->session().usb_task();
    QVERIFY(connected(*w));

    ConsoleCapture cap;
    // One line whose pieces come 300 ms apart, slower than the 0.1 s read time-out.
    sim.send("AAAAAAAAAA", 0);
    // The second argument is a delay in milliseconds counted from the call, so 0, 300 and 600 put
    // the pieces 300 ms apart.
    sim.send("BBBBBBBBBB", 300);
    sim.send("CCCCCCCCCC\n", 600);
    QVERIFY(
        GaugeSimulator::wait_until([&] { return cap.starting_with("RX: ").size() >= 3; }, 3000));
    // A read that times out hands on what it has as a line of its own, so one slow line comes out
    // as three. The pieces are not joined again.
    QCOMPARE(cap.starting_with("RX: "),
             (QStringList{"RX: AAAAAAAAAA", "RX: BBBBBBBBBB", "RX: CCCCCCCCCC"}));
    QVERIFY(w->session().serial);
}

void TestLink::port_that_cannot_be_opened_one_line_per_step() {
    FakePorts ports;
    // The port is listed with the gauge's ids but does not exist, so the detector finds it and
    // only the opening fails.
    ports.add(gauge_port("/dev/zorvex-missing-port"));
    auto w = quiet_window(ports, Polling::running);
    ConsoleCapture cap;
    w->session().usb_task();
    w->session().usb_task();
    const QStringList errors = cap.starting_with("Erro ao abrir serial: ");
    // Two steps, two lines: a failure does not stop the next step from trying again.
    QCOMPARE(errors.size(), 2);
    // The port's own text follows the prefix.
    QVERIFY(errors.first().size() > QStringLiteral("Erro ao abrir serial: ").size());
    QVERIFY(!w->session().serial);
    // current_com must stay empty after a failed opening, so that it never names a port that is
    // not in use.
    QVERIFY(!w->session().current_com);
    QCOMPARE(FormView(*w).label_DeviceConnected->text(), QStringLiteral("Desconectado"));
}

void TestLink::second_gauge_is_never_used_while_link_open() {
    FakePorts ports;
    GaugeSimulator first(&ports);
    GaugeSimulator second(&ports);
    first.set_answer_reads(false);
    second.set_answer_reads(false);
    auto w = quiet_window(ports, Polling::running);
    w->session().usb_task();
    // The first simulator registered its port first, so it is the one the detector meets first.
    QCOMPARE(w->session().current_com.value_or(QString()), first.device());
    w->session().usb_task();
    // Long enough for the 200 ms Read request to have gone out; the second gauge must not have
    // received it.
    QTest::qWait(400);
    QCOMPARE(second.received(), QByteArray());
    QCOMPARE(w->session().current_com.value_or(QString()), first.device());
}

void TestLink::handler_exception_stays_inside_handler_timers_go_on() {
    FakePorts ports;
    int calls = 0;
    // Only the first call throws. The counter is declared before the window, so it outlives the
    // timers that call this lister through its reference.
    PortLister failing = [&]() -> std::vector<PortInfo> {
        if (++calls == 1)
            throw std::runtime_error("lista de portas indisponível");
        return {};
    };
    MainWindow w(failing);
    ConsoleCapture cap;
    // A second call can only come from a timer that survived the exception. Qt does not support
    // exceptions passing through its event loop, so the handler has to catch them itself.
    QVERIFY(GaugeSimulator::wait_until([&] { return calls >= 2; }, 4000));
    QVERIFY(cap.contains("Erro inesperado em usb_task: lista de portas indisponível"));
    QVERIFY(cap.contains("Procurando Zorvex..."));
    QVERIFY(w.session().timer->isActive());
    // No gauge was found: the poll waits for a link.
    QVERIFY(!w.session().serial_timer->isActive());
}

void TestLink::lines_arriving_while_a_confirmation_box_is_open_are_handled_first() {
    FakePorts ports;
    GaugeSimulator sim(&ports);
    sim.set_answer_reads(false);
    auto w = quiet_window(ports, Polling::running);
    w->session().usb_task();
    QVERIFY(connected(*w));

    // The confirmation box runs its own event loop: the test goes on from a
    // timer inside it.
    bool second_sent = false, handled_inside = false, pids_before = true;
    // Filled in while the box is open, since the box is gone by the time the checks run.
    QString box_text;
    QTimer script;
    QElapsedTimer clock;
    clock.start();
    // Runs every 10 ms and moves on in steps: wait for the box, send the second line once, wait
    // for its effect on the form, then note the state and press OK.
    QObject::connect(&script, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Less than the 5 s of the outer wait. Pressing OK here leaves handled_inside false, so
        // the test fails with a message instead of hanging.
        if (clock.elapsed() > 4000) { // never leave the test stuck in the box
            box->button(QMessageBox::Ok)->click();
            return;
        }
        if (!second_sent) {
            sim.send_line("{\"Type\": \"Read\", \"DeviceParameters\": {\"SoftVersion\": \"9.9\"}}");
            second_sent = true;
            return;
        }
        // The version label changes only when the second line has been handled, which here has to
        // happen while the box is still open.
        if (FormView(*w).label_FirmwareVersion->text() != "Software do aparelho: 9.9")
            return;
        handled_inside = true;
        // Tells whether the first message's PID list was already stored. It must not be, because
        // the handling of that message is held up at the box.
        pids_before = w->session().available_pids.has_value();
        box_text = box->text();
        box->button(QMessageBox::Ok)->click();
        script.stop();
    });
    script.start(10);
    // A PID reset the gauge confirms with the line below.
    FormView(*w).actionResetar_PIDs->trigger();
    // 2147483648 is 0x80000000, with only the top bit of 32 set. The top bit stands for the first
    // PID of the range, hence the set {1} expected at the end.
    sim.send_line("{\"Type\": \"Read\", \"SaveConfirmationMessage\": \"OK\", "
                  "\"PIDsAvailables\": {\"PIDs_01_20\": 2147483648}}");
    QVERIFY(
        GaugeSimulator::wait_until([&] { return w->session().available_pids.has_value(); }, 5000));
    // The second line was handled in full inside the box's event loop, before
    // the rest of the message that opened the box.
    QVERIFY(handled_inside);
    QVERIFY(!pids_before);
    QCOMPARE(box_text, QStringLiteral("Parâmetros salvos com sucesso!"));
    QCOMPARE(*w->session().available_pids, (std::set<int>{1}));
}

void TestLink::close_after_pid_reset_empties_the_selectors_data() {
    QTest::addColumn<bool>("flex");
    QTest::newRow("flex box unchecked") << false;
    QTest::newRow("flex box checked") << true;
}

void TestLink::close_after_pid_reset_empties_the_selectors() {
    QFETCH(bool, flex);
    FakePorts ports;
    GaugeSimulator sim(&ports);
    auto w = quiet_window(ports, Polling::running);
    w->session().usb_task();
    // The gauge answers reads in this test, so the selectors start out filled and the emptying can
    // be seen.
    QVERIFY(
        GaugeSimulator::wait_until([&] { return w->session().available_pids.has_value(); }, 3000));
    // The order matters: the loop below takes the first two as arc selectors with 3 entries and
    // the other four as quadrant selectors with 19.
    const auto combos = {FormView(*w).comboBox_ExternArc,
                         FormView(*w).comboBox_MainQuadrant,
                         FormView(*w).comboBox_LeftSuperiorQuadrant,
                         FormView(*w).comboBox_LeftInferiorQuadrant,
                         FormView(*w).comboBox_RightSuperiorQuadrant,
                         FormView(*w).comboBox_RightInferiorQuadrant};
    FormView(*w).checkBox_FlexSensorPresent->setChecked(flex);
    DialogAnswerer answerer; // the unconfirmed reset's warning when the link closes
    FormView(*w).actionResetar_PIDs->trigger();
    QVERIFY(w->session().memory_was_reset);
    // The reset must have reached the gauge before the cable is pulled, so that the link closes
    // with the reset sent but not confirmed.
    QVERIFY(GaugeSimulator::wait_until([&] { return sim.pid_resets() == 1; }, 3000));

    sim.unplug();
    QVERIFY(GaugeSimulator::wait_until([&] { return !w->session().serial; }, 3000));
    // The set is present but empty, which is not the same as having no value: no PID is available,
    // rather than none read yet.
    QCOMPARE(*w->session().available_pids, std::set<int>{});
    int index = 0;
    for (QComboBox* combo : combos) {
        // With the flex box checked, the form reset's toggle rebuilds the
        // lists from the empty set: three arc entries, nineteen disabled ones.
        const int expected = !flex ? 0 : index < 2 ? 3 : 19;
        QCOMPARE(combo->count(), expected);
        // Nothing may be selected, even in the flex case where the lists have entries.
        QCOMPARE(combo->currentIndex(), -1);
        ++index;
    }

    // The answer to the next connection's Read request fills them again.
    sim.replug();
    // The supervision timer is stopped in a quiet window, so the reconnection needs this step by
    // hand.
    w->session().usb_task();
    // The flag falls only once the answer to the new Read request has been handled, so the lists
    // can be checked from here on.
    QVERIFY(GaugeSimulator::wait_until([&] { return !w->session().memory_was_reset; }, 3000));
    QCOMPARE(FormView(*w).comboBox_ExternArc->count(), 3);
    QCOMPARE(FormView(*w).comboBox_LeftSuperiorQuadrant->count(), 19);
    QVERIFY(FormView(*w).comboBox_LeftSuperiorQuadrant->currentIndex() >= 0);
}

void TestLink::flooding_gauge_does_not_hold_the_poll() {
    FakePorts ports;
    GaugeSimulator sim(&ports);
    sim.set_answer_reads(false);
    auto w = quiet_window(ports, Polling::running);
    w->session().usb_task();
    QVERIFY(connected(*w));
    // The link has started the poll; only the test polls here.
    w->session().serial_timer->stop();

    // 200000 lines of two bytes, 400000 bytes in all, meant to be far more than one poll can hand
    // on in its time.
    constexpr int lines = 200000;
    QByteArray flood;
    for (int i = 0; i < lines; ++i)
        flood += "x\n";
    sim.send(flood);
    QVERIFY(
        GaugeSimulator::wait_until([&] { return w->session().serial->in_waiting() > 0; }, 2000));
    ConsoleCapture cap;
    w->session().poll_serial();
    // One poll hands on what it can within its time and returns; the rest
    // waits for the next poll.
    const qsizetype handled = cap.starting_with("RX: ").size();
    // The poll must make some progress; returning at once would also pass the next check.
    QVERIFY(handled > 0);
    QVERIFY2(handled < lines, qPrintable(QString::number(handled)));
    QVERIFY(w->session().serial);
}

void TestLink::destroying_a_shown_window_with_a_focused_field() {
    FakePorts ports;
    // Held by pointer so that the test picks the moment of destruction and can look at the console
    // afterwards.
    auto w = std::make_unique<MainWindow>(ports.lister());
    w->show();
    // The window has to be on screen before it can be activated and its field can take the focus.
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->activateWindow();
    FormView(*w).lineEdit_PagesNumber->setFocus();
    // Typing leaves an edit pending, so losing the focus would make the field report that editing
    // has finished.
    QTest::keyClicks(FormView(*w).lineEdit_PagesNumber, "3");
    // Started only now, so that just the lines written during the destruction count.
    ConsoleCapture cap;
    w.reset(); // hiding the focused field must reach no handler of the gone window
    QVERIFY(cap.lines().isEmpty());
}

QTEST_MAIN(TestLink)
#include "test_link.moc"
