// The gauge session without a window: the link through its states (on ports
// that open or refuse, and on a pseudo-terminal played by the gauge
// simulator), the confirmations awaited and their time-outs, the reports put
// off while something holds the link, the actions turned away meanwhile, and
// the block transfers with the refusal of a second one and the stop for a
// close.
#include "session/gauge_session.h"

#include "device/zorvex_params.h"
#include "link/device_access.h"
#include "simulator/fake_ports.h"
#include "simulator/gauge_simulator.h"
#include "simulator/xmodem_receiver.h"
#include "support/confirmed_command.h"
#include "support/console_capture.h"
#include "support/test_ports.h"

#include <QElapsedTimer>
#include <QMetaEnum>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Gives an enum value's own key as text, so Save becomes "Save" in the log. It works only for
// enums registered with Qt's meta-object system, and a value without a key gives an empty string.
template <class E> QString name_of(E value) {
    return QString::fromLatin1(QMetaEnum::fromType<E>().valueToKey(static_cast<int>(value)));
}

// What the session said, a line a signal in order; the received lines and
// the progress reports apart.
class Said : public QObject {
public:
    // Each connection has this object as its context, so it ends when the recorder is destroyed.
    // The order of the log is the order in which the session emitted its signals, which the tests
    // compare as a whole.
    explicit Said(GaugeSession& s) {
        connect(&s, &GaugeSession::connected, this, [this] { log << "connected"; });
        connect(&s, &GaugeSession::disconnected, this, [this] { log << "disconnected"; });
        connect(&s, &GaugeSession::access_denied, this,
                [this](const QString& device) { log << "access denied " + device; });
        connect(&s, &GaugeSession::line_received, this,
                [this](const QString& line) { lines << line; });
        connect(&s, &GaugeSession::confirmed, this,
                [this](ConfirmedCommand command) { log << "confirmed " + name_of(command); });
        // One signal can carry several commands, and they share one line: Save and PidReset given
        // up by a close read "unconfirmed Save, PidReset (link closed)".
        connect(&s, &GaugeSession::unconfirmed, this,
                [this](const std::vector<ConfirmedCommand>& commands, bool link_closed) {
                    QStringList names;
                    for (const ConfirmedCommand command : commands)
                        names << name_of(command);
                    log << QStringLiteral("unconfirmed %1%2")
                               .arg(names.join(QStringLiteral(", ")),
                                    link_closed ? QStringLiteral(" (link closed)") : QString());
                });
        connect(&s, &GaugeSession::format_wait_over, this, [this] { log << "format wait over"; });
        connect(&s, &GaugeSession::transfer_started, this,
                [this](GaugeSession::Upload what) { log << "started " + name_of(what); });
        // Reports are counted instead of logged, because how many arrive depends on the pace of
        // the transfer and would make an exact comparison of the log unstable. The pair stays at
        // -1, -1 until the first report.
        connect(&s, &GaugeSession::transfer_progress, this, [this](qint64 sent, qint64 total) {
            ++progress;
            last_progress = {sent, total};
        });
        // The upload's kind is left out, since the "started" line before it already names it. The
        // error text follows only when there is one, as in "finished Failed: NAK inicial não
        // recebido".
        connect(&s, &GaugeSession::transfer_finished, this,
                [this](GaugeSession::Upload, GaugeSession::TransferEnd end, const QString& error) {
                    log << "finished " + name_of(end) +
                               (error.isEmpty() ? QString() : QStringLiteral(": ") + error);
                });
        connect(&s, &GaugeSession::refused, this,
                [this](const QString& action) { log << "refused " + action; });
        connect(&s, &GaugeSession::release_check_due, this, [this] { log << "release check"; });
        connect(&s, &GaugeSession::may_close, this, [this] { log << "may close"; });
    }

    QStringList log;
    QStringList lines;
    int progress = 0;
    std::pair<qint64, qint64> last_progress{-1, -1};
};

