// Block transfers through the window against a gauge that behaves like real
// hardware: ACKs that come late, stray bytes and message lines between the
// packets, a user who closes the window (and answers its question) or opens a
// dialog mid-upload, and a gauge that repeats its confirmation without end.
// Everything runs over a real pty with the gauge simulator.
#include "app/photo_crop_dialog.h"
#include "app/spinner_dialog.h"
#include "app/xmodem_progress_dialog.h"
#include "app/zorvex_connect.h"
#include "simulator/fake_ports.h"
#include "simulator/gauge_simulator.h"
#include "simulator/xmodem_receiver.h"
#include "support/console_capture.h"
#include "support/dialog_answerer.h"
#include "support/form_view.h"
#include "support/picture_pick.h"
#include "support/sanitizer.h"
#include "support/test_files.h"
#include "support/test_ports.h"
#include "support/window_fixtures.h"
#include "support/window_link.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

const QString SUCCESS_TEXT =
    QStringLiteral("Imagem enviada com sucesso.\nClique em OK para continuar.");
const QByteArray CONFIRMATION =
    QByteArrayLiteral("{\"Type\": \"Read\", \"SaveConfirmationMessage\": \"OK\"}");
const QString SAVED_TEXT = QStringLiteral("Parâmetros salvos com sucesso!");

// A firmware image of 1024 blocks: every byte tells its position.
QByteArray firmware_image() {
    QByteArray image(1024 * 32, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return image;
}

// Top-level windows on show.
int visible_windows() {
    int visible = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        visible += widget->isVisible() ? 1 : 0;
    return visible;
}

#ifdef ZORVEX_UNDER_ASAN
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

// The memory the process holds: its resident set, or 0 where /proc can't
// tell. Under AddressSanitizer, whose quarantine keeps freed blocks (256 MB
// of them) resident, the bytes still allocated on its heap.
qint64 held_bytes() {
#ifdef ZORVEX_UNDER_ASAN
    return static_cast<qint64>(__sanitizer_get_current_allocated_bytes());
#else
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
#endif
}

// Message boxes open right now.
int open_boxes() {
    int open = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(widget) && widget->isVisible())
            ++open;
    return open;
}

// The message boxes answered so far, as "title/text".
QStringList message_boxes(const DialogAnswerer& answerer) {
    QStringList boxes;
    for (const DialogAnswerer::Seen& seen : answerer.seen())
        if (seen.type == QLatin1String("QMessageBox"))
            boxes << seen.title + QLatin1Char('/') + seen.text;
    return boxes;
}

const QByteArray LOGO_LINE = QByteArrayLiteral("{\"Type\": \"WRITE_OWNERLOGO\"}");

// An action that a running transfer turns away: the menu entry or button (by
// object name) and the console line that says so.
struct RefusedAction {
    const char* row;
    const char* object;
    QString line;
};

const std::vector<RefusedAction>& refused_actions() {
    static const QString busy = QStringLiteral(" não iniciada: outra transferência em andamento.");
    static const QString unavailable = QStringLiteral(" indisponível durante a transferência.");
    // What would write to the link, then what would open a dialog.
    static const std::vector<RefusedAction> actions{
        {"Configurar Parâmetros", "pushButton_ConfigParameters",
         QStringLiteral("Gravação dos parâmetros") + busy},
        {"Resetar PIDs", "actionResetar_PIDs", QStringLiteral("Redefinição dos PIDs") + busy},
        {"Formatar memória", "actionFormatar_memoria",
         QStringLiteral("Formatação da memória") + busy},
        {"BOOT", "actionBOOT", QStringLiteral("Atualização DFU") + busy},
        {"Alterar foto", "actionAlterar_foto", QStringLiteral("Alteração do logo") + busy},
        {"Sobre", "actionSobre", QStringLiteral("Sobre") + unavailable},
        {"Abrir", "actionAbrir", QStringLiteral("Abrir") + unavailable},
        {"Salvar", "actionSalvar", QStringLiteral("Salvar") + unavailable},
        {"Salvar Como", "actionSalvar_Como", QStringLiteral("Salvar Como") + unavailable},
        {"PIDs", "pushButton_PIDs", QStringLiteral("PIDs") + unavailable},
    };
    return actions;
}

// A logo upload through a shown window linked to the simulator, during which
// the user hides the progress dialog from its title bar and takes each
// refused action in turn, each from the next progress report and hiding the
// dialog again after it; what each did is kept for the test's rows.
struct UploadWithRefusals {
    // What one action did while it ran.
    struct Seen {
        bool taken = false;             // during the upload, its progress dialog hidden
        QStringList console;            // the console lines it wrote
        QByteArray written;             // what it wrote to the link
        QStringList answered;           // the dialogs that opened modally meanwhile
        QStringList shown;              // windows on show after it, but the window and the progress
        bool progress_in_front = false; // the progress dialog on show again, the modal one
    };

    FakePorts ports;
    GaugeSimulator sim{&ports};
    std::shared_ptr<XmodemReceiver> rx = std::make_shared<XmodemReceiver>();
    std::shared_ptr<QByteArray> written = std::make_shared<QByteArray>();
    MainWindow w{ports.lister(), [copy = written] { return std::make_unique<CopyingPort>(copy); }};
    bool linked = false;
    QList<QByteArray> lines_before; // the lines the gauge had before the upload
    std::optional<QByteArray> framed;
    std::vector<Seen> seen = std::vector<Seen>(refused_actions().size());
    QStringList dialogs; // every dialog answered during the upload
    bool progress_hidden_at_the_end = false;
    QString about_after; // what Sobre opened once the upload was over

