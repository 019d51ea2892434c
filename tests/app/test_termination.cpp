// Both programs ended by SIGTERM, SIGINT and SIGHUP while idle, while linked
// to the gauge, with a message box or a modal dialog open and during a logo
// upload: each ends within moments, by that signal, with nothing asked and no
// lock file left for the port it held, so that another user's start then
// opens the port.
//
// The configurator runs unmodified on the simulated USB port
// (tools/simulated-usb-port.sh: root, its own /run/lock) with the gauge
// simulator on the port's device end; the demonstration on its own simulated gauge, with its
// lock files in the system's /run/lock. Both show their windows on a private
// Xvfb display, where xdotool starts the upload as a user would (Memória →
// Alterar foto, a picture, Confirmar). The second start runs as the user
// nobody on the offscreen platform.
#include "simulator/gauge_simulator.h"
#include "simulator/xmodem_receiver.h"
#include "support/child_process.h"
#include "support/logo_files.h"
#include "support/simulated_usb_port.h"
#include "support/test_files.h"
#include "support/unprivileged_run.h"
#include "support/virtual_display.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <memory>
#include <optional>

#include <unistd.h>

namespace {

enum class Program { configurator, demonstration };
// idle: no gauge linked; linked: the gauge's answer shown; box: the About box
// open (a message box's event loop); dialog: the crop dialog open (a modal
// dialog's); upload: the logo transfer running.
enum class State { idle, linked, box, dialog, upload };

const QString CONFIGURATOR = QStringLiteral(ZORVEX_CONNECT_EXECUTABLE);
const QString DEMONSTRATION = QStringLiteral(DEMO_EXECUTABLE);

// Generous on a loaded machine; an ending takes a fraction of a second.
constexpr int ENDING_TIMEOUT_MS = 10000;
constexpr int STATE_TIMEOUT_MS = 30000;

const char* const LOCK_DIRECTORIES[] = {"/run/lock", "/var/lock"};

QString lock_name(const QString& device) {
    return QStringLiteral("LCK..") +
           QString(device).remove(QStringLiteral("/dev/")).replace(u'/', u'_');
}

// The port the program opened ("Encontrado em /dev/pts/3, ...").
QString opened_port(const QString& console) {
    static const QRegularExpression found(QStringLiteral("Encontrado em (\\S+), abrindo serial"));
    return found.match(console).captured(1);
}

// A program of the test's on `display`, or on the offscreen platform.
QProcessEnvironment environment_on(const QString& display) {
    return program_environment(QDir::tempPath(), display, QStringLiteral("offscreen"));
}

} // namespace

class TestTermination : public QObject {
    Q_OBJECT

    std::unique_ptr<VirtualDisplay> display_;
    QString setpriv_;
    QTemporaryDir files_;
    QString picture_;

    // Memória → Alterar foto and the picture, as a user picks it in the window
    // at the display's top left corner (no window manager): the crop dialog,
    // or 0 when it didn't show.
    qulonglong open_crop_dialog() const {
        // The menu bar's "Memória", then the first of its three entries,
        // once the menu shows. Should the dialog still not come, from a
        // closed menu the two are tried again.
        qulonglong files = 0;
        for (int attempt = 0; attempt < 3 && files == 0; ++attempt) {
            if (attempt > 0)
                display_->xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
            if (!display_->click_menu_entry(display_->open_menu(145, 8), 0, 3))
                continue;
            files = display_->wait_window(QStringLiteral("^Selecionar imagem$"), 10000);
        }
        // Typed keys go where the focus is: into the dialog once it has it.
        if (files == 0 || !display_->wait_focus(files))
            return 0;
        if (!display_->xdotool({QStringLiteral("type"), QStringLiteral("--delay"),
                                QStringLiteral("20"), picture_}) ||
            !display_->xdotool({QStringLiteral("key"), QStringLiteral("Return")}))
            return 0;
        return display_->wait_window(QStringLiteral("^Recorte circular$"));
    }
    // The picture confirmed in the crop dialog: true once the upload's
    // progress dialog shows.
    bool start_upload() const {
        const qulonglong crop = open_crop_dialog();
        if (crop == 0)
            return false;
        const QRect frame = display_->geometry(crop);
        if (!display_->click(frame.center().x(), frame.bottom() - 20))
            return false;
        return display_->wait_window(QStringLiteral("^Enviando imagem$")) != 0;
    }