// Lets what is due now run: zero-delay timers and posted events.
void turn() {
    // Runs what is due without waiting for timers still to come. The second call delivers events
    // that the handlers just run may have posted, so that a test sees their signals before it
    // compares the log.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

// Waits until a timer of `ms` is past, then lets it fire.
void wait_past(int ms) {
    QElapsedTimer waited;
    waited.start();
    // The comparison includes `ms` itself because elapsed() counts whole milliseconds: for 60 the
    // loop ends at a reading of 61 or more. qWait runs the event loop, so the timer may fire in
    // here already; the turn afterwards catches one that became due at the very end.
    while (waited.elapsed() <= ms)
        QTest::qWait(5);
    turn();
}

// No such device has to exist: the scripted port ignores the name it is given, and the tests only
// look for the name in the log and on the console.
const QString FAKE_DEVICE = QStringLiteral("/dev/fake0");

// How the fake port's open goes.
enum class Opens { yes, busy, denied };

class ScriptedOpenPort : public RecordingPort {
public:
    explicit ScriptedOpenPort(Opens opens) : opens_(opens) {}
    // Ignores the device, the speed and the time-out; only the scripted outcome counts. The texts
    // thrown here come back on the console after "Erro ao abrir serial: ", and the exception's
    // type decides whether the access hint follows.
    void open(const QString&, int, double) override {
        if (opens_ == Opens::busy)
            throw SerialError("Device or resource busy");
        if (opens_ == Opens::denied)
            throw SerialAccessDenied("Permission denied");
    }

private:
    Opens opens_;
};

// A session on ports the test lists, whose opens go as `opens` says; a
// modal dialog is open while `dialog` is set.
struct Rig {
    // The order of these members matters. The session is built from the port list and from lambdas
    // that read `opens` and `dialog` at each call, so a test may change both after the Rig is
    // built. On destruction `holding` goes first and gives the link back while the session still
    // exists, then the recorder, then the session, and the port list last.
    FakePorts ports;
    Opens opens = Opens::yes;
    bool dialog = false;
    GaugeSession session{ports.lister(),
                         [this] { return std::make_unique<ScriptedOpenPort>(opens); },
                         [this] { return dialog; }};
    Said said{session};
    // Filled, it holds the link; reset, it lets go. Steps can therefore take and release the hold
    // in separate calls, which a plain local scope could not do.
    std::optional<TransferScope> holding;

    // A recording port as the open link, as the supervision would leave it.
    std::shared_ptr<RecordingPort> attach() {
        // Sets the session's link directly, without a pass of the supervision, so the log of such
        // a test doesn't begin with "connected". The caller shares the port with the session and
        // can still read what was written to it after the session has closed the link.
        auto port = std::make_shared<RecordingPort>();
        session.serial = port;
        session.current_com = FAKE_DEVICE;
        return port;
    }
};

using Step = std::function<void(Rig&)>;
using Steps = std::vector<Step>;
// Something holds the link (a transfer, a DFU update, a release check),
// and lets go of it.
const Step hold = [](Rig& r) { r.holding.emplace(r.session); };
// "released" is logged between letting go and running the event loop. A report that was put off
// must therefore appear after it; one emitted from inside the release itself would come before it
// and fail the row.
const Step release = [](Rig& r) {
    r.holding.reset();
    r.said.log << "released";
    turn();
};
const Step close_link = [](Rig& r) {
    r.session.close_serial();
    turn();
};

// How the simulated gauge takes a transfer.
using Gauge = std::function<void(GaugeSimulator&, FakePorts&, XmodemReceiver&)>;

} // namespace

// The macro specialises a Qt template, so it has to stand at global scope, outside the unnamed
// namespace that holds the types. It makes them usable as columns of the data tables.
Q_DECLARE_METATYPE(Opens)
Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(Steps)
Q_DECLARE_METATYPE(Gauge)

class TestGaugeSession : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls a slot ending in _data first to fill the table, then runs the slot of the same
    // name once for each row. The tests build their session inside the slot, so no row sees the
    // state another one left.
    void link_states_data();
    void link_states();
    void read_request_and_answer_on_a_pty();
    void no_read_request_for_a_link_gone_within_200_ms();
    void confirmations_data();
    void confirmations();
    void confirmed_format_reads_again_data();
    void confirmed_format_reads_again();
    void confirmations_wait_5_s_and_a_format_120_s();
    void release_check_put_off_data();
    void release_check_put_off();
    void refused_while_busy_data();
    void refused_while_busy();
    void transfers_data();
    void transfers();
    void upload_command_not_written();
    void poll_runs_only_while_a_link_is_open();
    void lines_held_during_a_transfer_handed_on_by_the_poll();
};