    void run(const QString& picture) {
        sim.set_transfer_receiver(rx);
        w.show();
        linked = connect_window(w, sim);
        if (!linked)
            return;
        lines_before = sim.lines();
        DialogAnswerer answerer;
        ConsoleCapture console;
        push_picture(answerer, picture, &framed);
        // Should a refused action open a file dialog after all, it is
        // cancelled (and counted).
        for (int k = 0; k < 4; ++k)
            answerer.push_file(QString());
        QPointer<QDialog> progress;
        std::function<void(std::size_t)> take;
        // The steps' timers end with this run, should the upload end first.
        QObject steps;
        take = [&](std::size_t k) {
            const RefusedAction& action = refused_actions()[k];
            Seen& s = seen[k];
            s.taken = progress && !progress->isVisible() && w.session().busy();
            const qsizetype lines = console.lines().size();
            const qsizetype bytes = written->size();
            const int answered = answerer.count();
            if (auto* button = w.findChild<QPushButton*>(QLatin1String(action.object)))
                button->click();
            else if (auto* entry = w.findChild<QAction*>(QLatin1String(action.object)))
                entry->trigger();
            s.console = console.lines().mid(lines);
            s.written = written->mid(bytes);
            for (int d = answered; d < answerer.count(); ++d)
                s.answered << answerer.seen()[d].type;
            for (QWidget* window : QApplication::topLevelWidgets())
                if (window->isVisible() && window != &w && window != progress.data())
                    s.shown << QString::fromLatin1(window->metaObject()->className());
            s.progress_in_front = progress && progress->isVisible() &&
                                  QApplication::activeModalWidget() == progress.data();
            // The user hides the dialog again and goes on from the next
            // progress report.
            if (progress)
                progress->close();
            if (k + 1 < seen.size())
                QTimer::singleShot(0, &steps, [&take, k] { take(k + 1); });
        };
        answerer.push_action(QStringLiteral("XmodemProgressDialog"), [&](QDialog* dialog) {
            // Closed from its title bar, the dialog only hides: the window
            // takes input again while the transfer goes on.
            progress = dialog;
            dialog->close();
            QTimer::singleShot(0, &steps, [&take] { take(0); });
        });
        FormView(w).actionAlterar_foto->trigger();
        rx->wait_finished(10000);
        for (const DialogAnswerer::Seen& d : answerer.seen())
            dialogs << (d.type == QLatin1String("QMessageBox") ? d.type + '/' + d.text : d.type);
        progress_hidden_at_the_end = progress && !progress->isVisible();
        answerer.clear();
        FormView(w).actionSobre->trigger();
        if (answerer.count() == 1)
            about_after = answerer.last().type + '/' + answerer.last().title;
    }
};

} // namespace

class TestTransferFaults : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;
    QString picture_path;

    // Queues the answers that pick and frame the picture of a logo upload.
    void pick_picture(DialogAnswerer& answerer, std::optional<QByteArray>& framed) {
        push_picture(answerer, picture_path, &framed);
    }

    // A shown window linked to the gauge simulator, whose transfers go to
    // `rx`.
    struct UploadRig {
        LinkedWindow linked;
        std::shared_ptr<XmodemReceiver> rx = std::make_shared<XmodemReceiver>();
        MainWindow& w = linked.w;

        bool link() {
            linked.sim.set_transfer_receiver(rx);
            w.show();
            return linked.link();
        }
    };

    // Flashes firmware_image(), or uploads the logo that pick_picture has
    // queued, through the window; returns once the transfer is over.
    // `image`: what goes to the gauge.
    static void run_upload(UploadRig& rig, bool flash, std::optional<QByteArray>& image) {
        if (flash) {
            image = firmware_image();
            rig.rx->set_expected_length(image->size());
            rig.w.session().firmware_bytes = image;
            rig.w.start_firmware_update();
        } else {
            FormView(rig.w).actionAlterar_foto->trigger();
        }
    }
    // The one upload during which every refused action is taken (see
    // refused_action_brings_the_progress_back), run for its first row.
    std::unique_ptr<UploadWithRefusals> refusals_;

private slots:
    void initTestCase();
    void gauge_timing_faults_transfer_completes_data();
    void gauge_timing_faults_transfer_completes();
    void window_closed_during_upload_cancels_and_ends();
    void close_question_during_upload_data();
    void close_question_during_upload();
    void refused_action_brings_the_progress_back_data();
    void refused_action_brings_the_progress_back();
    void repeated_confirmations_open_one_box();
    void close_during_hidden_upload_asks_first_data();
    void close_during_hidden_upload_asks_first();
    void refusal_is_told_in_the_progress_dialog_data();
    void refusal_is_told_in_the_progress_dialog();
    void refusal_notice_goes_after_a_while();
    void cleanupTestCase() { refusals_.reset(); }
};

void TestTransferFaults::initTestCase() {
    register_resources();
    QVERIFY(dir.isValid());
    picture_path = dir.filePath(QStringLiteral("logo.png"));
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 90));
    QVERIFY(QImageWriter(picture_path).write(image));
}