    // The program started anew as nobody on the offscreen platform: true once
    // it has opened the gauge's port.
    bool second_start_connects(QStringList command) const {
        command = command.mid(0, command.size() - 1) + as_nobody(setpriv_) +
                  command.mid(command.size() - 1);
        ChildRun run(command, environment_on(QString()));
        const bool opened =
            run.wait_for(QStringLiteral("Serial aberta com sucesso"), STATE_TIMEOUT_MS) >= 0;
        if (!opened)
            qWarning("%s", qPrintable(run.console()));
        run.send(SIGTERM);
        run.finished(ENDING_TIMEOUT_MS);
        return opened;
    }

private slots:
    void initTestCase() {
        if (const QString why = VirtualDisplay::missing(); !why.isEmpty())
            QSKIP(qPrintable(why));
        if (::geteuid() != 0)
            QSKIP("needs root: the first start holds the port as root, the second runs as nobody");
        setpriv_ = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv_.isEmpty())
            QSKIP("setpriv is missing (util-linux)");
        display_ = std::make_unique<VirtualDisplay>();
        QVERIFY2(!display_->name().isEmpty(), "Xvfb did not start");
        picture_ = files_.filePath(QStringLiteral("logo.png"));
        QVERIFY(write_all(picture_, png_of_zeros(320, 240, 8, 2)));
    }

    void cleanupTestCase() { display_.reset(); }

    void ends_by_the_signal_and_frees_the_port_data() {
        QTest::addColumn<Program>("program");
        QTest::addColumn<State>("state");
        QTest::addColumn<int>("number");
        const std::pair<Program, const char*> programs[] = {
            {Program::configurator, "configurator"}, {Program::demonstration, "demonstration"}};
        const std::pair<State, const char*> states[] = {{State::idle, "idle"},
                                                        {State::linked, "linked"},
                                                        {State::box, "box"},
                                                        {State::dialog, "dialog"},
                                                        {State::upload, "upload"}};
        const std::pair<int, const char*> signals_[] = {
            {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
        for (const auto& [program, program_name] : programs)
            for (const auto& [state, state_name] : states)
                for (const auto& [number, signal_name] : signals_)
                    QTest::addRow("%s %s %s", program_name, state_name, signal_name)
                        << program << state << number;
    }
    void ends_by_the_signal_and_frees_the_port() {
        QFETCH(Program, program);
        QFETCH(State, state);
        QFETCH(int, number);

        // The configurator's port and gauge, or the demonstration's own.
        std::unique_ptr<SimulatedUsbPort> usb;
        std::unique_ptr<GaugeSimulator> gauge;
        std::shared_ptr<XmodemReceiver> receiver;
        const auto plug_gauge = [&] {
            gauge = std::make_unique<GaugeSimulator>(GaugeSimulator::AttachTo{usb->gauge_end()});
            receiver = std::make_shared<XmodemReceiver>();
            gauge->set_transfer_receiver(receiver);
        };
        QStringList command;
        if (program == Program::configurator) {
            if (const QString why = simulated_usb_port_missing(); !why.isEmpty())
                QSKIP(qPrintable(why));
            usb = std::make_unique<SimulatedUsbPort>();
            QVERIFY2(usb->ready(), "the simulated USB port did not come up");
            if (state == State::idle)
                QVERIFY(usb->tool({QStringLiteral("unplug")}));
            else
                plug_gauge();
            command = usb->enter() << CONFIGURATOR;
        } else {
            command = {DEMONSTRATION};
        }

        ChildRun run(command, environment_on(display_->name()));
        const QString title = program == Program::configurator
                                  ? QStringLiteral("^Zorvex Connect")
                                  : QStringLiteral("^Zorvex Connect \\(demonstra");
        QVERIFY2(display_->wait_window(title) != 0, qPrintable(run.console()));
        if (state == State::idle && program == Program::configurator)
            QVERIFY2(run.wait_for(QStringLiteral("Procurando Zorvex..."), STATE_TIMEOUT_MS) >= 0,
                     qPrintable(run.console()));
        if (state != State::idle)
            // The answer fills the form: the document has changes a close
            // would ask about.
            QVERIFY2(run.wait_for(QStringLiteral("RX: {\"Type\""), STATE_TIMEOUT_MS) >= 0,
                     qPrintable(run.console()));
        if (state == State::box) {
            // The menu bar's "Ajuda", then the second of its two entries.
            QVERIFY(display_->click_menu_entry(display_->open_menu(87, 8), 1, 2));
            QVERIFY2(display_->wait_window(QStringLiteral("^Sobre$")) != 0,
                     qPrintable(run.console()));
        }
        if (state == State::dialog)
            QVERIFY2(open_crop_dialog() != 0, qPrintable(run.console()));
        if (state == State::upload)
            QVERIFY2(start_upload(), qPrintable(run.console()));

        QElapsedTimer ending;
        ending.start();
        run.send(number);
        const bool ended = run.finished(ENDING_TIMEOUT_MS);
        qInfo("ended %lld ms after the signal", static_cast<long long>(ending.elapsed()));
        const QString port = opened_port(run.console());
        // A lock file that an ending left behind goes, whatever this test
        // finds, so as not to lock the next user of this pty out.
        bool lock_left = false;
        if (program == Program::configurator) {
            // The port's lock file, as the namespace sees it.
            lock_left = usb->inside({QStringLiteral("sh"), QStringLiteral("-c"),
                                     QStringLiteral("test -e /run/lock/LCK..ttyACM0 || "
                                                    "test -e /var/lock/LCK..ttyACM0")})
                            .has_value();
        } else if (!port.isEmpty()) {
            for (const char* dir : LOCK_DIRECTORIES) {
                const QString file = QString::fromLatin1(dir) + u'/' + lock_name(port);
                if (read_all(file).split('\n').value(0).trimmed().toLongLong() == run.pid()) {
                    lock_left = true;
                    QFile::remove(file);
                }
            }
        }

        QVERIFY2(ended, qPrintable(run.console()));
        QCOMPARE(run.ended_by(), number);
        QVERIFY2(!lock_left, qPrintable(QStringLiteral("lock file left for ") + port));
        if (state == State::upload && program == Program::configurator) {
            // Cancelled: the gauge never saw the transfer's end.
            QVERIFY(receiver->started());
            QVERIFY(!receiver->finished());
        }

        if (program == Program::configurator) {
            // A new pty behind the same port name, and so the same lock file.
            QVERIFY(usb->tool({QStringLiteral("replug")}));
            plug_gauge();
        }
        QVERIFY(second_start_connects(command));
    }
};

QTEST_GUILESS_MAIN(TestTermination)
#include "test_termination.moc"