// Each row is a list of steps and what must have been said after the last of them. Time plays no
// part: `step` calls one pass of the supervision directly, and listing or unlisting a gauge only
// takes effect at the next pass.
void TestGaugeSession::link_states_data() {
    QTest::addColumn<Opens>("opens");
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QStringList>("said");
    QTest::addColumn<bool>("open");
    QTest::addColumn<QStringList>("console"); // lines that must have been written
    const Step list = [](Rig& r) { r.ports.add(gauge_port(FAKE_DEVICE)); };
    const Step unlist = [](Rig& r) { r.ports.remove(FAKE_DEVICE); };
    const Step step = [](Rig& r) { r.session.usb_task(); };
    QTest::newRow("no gauge: searching") << Opens::yes << Steps{step} << QStringList{} << false
                                         << QStringList{QStringLiteral("Procurando Zorvex...")};
    QTest::newRow("gauge listed: open")
        << Opens::yes << Steps{list, step} << QStringList{"connected"} << true
        << QStringList{QStringLiteral("Encontrado em /dev/fake0, abrindo serial..."),
                       QStringLiteral("Serial aberta com sucesso")};
    QTest::newRow("still listed: stays open") << Opens::yes << Steps{list, step, step, step}
                                              << QStringList{"connected"} << true << QStringList{};
    // Closing a link says "format wait over" before "disconnected" even when no format was
    // awaited, so whoever shows that wait can end it on each close without asking first.
    QTest::newRow("unlisted: closed")
        << Opens::yes << Steps{list, step, unlist, step}
        << QStringList{"connected", "format wait over", "disconnected"} << false
        << QStringList{QStringLiteral("Zorvex desconectado!")};
    // Two passes mean two failed attempts, and neither emits a signal: a busy port is only
    // reported on the console, and the search goes on.
    QTest::newRow("port busy: searching on")
        << Opens::busy << Steps{list, step, step} << QStringList{} << false
        << QStringList{QStringLiteral("Erro ao abrir serial: Device or resource busy")};
    // Three passes are refused, yet the signal and the hint each come once. The repeated attempts
    // must not repeat the advice to the user.
    QTest::newRow("access refused: the hint once")
        << Opens::denied << Steps{list, step, step, step} << QStringList{"access denied /dev/fake0"}
        << false
        << QStringList{QStringLiteral("Erro ao abrir serial: Permission denied"),
                       device_access_hint()};
}

void TestGaugeSession::link_states() {
    QFETCH(Opens, opens);
    QFETCH(Steps, steps);
    QFETCH(QStringList, said);
    QFETCH(bool, open);
    QFETCH(QStringList, console);
    Rig rig;
    // Set after the Rig is built and still in time, because the port factory reads it only when a
    // pass of the supervision opens a port.
    rig.opens = opens;
    ConsoleCapture capture;
    for (const Step& s : steps)
        s(rig);
    QCOMPARE(rig.said.log, said);
    QCOMPARE(rig.session.link_open(), open);
    // The device name is set exactly while the link is open. A failed open or a close that left it
    // behind would fail here, even with the signals right.
    QCOMPARE(rig.session.current_com.has_value(), open);
    for (const QString& line : console)
        QVERIFY2(capture.contains(line), qPrintable(line));
    // The loop above only checks that lines are present; this counts the hint exactly, so that it
    // is missing from the rows without a refusal and isn't repeated in the one with it.
    QCOMPARE(capture.lines().count(device_access_hint()), opens == Opens::denied ? 1 : 0);
}

// The real port on the simulator: the Read request 200 ms after the open,
// the gauge's answer handed on as a line, and the unplug noticed.
void TestGaugeSession::read_request_and_answer_on_a_pty() {
    FakePorts ports;
    GaugeSimulator sim(&ports);
    GaugeSession session(ports.lister(), make_system_port, [] { return false; });
    Said said(session);
    ConsoleCapture console;
    session.start();
    // Waiting for the answer covers the whole path: the supervision finds and opens the port, the
    // delayed Read request goes out, and the poll reads the reply. The count of one request below
    // shows that it wasn't sent again meanwhile.
    QVERIFY(GaugeSimulator::wait_until([&] { return !said.lines.isEmpty(); }, 5000));
    QCOMPARE(said.log, QStringList{"connected"});
    QCOMPARE(session.current_com, std::optional<QString>(sim.device()));
    QCOMPARE(sim.read_requests(), 1);
    // The session hands a line on without its line ending, hence the trimmed comparison.
    QCOMPARE(said.lines.first().toUtf8(), GaugeSimulator::default_read_answer().trimmed());
    QVERIFY(console.contains(QStringLiteral("RX: ") + said.lines.first()));

    sim.unplug();
    QVERIFY(GaugeSimulator::wait_until([&] { return !session.serial; }, 5000));
    QCOMPARE(said.log, (QStringList{"connected", "format wait over", "disconnected"}));
    session.end();
    QVERIFY(!session.timer->isActive() && !session.serial_timer->isActive());
}

void TestGaugeSession::no_read_request_for_a_link_gone_within_200_ms() {
    FakePorts ports;
    GaugeSimulator sim(&ports);
    GaugeSession session(ports.lister(), make_system_port, [] { return false; });
    session.usb_task();
    QVERIFY(session.link_open());
    session.close_serial();
    // Twice the 200 ms delay, so a request still scheduled for the closed link would have reached
    // the simulator by now.
    QTest::qWait(400);
    QCOMPARE(sim.read_requests(), 0);
}