void TestTransferFaults::gauge_timing_faults_transfer_completes_data() {
    QTest::addColumn<bool>("flash");
    QTest::addColumn<int>("late_every");
    QTest::addColumn<int>("stray_every");
    QTest::addColumn<qint64>("line_after"); // -1: none
    // Every 16th ACK 80 ms late: the sender repeats the packet, and the late
    // ACK then answers a later sending.
    QTest::newRow("logo, late ACKs") << false << 16 << 0 << qint64(-1);
    QTest::newRow("flash, late ACKs") << true << 16 << 0 << qint64(-1);
    // A byte that is neither ACK nor NAK after every 50th ACK.
    QTest::newRow("logo, stray bytes") << false << 0 << 50 << qint64(-1);
    QTest::newRow("flash, stray bytes") << true << 0 << 50 << qint64(-1);
    // A confirmation line the gauge had queued, between two packets.
    QTest::newRow("logo, line between packets") << false << 0 << 0 << qint64(1000);
    QTest::newRow("flash, line between packets") << true << 0 << 0 << qint64(1000);
    QTest::newRow("flash, all at once") << true << 16 << 50 << qint64(600);
}

void TestTransferFaults::gauge_timing_faults_transfer_completes() {
    QFETCH(bool, flash);
    QFETCH(int, late_every);
    QFETCH(int, stray_every);
    QFETCH(qint64, line_after);
    FakePorts ports;
    GaugeSimulator sim(&ports);
    auto rx = std::make_shared<XmodemReceiver>();
    rx->set_late_ack_every(late_every, 80);
    rx->set_stray_after_ack(stray_every, QByteArrayLiteral("\x00\xFF"));
    if (line_after >= 0)
        rx->set_line_after_block(line_after, CONFIRMATION + '\n');
    sim.set_transfer_receiver(rx);
    MainWindow w(ports.lister());
    QVERIFY(connect_window(w, sim));
    if (line_after >= 0) {
        // The line confirms a Save written before the transfer, whose
        // confirmation the gauge still had queued.
        sim.set_confirm_saves(false);
        w.session().confirmation_timeouts.save_ms = 600000;
        w.on_save_parameters();
        QVERIFY(GaugeSimulator::wait_until([&] { return sim.last_save().has_value(); }, 5000));
    }

    DialogAnswerer answerer;
    ConsoleCapture console;
    std::optional<QByteArray> image;
    if (flash) {
        image = firmware_image();
        rx->set_expected_length(image->size());
        w.session().firmware_bytes = image;
        w.start_firmware_update();
    } else {
        pick_picture(answerer, image);
        FormView(w).actionAlterar_foto->trigger();
    }
    QVERIFY(image);
    QVERIFY(rx->wait_finished(10000));
    QCOMPARE(rx->blocks_accepted(), qint64(image->size() / 32));
    QCOMPARE(rx->image(), *image);
    // The transfer's own result: success, never a port error or a failed
    // block. A line that came between the packets was held back and is
    // handled once the transfer has ended.
    QStringList expected{QStringLiteral("Sucesso/") + SUCCESS_TEXT};
    if (line_after >= 0)
        expected << QStringLiteral("Sucesso/") + SAVED_TEXT;
    GaugeSimulator::wait_until([&] { return message_boxes(answerer).size() >= expected.size(); },
                               5000);
    QTest::qWait(100);
    // The held line is handled by a poll inside the success box's own event
    // loop, so its box opens over the success box; which of the two is
    // answered first depends on when the answerer looks.
    QStringList seen = message_boxes(answerer);
    seen.sort();
    expected.sort();
    QCOMPARE(seen, expected);
    QCOMPARE(console.lines().count(QStringLiteral("RX: ") + QString::fromUtf8(CONFIRMATION)),
             line_after >= 0 ? 1 : 0);
    QVERIFY(w.session().serial && w.session().serial->is_open());
}

void TestTransferFaults::window_closed_during_upload_cancels_and_ends() {
    FakePorts ports;
    GaugeSimulator sim(&ports);
    auto rx = std::make_shared<XmodemReceiver>();
    sim.set_transfer_receiver(rx);
    MainWindow w(ports.lister());
    w.show();
    QVERIFY(connect_window(w, sim));
    w.document().is_dirty = false; // a clean document: nothing to ask on closing
    w.update_window_title();

    DialogAnswerer answerer;
    ConsoleCapture console;
    std::optional<QByteArray> framed;
    pick_picture(answerer, framed);
    answerer.push_action(QStringLiteral("XmodemProgressDialog"), [](QDialog* dialog) {
        dialog->close(); // from its title bar: it only hides
    });
    // The close asks first whether to stop the transfer: yes.
    answerer.push_button(QMessageBox::Close);
    qint64 accepted_at_answer = -1;
    answerer.set_inspector([&](QMessageBox*) { accepted_at_answer = rx->blocks_accepted(); });
    // Runs inside a progress report, once some blocks are through: the user
    // closes the main window.
    qint64 accepted_at_close = -1;
    QTimer closer;
    connect(&closer, &QTimer::timeout, &closer, [&] {
        if (rx->blocks_accepted() < 300)
            return;
        closer.stop();
        accepted_at_close = rx->blocks_accepted();
        w.close();
    });
    closer.start(5);

    FormView(w).actionAlterar_foto->trigger();
    QVERIFY(accepted_at_close >= 300);
    // The close went through once the sender had stopped.
    QVERIFY(GaugeSimulator::wait_until([&] { return !w.isVisible(); }, 3000));
    // No window is left, so the application's loop ends.
    QCOMPARE(visible_windows(), 0);
    QVERIFY(!w.session().serial);
    // The sender stopped at the next block: no EOT, nothing more written.
    QVERIFY(!rx->finished());
    QVERIFY(rx->blocks_accepted() < 3600);
    QVERIFY(accepted_at_answer >= accepted_at_close);
    QVERIFY(rx->blocks_accepted() <= accepted_at_answer + 2);
    // Nothing is shown after the window is gone: the file and crop dialogs,
    // the progress dialog and the question only.
    QTest::qWait(200);
    QCOMPARE(answerer.count(), 4);
    QCOMPARE(answerer.last().title, QStringLiteral("Transferência em andamento"));
    QCOMPARE(open_boxes(), 0);
    // The window doesn't reconnect behind the user's back.
    const QByteArray sent_before = sim.received();
    QTest::qWait(1500);
    QVERIFY(!w.session().serial);
    QCOMPARE(sim.received(), sent_before);
    QVERIFY(!w.session().timer->isActive() && !w.session().serial_timer->isActive());
}

void TestTransferFaults::close_question_during_upload_data() {
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    // Keep working: the upload ends as if nothing had been asked.
    QTest::newRow("cancel") << QMessageBox::Cancel;
    // Leave: the upload is cancelled, the window closes (after the save).
    QTest::newRow("no") << QMessageBox::No;
    QTest::newRow("yes") << QMessageBox::Yes;
}

void TestTransferFaults::close_question_during_upload() {
    QFETCH(QMessageBox::StandardButton, answer);
    LinkedWindow linked;
    auto rx = std::make_shared<XmodemReceiver>();
    linked.sim.set_transfer_receiver(rx);
    MainWindow& w = linked.w;
    w.show();
    QVERIFY(linked.link());
    // A setup bound to its file, with a change not saved.
    const QString file = dir.filePath(QStringLiteral("carro-%1.zvcf").arg(int(answer)));
    w.document().current_zvcf_path = file;
    FormView(w).lineEdit_RpmShiftlight->setText(QStringLiteral("7777"));
    QVERIFY(w.document().is_dirty);

    DialogAnswerer answerer;
    ConsoleCapture console;
    std::optional<QByteArray> framed;
    pick_picture(answerer, framed);
    answerer.push_action(QStringLiteral("XmodemProgressDialog"), [](QDialog* dialog) {
        dialog->close(); // from its title bar: it only hides, and the window is free
    });
    answerer.push_button(answer);
    // The question is answered once the transfer has gone on for a while
    // with it open (or, should it stall, after a long wait).
    answerer.set_hold(true);
    bool closed = false;
    qint64 at_question = -1;
    qint64 at_answer = -1;
    bool released = false;
    answerer.set_inspector([&](QMessageBox* box) {
        if (box->windowTitle() == QStringLiteral("Alterações não salvas"))
            at_answer = rx->blocks_accepted();
    });
    QElapsedTimer open_for;
    QTimer watch;
    connect(&watch, &QTimer::timeout, &watch, [&] {
        if (!closed) {
            if (rx->blocks_accepted() >= 300) {
                closed = true;
                w.close(); // the user closes the window during the upload
            }
            return;
        }
        // The close asks first whether to stop the transfer: yes (its own
        // rows are in close_during_hidden_upload_asks_first).
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            box && box->windowTitle() == QStringLiteral("Transferência em andamento")) {
            box->button(QMessageBox::Close)->click();
            return;
        }
        if (at_question < 0) {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box && box->windowTitle() == QStringLiteral("Alterações não salvas")) {
                at_question = rx->blocks_accepted();
                open_for.start();
            }
            return;
        }
        if (!released && (rx->blocks_accepted() >= at_question + 100 || rx->finished() ||
                          open_for.elapsed() > 10000)) {
            released = true;
            answerer.set_hold(false);
        }
    });
    watch.start(1);

    FormView(w).actionAlterar_foto->trigger();
    QVERIFY(GaugeSimulator::wait_until(
        [&] {
            return answer == QMessageBox::Cancel ? message_boxes(answerer).size() >= 2
                                                 : !w.isVisible();
        },
        20000));
    watch.stop();
    QVERIFY(at_question >= 300);
    // The transfer didn't wait for the answer.
    QVERIFY2(at_answer >= at_question + 100,
             qPrintable(QStringLiteral("%1 -> %2").arg(at_question).arg(at_answer)));
    const QString question =
        QStringLiteral("Alterações não salvas/") + QStringLiteral("Existem alterações não salvas.\n"
                                                                  "Deseja salvar antes de sair?");
    QTest::qWait(200);
    if (answer == QMessageBox::Cancel) {
        // Everything as it was: the whole picture, its one success box, the
        // window, the link and the unsaved change.
        QVERIFY(rx->wait_finished(5000));
        QCOMPARE(rx->image(), *framed);
        QCOMPARE(message_boxes(answerer),
                 (QStringList{question, QStringLiteral("Sucesso/") + SUCCESS_TEXT}));
        QVERIFY(w.isVisible());
        QVERIFY(w.session().serial && w.session().serial->is_open());
        QVERIFY(w.document().is_dirty);
        QVERIFY(!QFileInfo::exists(file));
        QVERIFY(w.session().timer->isActive() && w.session().serial_timer->isActive());
        return;
    }
    // The upload stopped at the next block and the window closed, saved
    // first when so answered; nothing else was shown.
    QVERIFY(!rx->finished());
    QVERIFY(rx->blocks_accepted() <= at_answer + 2);
    QCOMPARE(message_boxes(answerer), QStringList{question});
    QCOMPARE(open_boxes(), 0);
    QVERIFY(!w.session().serial);
    QCOMPARE(QFileInfo::exists(file), answer == QMessageBox::Yes);
    QVERIFY(!w.session().timer->isActive() && !w.session().serial_timer->isActive());
}

void TestTransferFaults::refused_action_brings_the_progress_back_data() {
    QTest::addColumn<int>("action"); // index into refused_actions()
    for (int k = 0; k < static_cast<int>(refused_actions().size()); ++k)
        QTest::newRow(refused_actions()[k].row) << k;
}