// A confirmation carries no command: take_confirmation() has no argument, so the session matches
// it to what it awaits by order. These rows fix that matching, including for late, repeated and
// surplus confirmations, and when a missing one is told.
void TestGaugeSession::confirmations_data() {
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QStringList>("said");
    QTest::addColumn<int>("ignored"); // confirmations that nothing awaited
    const Step save = [](Rig& r) { r.session.send_parameters(QStringLiteral("{\"Save\"}\n")); };
    const Step reset = [](Rig& r) { r.session.reset_pids(); };
    const Step format = [](Rig& r) { r.session.format_memory(); };
    const Step confirm = [](Rig& r) { r.session.take_confirmation(); };
    // Longer than the 50 ms waits that confirmations() sets, so every command written before this
    // step is overdue after it.
    const Step overdue = [](Rig&) { wait_past(60); };
    const Step dialog = [](Rig& r) { r.dialog = true; };
    QTest::newRow("Save confirmed") << Steps{save, confirm} << QStringList{"confirmed Save"} << 0;
    // Telling a command unconfirmed doesn't forget it: while no other command follows, a late
    // confirmation still counts as its own and isn't ignored.
    QTest::newRow("Save overdue, confirmed late")
        << Steps{save, overdue, confirm} << QStringList{"unconfirmed Save", "confirmed Save"} << 0;
    QTest::newRow("oldest first") << Steps{reset, save, confirm, confirm}
                                  << QStringList{"confirmed PidReset", "confirmed Save"} << 0;
    // The second Save joins the wait of the first, so the first confirmation settles both and the
    // second finds nothing awaited, which gives the one ignored line.
    QTest::newRow("two Saves, one wait")
        << Steps{save, save, confirm, confirm} << QStringList{"confirmed Save"} << 1;
    // The busy dialog closed with Escape, a second Save: the confirmation of
    // the first is the Save's, and the format's ends the format's wait.
    QTest::newRow("a Save repeated around a format")
        << Steps{save, format, save, confirm, confirm, confirm}
        << QStringList{"format wait over", "confirmed Save", "format wait over", "confirmed Format"}
        << 1;
    QTest::newRow("nothing awaited") << Steps{confirm} << QStringList{} << 1;
    // Save is told overdue, then the PID reset takes its place. The first confirmation therefore
    // goes to PidReset and the second is ignored. Were Save still awaited, the first would be
    // credited to it.
    QTest::newRow("an overdue command given up by the next")
        << Steps{save, overdue, reset, confirm, confirm}
        << QStringList{"unconfirmed Save", "confirmed PidReset"} << 1;
    // The first "format wait over" comes with the start of the format, the second with its
    // time-out. The wait ends before the report, so nothing that shows the wait is still up when
    // the warning appears.
    QTest::newRow("format overdue ends its wait")
        << Steps{format, overdue}
        << QStringList{"format wait over", "format wait over", "unconfirmed Format"} << 0;
    QTest::newRow("format confirmed ends its wait")
        << Steps{format, confirm}
        << QStringList{"format wait over", "format wait over", "confirmed Format"} << 0;
    // Both commands are given up in a single report, in the order they were sent and after
    // "disconnected".
    QTest::newRow("link closed first") << Steps{save, reset, close_link}
                                       << QStringList{"format wait over", "disconnected",
                                                      "unconfirmed Save, PidReset (link closed)"}
                                       << 0;
    // The time-out passes while the link is held, but nothing is said until "released": a warning
    // in the middle of a transfer would get in its way.
    QTest::newRow("a warning waits for the transfer")
        << Steps{hold, save, overdue, release} << QStringList{"released", "unconfirmed Save"} << 0;
    QTest::newRow("a warning doesn't wait for a dialog")
        << Steps{dialog, save, overdue} << QStringList{"unconfirmed Save"} << 0;
}

void TestGaugeSession::confirmations() {
    QFETCH(Steps, steps);
    QFETCH(QStringList, said);
    QFETCH(int, ignored);
    Rig rig;
    // Must stay below the 60 ms of the `overdue` step, and long enough for the steps that confirm
    // at once to run before it.
    rig.session.confirmation_timeouts = {50, 50};
    rig.attach();
    ConsoleCapture console;
    for (const Step& s : steps)
        s(rig);
    QCOMPARE(rig.said.log, said);
    QCOMPARE(console.lines().count(QStringLiteral(
                 "Confirmação do aparelho ignorada: nenhum comando aguardava resposta.")),
             ignored);
    // Holds for each row: a format that was started has been either confirmed or told overdue by
    // the last step.
    QVERIFY(!rig.session.is_formatting);
}

void TestGaugeSession::confirmed_format_reads_again_data() {
    QTest::addColumn<bool>("format");       // else a parameter Save
    QTest::addColumn<QString>("meanwhile"); // while the report is shown: "", "closed", "replugged"
    QTest::addColumn<bool>("read");         // a Read request follows on the link that confirmed
    QTest::newRow("format") << true << "" << true;
    QTest::newRow("Save") << false << "" << false;
    QTest::newRow("format, the link closed meanwhile") << true << "closed" << false;
    QTest::newRow("format, another link meanwhile") << true << "replugged" << false;
}