// Every action that would write to the link or open a dialog, taken while a
// logo upload runs, each in turn from a progress report of its own: it is
// turned away with its console line, writes nothing to the gauge, opens
// nothing, and brings the hidden progress dialog back to the front, so that
// the user sees why nothing happened. One upload serves every row.
void TestTransferFaults::refused_action_brings_the_progress_back() {
    QFETCH(int, action);
    const RefusedAction& refused = refused_actions()[action];
    const auto last_row = qScopeGuard([&] {
        if (action + 1 == static_cast<int>(refused_actions().size()))
            refusals_.reset(); // no window left for the tests after this one
    });
    if (!refusals_) {
        refusals_ = std::make_unique<UploadWithRefusals>();
        refusals_->run(picture_path);
    }
    UploadWithRefusals& upload = *refusals_;
    QVERIFY2(upload.linked, "the window didn't link to the gauge");

    // The action, as the user took it.
    const UploadWithRefusals::Seen& seen = upload.seen[action];
    QVERIFY2(seen.taken, "not taken while the upload ran with its progress dialog hidden");
    QCOMPARE(seen.console, QStringList{refused.line});
    QCOMPARE(seen.written, QByteArray());
    QCOMPARE(seen.answered, QStringList{});
    QCOMPARE(seen.shown, QStringList{});
    QVERIFY2(seen.progress_in_front, "the progress dialog didn't come back to the front");

    // The upload it came in: the whole picture and nothing else reached the
    // gauge, the link stays, and the user saw the file, crop and progress
    // dialogs, then the success box only.
    QVERIFY2(upload.rx->errors().isEmpty(), qPrintable(upload.rx->errors().join('\n')));
    QVERIFY(upload.framed);
    QCOMPARE(upload.rx->image(), *upload.framed);
    QCOMPARE(upload.sim.lines(), upload.lines_before + QList<QByteArray>{LOGO_LINE});
    QCOMPARE(upload.sim.dfu_boots(), 0);
    QVERIFY(!upload.sim.last_save());
    QCOMPARE(upload.sim.pid_resets(), 0);
    QCOMPARE(upload.sim.formats(), 0);
    QCOMPARE(upload.dialogs, (QStringList{"QFileDialog", "CropDialog", "XmodemProgressDialog",
                                          "QMessageBox/" + SUCCESS_TEXT}));
    QVERIFY(!upload.w.dialogs().dfu_dialog);
    QVERIFY(!upload.w.dialogs().spinner);
    QVERIFY(upload.progress_hidden_at_the_end);
    QVERIFY(upload.w.session().serial && upload.w.session().serial->is_open());
    // Once the transfer is over, the actions that open dialogs open them
    // again.
    QCOMPARE(upload.about_after, QStringLiteral("QMessageBox/Sobre"));
}

void TestTransferFaults::repeated_confirmations_open_one_box() {
    LinkedWindow linked;
    QVERIFY(linked.link());
    MainWindow& w = linked.w;
    GaugeSimulator& sim = linked.sim;

    // The box stays open until every repeat has been read; meanwhile a timer
    // (running inside the box's event loop) counts the open boxes.
    DialogAnswerer answerer;
    answerer.set_hold(true);
    ConsoleCapture console;
    constexpr int repeats = 10000;
    const QString rx_line = QStringLiteral("RX: ") + QString::fromUtf8(CONFIRMATION);
    int most_open = 0;
    int read = 0;
    qsizetype scanned = 0;
    bool stacked = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, &watch, [&] {
        most_open = std::max(most_open, open_boxes());
        for (; scanned < console.lines().size(); ++scanned)
            read += console.lines().at(scanned) == rx_line ? 1 : 0;
        if (most_open > 1 && !stacked) {
            // Boxes pile up: cut the flow and let them all be answered, so
            // that the test ends with its failure rather than the stack.
            stacked = true;
            w.session().close_serial();
        }
        if (read >= repeats || stacked)
            answerer.set_hold(false);
    });
    watch.start(1);

    const qint64 held_before = held_bytes();
    sim.set_confirmation_repeats(repeats);
    QTest::mouseClick(FormView(w).pushButton_ConfigParameters, Qt::LeftButton);
    QVERIFY(GaugeSimulator::wait_until(
        [&] { return (read >= repeats && answerer.count() >= 1) || stacked; }, 120000));
    QCOMPARE(most_open, 1);
    // Memory stays flat: the handled lines leave nothing behind but their
    // console lines (about 60 bytes each, kept by the capture).
    if (held_before > 0)
        QVERIFY2(held_bytes() - held_before < 16 * 1024 * 1024,
                 qPrintable(QString::number(held_bytes() - held_before)));

    // Answering the one box leaves none behind: the repeats are spent.
    QTest::qWait(200);
    QCOMPARE(answerer.count(), 1);
    QCOMPARE(answerer.last().text, SAVED_TEXT);
    QCOMPARE(open_boxes(), 0);
    QVERIFY(w.session().serial && w.session().serial->is_open());

    // The next confirmation is told again.
    sim.set_confirmation_repeats(1);
    QTest::mouseClick(FormView(w).pushButton_ConfigParameters, Qt::LeftButton);
    QVERIFY(answerer.wait_for_count(2, 5000));
    QCOMPARE(answerer.last().text, SAVED_TEXT);
}