// Once the window has told a confirmed format, the erased gauge is read
// again; only on the link that confirmed it.
void TestGaugeSession::confirmed_format_reads_again() {
    QFETCH(bool, format);
    QFETCH(QString, meanwhile);
    QFETCH(bool, read);
    Rig rig;
    const std::shared_ptr<RecordingPort> port = rig.attach();
    std::shared_ptr<RecordingPort> other;
    QByteArray written_when_told;
    // Plays the window's handler, which may take long enough for the gauge to be pulled or plugged
    // in again. It notes what had been written when the report came, then changes the link from
    // inside the signal, before the session can go on to read the gauge.
    connect(&rig.session, &GaugeSession::confirmed, this, [&] {
        written_when_told = port->written;
        if (!meanwhile.isEmpty())
            rig.session.close_serial();
        if (meanwhile == QStringLiteral("replugged"))
            other = rig.attach();
    });
    if (format)
        rig.session.format_memory();
    else
        rig.session.send_parameters(QStringLiteral("{\"Save\"}\n"));
    // Drops the bytes of the command itself, so that whatever the port holds later was written
    // because of the confirmation.
    port->written.clear();
    rig.session.take_confirmation();
    QCOMPARE(written_when_told, QByteArray());
    // The first port must hold the Read request and nothing else, or nothing at all if it was
    // closed during the report. A link attached meanwhile stays untouched too, since its gauge
    // isn't the one that confirmed the format.
    QCOMPARE(port->written, read ? build_read_parameters().toUtf8() : QByteArray());
    if (other)
        QCOMPARE(other->written, QByteArray());
}

// What a session waits for before it tells a command unconfirmed, unless a
// test shortens it: 5 s for a Save or a PID reset, two minutes for a format.
void TestGaugeSession::confirmations_wait_5_s_and_a_format_120_s() {
    Rig rig;
    QCOMPARE(rig.session.confirmation_timeouts.save_ms, 5000);
    QCOMPARE(rig.session.confirmation_timeouts.format_ms, 120000);
    // Nothing is told early: written with those waits, no command is
    // overdue after the few moments the shortened rows wait.
    rig.attach();
    rig.session.send_parameters(QStringLiteral("{\"Save\"}\n"));
    rig.session.format_memory();
    // More than three times the wait of the shortened rows. The single "format wait over" expected
    // next belongs to the start of the format; a second one would mean that it had timed out.
    wait_past(200);
    QCOMPARE(rig.said.log, QStringList{"format wait over"});
    QVERIFY(rig.session.is_formatting);
}

void TestGaugeSession::release_check_put_off_data() {
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QStringList>("said");
    const Step due = [](Rig& r) {
        // A true result means that the session keeps the check and announces it later with
        // release_check_due; false means that the caller runs it now and hears no more about it.
        r.said.log << (r.session.put_off_release_check() ? "put off" : "runs now");
    };
    const Step dialog_opens = [](Rig& r) { r.dialog = true; };
    const Step dialog_closes = [](Rig& r) {
        r.dialog = false;
        r.said.log << "dialog closed";
    };
    // Nothing tells the session that a dialog has closed, so it has to find out by its own
    // retries; this waits up to 2 s for one. A failed QVERIFY leaves only this lambda, and the
    // test goes on to compare the log.
    const Step checked = [](Rig& r) {
        QVERIFY(GaugeSimulator::wait_until(
            [&] { return r.said.log.contains(QStringLiteral("release check")); }, 2000));
    };
    // A check put off comes due once: nothing more within its retries.
    const Step later = [](Rig&) { QTest::qWait(600); };
    const Step end = [](Rig& r) { r.session.end(); };
    QTest::newRow("nothing holds it") << Steps{due, later} << QStringList{"runs now"};
    // Two checks asked for during one hold come due as a single one, and the `later` step shows
    // that no second follows.
    QTest::newRow("a transfer: once after it")
        << Steps{hold, due, due, release, later}
        << QStringList{"put off", "put off", "released", "release check"};
    QTest::newRow("a modal dialog: once after it")
        << Steps{dialog_opens, due, due, dialog_closes, checked, later}
        << QStringList{"put off", "put off", "dialog closed", "release check"};
    QTest::newRow("the link gone meanwhile: dropped")
        << Steps{hold, due, close_link, release, later}
        << QStringList{"put off", "format wait over", "disconnected", "released"};
    // An ended session still answers "put off", so the caller starts nothing, but it keeps no
    // check pending and announces none.
    QTest::newRow("after the end: never")
        << Steps{end, due, later} << QStringList{"format wait over", "disconnected", "put off"};
}