void TestTransferFaults::close_during_hidden_upload_asks_first_data() {
    QTest::addColumn<bool>("flash");
    QTest::addColumn<QString>("setup"); // "clean", "unsaved" (bound to its file), "never saved"
    // In turn, for each box the close opens: a button, "Escape", "signal"
    // (the ending by a termination signal while the box is open) or "wait"
    // (no answer until the transfer has ended); "no file" cancels the Save
    // As dialog.
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("sent"); // the whole image went through
    QTest::addColumn<bool>("saved");
    const auto row = [](const char* name, bool flash, const char* setup, QStringList answers,
                        bool closes, bool sent, bool saved) {
        QTest::newRow(name) << flash << QString::fromLatin1(setup) << answers << closes << sent
                            << saved;
    };
    // Keep the upload: nothing else is asked, and the transfer ends as if
    // nothing had happened.
    row("logo, clean, Cancel", false, "clean", {"Cancel"}, false, true, false);
    row("logo, clean, Escape", false, "clean", {"Escape"}, false, true, false);
    row("firmware, clean, Cancel", true, "clean", {"Cancel"}, false, true, false);
    row("logo, unsaved, Cancel", false, "unsaved", {"Cancel"}, false, true, false);
    // Stop it: the close goes on as before, through the unsaved changes.
    row("logo, clean, Close", false, "clean", {"Close"}, true, false, false);
    row("firmware, clean, Close", true, "clean", {"Close"}, true, false, false);
    row("logo, unsaved, Close, Cancel", false, "unsaved", {"Close", "Cancel"}, false, true, false);
    row("logo, unsaved, Close, No", false, "unsaved", {"Close", "No"}, true, false, false);
    row("logo, unsaved, Close, Yes", false, "unsaved", {"Close", "Yes"}, true, false, true);
    // The save that was asked for doesn't happen: the window stays with the
    // work (the upload was stopped as answered).
    row("logo, never saved, Close, Yes, Save As cancelled", false, "never saved",
        {"Close", "Yes", "no file"}, false, false, false);
    // The ending by a signal asks nothing, and takes the open question away.
    row("logo, unsaved, signal while asked", false, "unsaved", {"signal"}, true, false, false);
    // A transfer that ends while a question of the close is open takes the
    // question away: its end shows alone, and the window stays.
    row("logo, clean, ends while asked", false, "clean", {"wait"}, false, true, false);
    row("logo, unsaved, Close, ends while asked", false, "unsaved", {"Close", "wait"}, false, true,
        false);
}

// The user hides the progress dialog and closes the window during an upload.
// Each box the close opens stays open while the transfer goes on (it is
// answered 100 blocks later), one box at a time.
void TestTransferFaults::close_during_hidden_upload_asks_first() {
    QFETCH(bool, flash);
    QFETCH(QString, setup);
    QFETCH(QStringList, answers);
    QFETCH(bool, closes);
    QFETCH(bool, sent);
    QFETCH(bool, saved);
    UploadRig rig;
    QVERIFY(rig.link());
    MainWindow& w = rig.w;
    XmodemReceiver* const rx = rig.rx.get();
    QTemporaryDir here;
    const QString file = here.filePath(QStringLiteral("carro.zvcf"));
    if (setup == QLatin1String("clean")) {
        w.document().is_dirty = false;
        w.update_window_title();
    } else {
        if (setup == QLatin1String("unsaved"))
            w.document().current_zvcf_path = file;
        FormView(w).lineEdit_RpmShiftlight->setText(QStringLiteral("7777"));
        QVERIFY(w.document().is_dirty);
    }

    DialogAnswerer answerer;
    answerer.set_hold(true); // every message box is answered by the watch below
    ConsoleCapture console;
    std::optional<QByteArray> image;
    if (!flash)
        pick_picture(answerer, image);
    answerer.push_action(QStringLiteral("XmodemProgressDialog"), [](QDialog* dialog) {
        dialog->close(); // from its title bar: it only hides, and the window is free
    });
    if (answers.contains(QStringLiteral("no file")))
        answerer.push_file(QString());

    struct Box {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        QMessageBox::StandardButton default_button;
        QMessageBox::StandardButton escape_button;
        qint64 at_open;
        qint64 at_answer = -1;
    };
    std::vector<Box> boxes;
    QStringList to_give = answers;
    to_give.removeAll(QStringLiteral("no file"));
    QPointer<QMessageBox> current;
    QElapsedTimer open_for;
    bool closed = false;
    bool busy = false;
    int most_open = 0;
    QTimer watch;
    connect(&watch, &QTimer::timeout, &watch, [&] {
        if (busy)
            return;
        busy = true;
        const auto done = qScopeGuard([&] { busy = false; });
        most_open = std::max(most_open, open_boxes());
        if (!closed) {
            if (rx->blocks_accepted() >= 300) {
                closed = true;
                w.close(); // the user closes the window during the upload
            }
            return;
        }
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        if (box != current) {
            current = box;
            boxes.push_back({box->windowTitle(), box->text(), box->icon(),
                             box->standardButton(box->defaultButton()),
                             box->standardButton(box->escapeButton()), rx->blocks_accepted()});
            open_for.start();
            return;
        }
        if (rx->blocks_accepted() < boxes.back().at_open + 100 && !rx->finished() &&
            open_for.elapsed() < 10000)
            return;
        if (box->windowTitle() != QStringLiteral("Sucesso") && to_give.value(0) == "wait")
            return;
        boxes.back().at_answer = rx->blocks_accepted();
        const QString answer = box->windowTitle() == QStringLiteral("Sucesso") || to_give.isEmpty()
                                   ? QStringLiteral("Ok")
                                   : to_give.takeFirst();
        if (answer == QLatin1String("signal"))
            w.close_without_saving();
        else if (answer == QLatin1String("Escape"))
            QTest::keyClick(box, Qt::Key_Escape);
        else if (answer == QLatin1String("Ok"))
            box->button(QMessageBox::Ok)->click();
        else
            box->button(answer == QLatin1String("Close")    ? QMessageBox::Close
                        : answer == QLatin1String("Cancel") ? QMessageBox::Cancel
                        : answer == QLatin1String("Yes")    ? QMessageBox::Yes
                                                            : QMessageBox::No)
                ->click();
    });
    watch.start(1);

    run_upload(rig, flash, image);
    QVERIFY(image);
    QVERIFY(GaugeSimulator::wait_until(
        [&] {
            if (closes)
                return !w.isVisible();
            if (sent)
                return !boxes.empty() && boxes.back().title == QStringLiteral("Sucesso") &&
                       boxes.back().at_answer >= 0;
            return answerer.count() >= (flash ? 1 : 3) + 1; // the Save As dialog
        },
        30000));
    QTest::qWait(200);
    watch.stop();

    // The questions, one after the other: first whether to stop the
    // transfer, then (when it may be stopped) the unsaved changes.
    QStringList titles{QStringLiteral("Transferência em andamento")};
    if (answers.first() == QLatin1String("Close") && setup != QLatin1String("clean"))
        titles << QStringLiteral("Alterações não salvas");
    if (sent)
        titles << QStringLiteral("Sucesso");
    QStringList seen;
    for (const Box& box : boxes)
        seen << box.title;
    QCOMPARE(seen, titles);
    QCOMPARE(most_open, 1);
    const Box& question = boxes.front();
    QVERIFY2(question.text.startsWith(QStringLiteral("Uma transferência está em andamento")),
             qPrintable(question.text));
    QVERIFY(question.text.contains(flash ? QStringLiteral("sem um firmware que funcione")
                                         : QStringLiteral("logotipo")));
    QVERIFY(question.text.endsWith(QStringLiteral("Deseja fechar mesmo assim?")));
    QCOMPARE(question.icon, QMessageBox::Warning);
    QCOMPARE(question.default_button, QMessageBox::Cancel);
    QCOMPARE(question.escape_button, QMessageBox::Cancel);
    // The transfer went on while each question was open.
    qint64 last_answer = -1;
    for (const Box& box : boxes) {
        if (box.title == QStringLiteral("Sucesso"))
            continue;
        if (box.at_answer < 0) {
            // Not answered: gone with the transfer's end.
            QCOMPARE(answers.last(), QStringLiteral("wait"));
            continue;
        }
        QVERIFY2(
            box.at_answer >= box.at_open + 100,
            qPrintable(
                QStringLiteral("%1: %2 -> %3").arg(box.title).arg(box.at_open).arg(box.at_answer)));
        last_answer = box.at_answer;
    }
    QCOMPARE(open_boxes(), 0);
    QCOMPARE(QFileInfo::exists(file), saved);
    if (saved)
        QCOMPARE(read_all(file).contains("7777"), true);

    if (closes) {
        // Stopped at the next block; the window, the link and the timers gone.
        QVERIFY(!rx->finished());
        QVERIFY(rx->blocks_accepted() <= last_answer + 2);
        QCOMPARE(visible_windows(), 0);
        QVERIFY(!w.session().serial);
        QVERIFY(!w.session().timer->isActive() && !w.session().serial_timer->isActive());
        return;
    }
    QVERIFY(w.isVisible());
    QVERIFY(w.session().serial && w.session().serial->is_open());
    QVERIFY(w.session().timer->isActive() && w.session().serial_timer->isActive());
    QCOMPARE(w.document().is_dirty, setup != QLatin1String("clean"));
    if (w.document().is_dirty)
        QVERIFY(w.windowTitle().endsWith(QStringLiteral(" *")));
    if (sent) {
        QVERIFY(rx->wait_finished(5000));
        QCOMPARE(rx->image(), *image);
    } else {
        QVERIFY(!rx->finished());
        QCOMPARE(answerer.last().type, QStringLiteral("QFileDialog"));
        QCOMPARE(answerer.last().title, QStringLiteral("Salvar como"));
    }
}

void TestTransferFaults::refusal_is_told_in_the_progress_dialog_data() {
    QTest::addColumn<bool>("flash");
    QTest::addColumn<QString>("name"); // object name of the action or button
    QTest::addColumn<QString>("told");
    const QString why = QStringLiteral(" não foi feito: uma transferência está em andamento.");
    QTest::newRow("logo, Configurar Parâmetros")
        << false << "pushButton_ConfigParameters" << QStringLiteral("Configurar Parâmetros") + why;
    QTest::newRow("firmware, Configurar Parâmetros")
        << true << "pushButton_ConfigParameters" << QStringLiteral("Configurar Parâmetros") + why;
    const auto row = [&](const char* name, const char* caption) {
        QTest::newRow(caption) << true << QString::fromLatin1(name)
                               << QString::fromUtf8(caption) + why;
    };
    row("actionResetar_PIDs", "Resetar PIDs");
    row("actionFormatar_memoria", "Formatar memória");
    row("actionAlterar_foto", "Alterar foto");
    row("actionBOOT", "BOOT");
    row("actionNovo", "Novo");
    row("actionAbrir", "Abrir");
    row("actionSalvar", "Salvar");
    row("actionSalvar_Como", "Salvar Como");
    QTest::newRow("Sobre") << true << "actionSobre"
                           << QStringLiteral("A janela Sobre não foi aberta: uma transferência "
                                             "está em andamento.");
    QTest::newRow("PID masks") << true << "pushButton_PIDs"
                               << QStringLiteral("As máscaras de PIDs não foram mostradas: uma "
                                                 "transferência está em andamento.");
}