void TestGaugeSession::release_check_put_off() {
    QFETCH(Steps, steps);
    QFETCH(QStringList, said);
    Rig rig;
    rig.attach();
    for (const Step& s : steps)
        s(rig);
    QCOMPARE(rig.said.log, said);
    QVERIFY(!rig.session.release_check_pending());
}

void TestGaugeSession::refused_while_busy_data() {
    QTest::addColumn<bool>("busy");
    QTest::addColumn<GaugeSession::Refusal>("why");
    QTest::addColumn<QString>("line"); // empty: not refused
    // With the link free the kind of refusal has no effect: the call returns false and leaves both
    // the console and the log empty.
    QTest::newRow("free") << false << GaugeSession::Refusal::LinkBusy << QString();
    QTest::newRow("busy: would write into the transfer")
        << true << GaugeSession::Refusal::LinkBusy
        << QStringLiteral("Ação não iniciada: outra transferência em andamento.");
    QTest::newRow("busy: a dialog would hold the transfer")
        << true << GaugeSession::Refusal::WouldHoldLink
        << QStringLiteral("Ação indisponível durante a transferência.");
}

void TestGaugeSession::refused_while_busy() {
    QFETCH(bool, busy);
    QFETCH(GaugeSession::Refusal, why);
    QFETCH(QString, line);
    Rig rig;
    if (busy)
        rig.holding.emplace(rig.session);
    ConsoleCapture console;
    // The action's name is the beginning of the console line and the argument of the signal. The
    // kind of refusal changes only the rest of the line.
    QCOMPARE(rig.session.refuse_while_busy("Ação", why), busy);
    QCOMPARE(console.lines(), line.isEmpty() ? QStringList{} : QStringList{line});
    QCOMPARE(rig.said.log, busy ? QStringList{"refused Ação"} : QStringList{});
}

void TestGaugeSession::transfers_data() {
    QTest::addColumn<GaugeSession::Upload>("what");
    QTest::addColumn<Gauge>("gauge"); // how the gauge takes it
    QTest::addColumn<Step>("during"); // at the first report with blocks still to go, if given
    QTest::addColumn<QStringList>("said");
    QTest::addColumn<bool>("through"); // the receiver has the whole image
    QTest::addColumn<QString>("line"); // a console line that must have been written
    const Gauge as_ever = [](GaugeSimulator&, FakePorts&, XmodemReceiver&) {};
    const Gauge never_ready = [](GaugeSimulator&, FakePorts&, XmodemReceiver& rx) {
        rx.set_send_ready(false);
    };
    // Differs from `never_ready` only in that the port is no longer listed. That alone turns the
    // end from Failed, with an error text, into Unplugged without one.
    const Gauge unplugged = [](GaugeSimulator& sim, FakePorts& ports, XmodemReceiver& rx) {
        rx.set_send_ready(false);
        ports.remove(sim.device());
    };
    const QStringList sent{"started Logo", "finished Sent"};
    QTest::newRow("logo") << GaugeSession::Upload::Logo << as_ever << Step{} << sent << true
                          << QString();
    QTest::newRow("firmware") << GaugeSession::Upload::Firmware << as_ever << Step{}
                              << QStringList{"started Firmware", "finished Sent"} << true
                              << QString();
    QTest::newRow("no ready byte")
        << GaugeSession::Upload::Logo << never_ready << Step{}
        << QStringList{"started Logo", "finished Failed: NAK inicial não recebido"} << false
        << QString();
    QTest::newRow("unplugged before it was ready")
        << GaugeSession::Upload::Logo << unplugged << Step{}
        << QStringList{"started Logo", "finished Unplugged"} << false << QString();
    // The second upload is called from inside a progress report of the first, while the first is
    // still on the stack. It must be turned away without touching the link, and the first then
    // ends as Sent with its image whole.
    QTest::newRow("a second upload inside the first")
        << GaugeSession::Upload::Logo << as_ever << Step([](Rig& r) {
               r.session.upload(GaugeSession::Upload::Firmware, QByteArray(64, 'x'));
           })
        << QStringList{"started Logo", "refused Atualização de firmware", "finished Sent"} << true
        << QStringLiteral("Atualização de firmware não iniciada: outra transferência em "
                          "andamento.");
    // stop() returns false while a transfer runs, which tells the caller to wait. The transfer
    // ends as Stopped, and only then does "may close" give leave.
    QTest::newRow("stopped for the close")
        << GaugeSession::Upload::Logo << as_ever << Step([](Rig& r) { QVERIFY(!r.session.stop()); })
        << QStringList{"started Logo", "finished Stopped", "may close"} << false << QString();
}