// While its progress dialog is hidden the running transfer shows in the
// status bar; an action turned away brings the dialog back, which says in
// its notice line what wasn't done and why. The transfer's end takes both
// away.
void TestTransferFaults::refusal_is_told_in_the_progress_dialog() {
    QFETCH(bool, flash);
    QFETCH(QString, name);
    QFETCH(QString, told);
    UploadRig rig;
    QVERIFY(rig.link());
    MainWindow& w = rig.w;
    QVERIFY(w.document().is_dirty); // Novo then asks first, so it is turned away
    auto* status =
        FormView(w).statusbar->findChild<QLabel*>(QStringLiteral("label_TransferStatus"));
    QVERIFY(status);
    QVERIFY(!status->isVisible());

    DialogAnswerer answerer;
    ConsoleCapture console;
    std::optional<QByteArray> image;
    if (!flash)
        pick_picture(answerer, image);
    QPointer<XmodemProgressDialog> progress;
    QString status_hidden;
    bool back = false;
    QString notice;
    bool notice_whole = false;
    bool status_after = true;
    answerer.push_action(QStringLiteral("XmodemProgressDialog"), [&](QDialog* dialog) {
        progress = static_cast<XmodemProgressDialog*>(dialog);
        QCOMPARE(progress->height(), 120);
        dialog->close(); // from its title bar: it only hides
        // From the next progress report the user sees the window free, and
        // the transfer in its status bar.
        QTimer::singleShot(0, &w, [&] {
            if (!progress || progress->isVisible())
                return;
            status_hidden = status->isVisible() ? status->text() : QStringLiteral("(none)");
            if (auto* button = w.findChild<QPushButton*>(name))
                button->click();
            else
                w.findChild<QAction*>(name)->trigger();
            back = progress && progress->isVisible() &&
                   QApplication::activeModalWidget() == progress.data();
            if (!back)
                return;
            auto* line = progress->findChild<QLabel*>(QStringLiteral("label_Notice"));
            if (!line)
                return;
            notice = line->isVisible() ? line->text() : QString();
            notice_whole = progress->rect().contains(line->geometry()) &&
                           line->height() >= line->heightForWidth(line->width()) &&
                           line->geometry().top() >= progress->progress->geometry().bottom();
            status_after = status->isVisible();
        });
    });
    run_upload(rig, flash, image);
    QVERIFY(rig.rx->wait_finished(10000));
    QCOMPARE(rig.rx->image(), *image);
    const QRegularExpression shown(
        QStringLiteral("^%1: \\d{1,3} %$")
            .arg(flash ? QStringLiteral("Gravando firmware") : QStringLiteral("Enviando imagem")));
    QVERIFY2(shown.match(status_hidden).hasMatch(), qPrintable(status_hidden));
    QVERIFY(back);
    QCOMPARE(notice, told);
    QVERIFY(notice_whole);
    // Back on show, the dialog has the progress again.
    QVERIFY(!status_after);
    // The console says it as before, once.
    QCOMPARE(console.lines()
                 .filter(QRegularExpression(QStringLiteral("(não iniciada|indisponível durante)")))
                 .size(),
             1);
    // Nothing else opened: the file and crop dialogs, the progress dialog,
    // then the success box only.
    QCOMPARE(answerer.count(), flash ? 2 : 4);
    QCOMPARE(answerer.last().text, SUCCESS_TEXT);
    // The end takes the notice and the status away.
    QVERIFY(progress && !progress->isVisible());
    QVERIFY(progress->findChild<QLabel*>(QStringLiteral("label_Notice"))->isHidden());
    QCOMPARE(progress->height(), 120);
    QVERIFY(!status->isVisible());
}

// The notice is read while the transfer goes on, then goes by itself before
// the transfer ends.
void TestTransferFaults::refusal_notice_goes_after_a_while() {
    UploadRig rig;
    QVERIFY(rig.link());
    MainWindow& w = rig.w;
    XmodemReceiver* const rx = rig.rx.get();

    DialogAnswerer answerer;
    std::optional<QByteArray> framed;
    pick_picture(answerer, framed);
    QPointer<XmodemProgressDialog> progress;
    qint64 told_at = -1;
    answerer.push_action(QStringLiteral("XmodemProgressDialog"), [&](QDialog* dialog) {
        progress = static_cast<XmodemProgressDialog*>(dialog);
        progress->notice_ms = 1000; // the logo takes about four seconds
        dialog->close();
        QTimer::singleShot(0, &w, [&] {
            FormView(w).pushButton_ConfigParameters->click();
            if (progress && progress->notice->isVisible())
                told_at = rx->blocks_accepted();
        });
    });
    qint64 last_seen_at = -1;
    bool gone_while_running = false;
    int height_then = 0;
    QTimer watch;
    connect(&watch, &QTimer::timeout, &watch, [&] {
        if (told_at < 0 || gone_while_running || !progress)
            return;
        if (progress->notice->isVisible()) {
            last_seen_at = rx->blocks_accepted();
            return;
        }
        gone_while_running = !rx->finished();
        height_then = progress->height();
    });
    watch.start(5);
    run_upload(rig, false, framed);
    QVERIFY(rx->wait_finished(10000));
    QVERIFY(told_at >= 0);
    QVERIFY2(last_seen_at >= told_at + 50,
             qPrintable(QStringLiteral("%1 -> %2").arg(told_at).arg(last_seen_at)));
    QVERIFY(gone_while_running);
    QCOMPARE(height_then, 120);
}

QTEST_MAIN(TestTransferFaults)
#include "test_transfer_faults.moc"