void TestGaugeSession::transfers() {
    QFETCH(GaugeSession::Upload, what);
    QFETCH(Gauge, gauge);
    QFETCH(Step, during);
    QFETCH(QStringList, said);
    QFETCH(bool, through);
    QFETCH(QString, line);
    const bool logo = what == GaugeSession::Upload::Logo;
    QByteArray image(320, '\0');
    // The bytes run 3, 10, 17 and so on, wrapping from 255 at index 36 to 6 at index 37, and
    // repeat only after 256. A piece lost, doubled or shifted by less than that shows up when the
    // received image is compared.
    for (qsizetype i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>(i * 7 + 3);

    Rig rig;
    GaugeSimulator sim(&rig.ports);
    auto rx = std::make_shared<XmodemReceiver>();
    // The logo goes out as operation 4 at offset 0x20000, the firmware as operation 1 at offset 0.
    // A change to either on the sending side has to be made here as well.
    rx->set_expected_operation(logo ? 4 : 1);
    rx->set_expected_offset(logo ? 0x20000 : 0);
    rx->set_expected_length(image.size());
    sim.set_transfer_receiver(rx);
    // The system port on the simulator's pty, opened by the supervision.
    GaugeSession& session = rig.session;
    auto port = std::shared_ptr<SerialPort>(make_system_port());
    port->open(sim.device(), 115200, 0.1);
    session.serial = port;
    session.current_com = sim.device();
    // Applied once the port is open, so that the gauge of the unplugged row disappears from under
    // a working link instead of never being found.
    gauge(sim, rig.ports, *rx);
    bool during_done = false;
    if (during)
        connect(&session, &GaugeSession::transfer_progress, &session,
                [&](qint64 sent, qint64 total) {
                    // Skips the last report, where sent equals total and there is nothing left to
                    // interrupt. The flag is set before the action runs, so that a report arriving
                    // during it can't start it again.
                    if (sent < total && !during_done) {
                        during_done = true;
                        during(rig);
                    }
                });

    ConsoleCapture console;
    session.upload(what, image);
    // upload() returns only when the transfer is over, however it ended, and by then it has given
    // the link back. A hold left behind would refuse every later action.
    QCOMPARE(session.busy_depth(), 0);
    QVERIFY(!session.transfer_running());
    turn();
    QCOMPARE(rig.said.log, said);
    if (through) {
        QVERIFY(rx->wait_finished(5000));
        QCOMPARE(rx->image(), image);
        QCOMPARE(rx->errors(), QStringList{});
        // The first block and the last are reported whatever the pace.
        QVERIFY(rig.said.progress >= 2);
        QCOMPARE(rig.said.last_progress, std::pair(qint64(image.size()), qint64(image.size())));
    } else {
        // Leaves time for bytes still on their way to reach the receiver, so that an image
        // completed late would be caught.
        QTest::qWait(100);
        QVERIFY(!rx->finished());
    }
    if (!line.isEmpty())
        QVERIFY2(console.contains(line), qPrintable(console.lines().join('\n')));
    // One announcing command went to the gauge, whatever was refused.
    const QByteArray logo_line = QByteArray(CMD_WRITE_OWNERLOGO).chopped(1);
    const QByteArray flash_line = QByteArray(CMD_WRITE_INTERNAL_FLASH).chopped(1);
    QCOMPARE(sim.count_lines(logo_line), logo ? 1 : 0);
    QCOMPARE(sim.count_lines(flash_line), logo ? 0 : 1);
}

void TestGaugeSession::upload_command_not_written() {
    Rig rig;
    const std::shared_ptr<RecordingPort> port = rig.attach();
    port->fail_write = true;
    ConsoleCapture console;
    rig.session.upload(GaugeSession::Upload::Logo, QByteArray(64, 'x'));
    // The complete console and an empty log: a command that couldn't be written starts no
    // transfer, so there is neither a "started" nor a "finished", and the hold on the link is
    // given back on this path too.
    QCOMPARE(console.lines(),
             QStringList{QStringLiteral("Erro ao enviar WRITE_OWNERLOGO: escrita recusada")});
    QCOMPARE(rig.said.log, QStringList{});
    QCOMPARE(rig.session.busy_depth(), 0);
}

namespace {

// The session's timers that run now, by name.
QStringList running_timers(GaugeSession& session) {
    QStringList running;
    // Finds the timers that are children of the session. One that is neither of the two known
    // appears as "other" and fails the comparison, and sorting makes the result independent of the
    // order of creation.
    for (const QTimer* t : session.findChildren<QTimer*>())
        if (t->isActive())
            running << (t == session.timer          ? QStringLiteral("supervision")
                        : t == session.serial_timer ? QStringLiteral("poll")
                                                    : QStringLiteral("other"));
    running.sort();
    return running;
}

} // namespace

void TestGaugeSession::poll_runs_only_while_a_link_is_open() {
    // Without a gauge the search is the only timer; the poll runs from each
    // opening of a link to its close, and reads what the gauge sends
    // without anyone calling it.
    FakePorts ports;
    GaugeSimulator sim(&ports);
    sim.set_answer_reads(false);
    // The simulator lists itself when it is built; taking it off the list gives a session that
    // starts with no gauge to find.
    ports.remove(sim.device());
    GaugeSession session(ports.lister(), make_system_port, [] { return false; });
    Said said(session);
    session.start();
    QCOMPARE(running_timers(session), QStringList{"supervision"});
    session.usb_task();
    QVERIFY(!session.serial);
    QCOMPARE(running_timers(session), QStringList{"supervision"});

    // Opens the link with one pass of the supervision, then relies on the poll alone to bring the
    // line in. The received lines pile up over the whole test, so each call needs a text of its
    // own, hence the rising "n"; a repeated one would be found at once without being read.
    const auto open_and_hear = [&](const QByteArray& line) {
        session.usb_task();
        QVERIFY(session.link_open());
        QCOMPARE(running_timers(session), (QStringList{"poll", "supervision"}));
        QCOMPARE(session.serial_timer->interval(), 50);
        sim.send(line + '\n');
        QVERIFY(GaugeSimulator::wait_until(
            [&] { return said.lines.contains(QString::fromUtf8(line)); }, 5000));
    };
    ports.add(gauge_port(sim.device()));
    open_and_hear(R"({"Type": "Other", "n": 1})");

    // Unplugged: the poll's read error closes the link.
    sim.unplug();
    QVERIFY(GaugeSimulator::wait_until([&] { return !session.serial; }, 5000));
    QCOMPARE(running_timers(session), QStringList{"supervision"});
    // Plugged in again, under another name.
    sim.replug();
    open_and_hear(R"({"Type": "Other", "n": 2})");
    // No longer listed: the supervision closes it.
    ports.remove(sim.device());
    session.usb_task();
    QVERIFY(!session.serial);
    QCOMPARE(running_timers(session), QStringList{"supervision"});
    ports.add(gauge_port(sim.device()));
    open_and_hear(R"({"Type": "Other", "n": 3})");
    // Closed by the session itself.
    session.close_serial();
    QCOMPARE(running_timers(session), QStringList{"supervision"});
    // The gauge is still listed after the session closed the link itself, so the next pass simply
    // opens it again.
    open_and_hear(R"({"Type": "Other", "n": 4})");
    QCOMPARE(said.log.count("connected"), 4);

    session.end();
    QCOMPARE(running_timers(session), QStringList{});
    // An ended session opens nothing and polls nothing.
    session.usb_task();
    QCOMPARE(running_timers(session), QStringList{});
}

void TestGaugeSession::lines_held_during_a_transfer_handed_on_by_the_poll() {
    // A message the gauge sends between two packets is set aside by the
    // sender; the poll's next tick after the transfer hands it on.
    FakePorts ports;
    GaugeSimulator sim(&ports);
    sim.set_answer_reads(false);
    auto rx = std::make_shared<XmodemReceiver>();
    rx->set_expected_operation(4);
    rx->set_expected_length(320);
    const QByteArray message = R"({"Type": "Other", "during": "transfer"})";
    // The line is sent after the first block, while the sender is reading the receiver's replies
    // on the same link. It must neither be taken for a reply nor get lost.
    rx->set_line_after_block(1, message + '\n');
    sim.set_transfer_receiver(rx);
    GaugeSession session(ports.lister(), make_system_port, [] { return false; });
    Said said(session);
    session.start();
    session.usb_task();
    QVERIFY(session.link_open());
    // Past the Read request, which the gauge leaves unanswered.
    QVERIFY(GaugeSimulator::wait_until([&] { return sim.read_requests() == 1; }, 2000));

    session.upload(GaugeSession::Upload::Logo, QByteArray(320, 'x'));
    QVERIFY(rx->wait_finished(5000));
    QCOMPARE(said.log, (QStringList{"connected", "started Logo", "finished Sent"}));
    // The message has already arrived, but the poll hasn't ticked since the upload returned.
    // Nothing may be handed on during the transfer itself; the poll, still active, does it once
    // the event loop runs again below.
    QVERIFY(said.lines.isEmpty());
    QVERIFY(session.serial_timer->isActive());
    QVERIFY(GaugeSimulator::wait_until([&] { return !said.lines.isEmpty(); }, 2000));
    QCOMPARE(said.lines, QStringList{QString::fromUtf8(message)});
    session.end();
}

// Runs the tests with a QCoreApplication, which gives the timers an event loop without needing a
// display. The moc output is included after it because the test class, with its Q_OBJECT, is
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestGaugeSession)
#include "test_gauge_session.moc"
