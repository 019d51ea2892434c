// The owner logo upload from the menu to the gauge: the window connects to
// the simulated gauge on a pseudo-terminal, the user picks and frames a
// picture, and the real sender moves it block by block to the simulator's
// receiver. Also the ways the action ends early (a damaged picture among
// them), and a gauge that vanishes in the middle of the upload. What the
// window turns away while an upload runs is test_transfer_faults'.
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
#include "support/logo_files.h"
#include "support/picture_pick.h"
#include "support/pipe_rescuer.h"
#include "support/test_ports.h"
#include "support/unprivileged_run.h"
#include "support/window_link.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <memory>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray LOGO_LINE = QByteArrayLiteral("{\"Type\": \"WRITE_OWNERLOGO\"}");
const QString SUCCESS_TEXT =
    QStringLiteral("Imagem enviada com sucesso.\nClique em OK para continuar.");

// Four coloured quarters, so that framing shows in the bytes.
QImage quarters(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    const int w = size.width() / 2, h = size.height() / 2;
    painter.fillRect(0, 0, w, h, QColor(255, 0, 0));
    painter.fillRect(w, 0, size.width() - w, h, QColor(0, 255, 0));
    painter.fillRect(0, h, w, size.height() - h, QColor(0, 0, 255));
    painter.fillRect(w, h, size.width() - w, size.height() - h, QColor(255, 128, 0));
    return image;
}

void drag_left(QWidget* w, int by) {
    const QPointF from(150, 140), to(150 - by, 140);
    QMouseEvent press(QEvent::MouseButtonPress, from, w->mapToGlobal(from), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent move(QEvent::MouseMove, to, w->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, w->mapToGlobal(to), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

} // namespace

class TestLogoUpload : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;
    QString picture_path;
    // 8192 x 4097, large enough to be read row by row, its last row damaged
    // after the file's checks were written.
    QString damaged_path;

    static std::shared_ptr<XmodemReceiver> logo_receiver() {
        auto rx = std::make_shared<XmodemReceiver>();
        rx->set_expected_operation(4);
        rx->set_expected_offset(0x20000);
        rx->set_expected_length(115200);
        return rx;
    }

private slots:
    void initTestCase();
    void upload_sends_the_framed_picture();
    void progress_adapter_data();
    void progress_adapter();
    void picture_given_up_or_refused_sends_nothing_data();
    void picture_given_up_or_refused_sends_nothing();
    void picture_that_cant_be_read_is_told_in_a_box_data();
    void picture_that_cant_be_read_is_told_in_a_box();
    void command_not_written_console_only();
    void link_lost_while_framing_sends_nothing();
    void gauge_lost_before_ready_says_disconnected_data();
    void gauge_lost_before_ready_says_disconnected();
    void gauge_vanishes_mid_upload_shows_the_port_error_data();
    void gauge_vanishes_mid_upload_shows_the_port_error();
    void dialog_gone_meanwhile_still_reports_success();
};

void TestLogoUpload::initTestCase() {
    register_resources();
    QVERIFY(dir.isValid());
    picture_path = dir.filePath(QStringLiteral("logo.png"));
    QVERIFY(QImageWriter(picture_path).write(quarters({1920, 1080})));
    damaged_path = dir.filePath(QStringLiteral("damaged_huge.png"));
    QFile damaged(damaged_path);
    const QByteArray png = png_grey_with_last_row(8192, 4097, true);
    QVERIFY(damaged.open(QIODevice::WriteOnly) && damaged.write(png) == png.size());
}

void TestLogoUpload::upload_sends_the_framed_picture() {
    FakePorts ports;
    GaugeSimulator sim(&ports);
    const auto rx = logo_receiver();
    sim.set_transfer_receiver(rx);
    MainWindow w(ports.lister());
    QVERIFY(connect_window(w, sim));

    DialogAnswerer answerer;
    std::optional<QByteArray> framed;
    push_picture(answerer, picture_path, &framed, [](CropDialog& crop) { drag_left(&crop, 60); });
    QList<int> values;
    bool remaining_time_shown = false;
    answerer.push_action(QStringLiteral("XmodemProgressDialog"), [&](QDialog* dialog) {
        auto* progress = static_cast<XmodemProgressDialog*>(dialog);
        QCOMPARE(progress->windowTitle(), QStringLiteral("Enviando imagem"));
        QCOMPARE(progress->parentWidget(), &w);
        QCOMPARE(w.session().busy_depth(), 1);
        connect(progress->progress, &QProgressBar::valueChanged, progress, [&, progress](int v) {
            values.append(v);
            remaining_time_shown = remaining_time_shown || progress->label->text().contains(
                                                               QStringLiteral("Tempo restante: "));
        });
    });

    // A dialog left from an earlier upload.
    XmodemProgressDialog* const earlier = new XmodemProgressDialog(&w);
    const QPointer<XmodemProgressDialog> stale = earlier;
    w.dialogs().progress_dialog = earlier;
    const int lines_before = sim.count_lines(LOGO_LINE);
    FormView(w).actionAlterar_foto->trigger();

    QVERIFY(framed);
    QCOMPARE(framed->size(), 115200);
    QVERIFY(rx->wait_finished(5000));
    QCOMPARE(rx->command(), QStringLiteral("WRITE_OWNERLOGO"));
    QCOMPARE(sim.count_lines(LOGO_LINE), lines_before + 1);
    QVERIFY2(rx->errors().isEmpty(), qPrintable(rx->errors().join('\n')));
    QCOMPARE(rx->blocks_accepted(), qint64(3600));
    QCOMPARE(rx->image(), *framed);
    QCOMPARE(rx->raw_image(), *framed); // no fill: 3600 full blocks

    // The picture is what was framed: dragged 60 px left of the centre, the
    // circle's middle sits right of the image's middle line, on the lower
    // right (orange) quarter just below the upper right (green) one.
    const auto px = [&](int x, int y) {
        return quint16((quint8((*framed)[2 * (y * 240 + x)]) << 8) |
                       quint8((*framed)[2 * (y * 240 + x) + 1]));
    };
    QCOMPARE(px(0, 0), quint16(0));
    QCOMPARE(px(239, 239), quint16(0));
    QCOMPARE(px(120, 60), quint16(0x07E0));
    QCOMPARE(px(120, 180), quint16(0xFC00));
    // 153 + 60 = 213 is the image's middle column: red/blue left of it.
    QCOMPARE(px(40, 60), quint16(0xF800));
    QCOMPARE(px(40, 180), quint16(0x001F));

    QVERIFY(!values.isEmpty());
    QCOMPARE(values.last(), 100);
    QVERIFY(values.contains(99));
    QVERIFY(std::is_sorted(values.begin(), values.end()));
    QVERIFY(remaining_time_shown);

    QCOMPARE(answerer.count(), 4);
    const DialogAnswerer::Seen& box = answerer.last();
    QCOMPARE(box.type, QStringLiteral("QMessageBox"));
    QCOMPARE(box.title, QStringLiteral("Sucesso"));
    QCOMPARE(box.text, SUCCESS_TEXT);
    QCOMPARE(box.icon, QMessageBox::Information);
    QVERIFY(w.dialogs().progress_dialog);
    QVERIFY(!w.dialogs().progress_dialog->isVisible());
    QCOMPARE(w.dialogs().progress_dialog->progress->value(), 100);
    QCOMPARE(w.session().busy_depth(), 0);

    // Each upload replaces the progress dialog of the one before.
    QVERIFY(w.dialogs().progress_dialog.data() != earlier);
    QTRY_VERIFY(!stale);
}

void TestLogoUpload::progress_adapter_data() {
    QTest::addColumn<qint64>("sent");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("percent");
    QTest::newRow("first block") << qint64(32) << qint64(115200) << 0;
    QTest::newRow("half") << qint64(57600) << qint64(115200) << 50;
    QTest::newRow("truncated, not rounded") << qint64(2) << qint64(3) << 66;
    QTest::newRow("last block but one") << qint64(115168) << qint64(115200) << 99;
    QTest::newRow("complete") << qint64(115200) << qint64(115200) << 100;
    QTest::newRow("33 of 33") << qint64(33) << qint64(33) << 100;
    QTest::newRow("nothing to send") << qint64(0) << qint64(0) << 100;
}

void TestLogoUpload::progress_adapter() {
    QFETCH(qint64, sent);
    QFETCH(qint64, total);
    QFETCH(int, percent);
    FakePorts ports;
    MainWindow w(ports.lister());
    w.session()._on_xmodem_progress(sent, total); // no dialog yet: nothing to move
    w.dialogs().progress_dialog = new XmodemProgressDialog(&w);
    w.dialogs().progress_dialog->start_timer();
    bool ran = false;
    QTimer::singleShot(0, &w, [&] { ran = true; });
    w.session()._on_xmodem_progress(sent, total);
    QCOMPARE(w.dialogs().progress_dialog->progress->value(), percent);
    QVERIFY(ran); // pending events were processed
}

void TestLogoUpload::picture_given_up_or_refused_sends_nothing_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("refused");
    QTest::newRow("crop dialog closed") << picture_path << false;
    // Refused like any unreadable picture, before the crop dialog.
    QTest::newRow("damaged picture read row by row") << damaged_path << true;
}

void TestLogoUpload::picture_given_up_or_refused_sends_nothing() {
    QFETCH(QString, path);
    QFETCH(bool, refused);
    FakePorts ports;
    GaugeSimulator sim(&ports);
    const auto rx = logo_receiver();
    sim.set_transfer_receiver(rx);
    MainWindow w(ports.lister());
    QVERIFY(connect_window(w, sim));
    sim.clear_received();

    DialogAnswerer answerer;
    ConsoleCapture console;
    answerer.push_file(path);
    answerer.push_action(QStringLiteral("CropDialog"), [](QDialog* dialog) { dialog->close(); });
    FormView(w).actionAlterar_foto->trigger();
    // Whatever would have been sent has had time to arrive.
    QTest::qWait(200);
    // The file dialog, then the crop dialog, or the box that says why the
    // picture can't be framed.
    QCOMPARE(answerer.count(), 2);
    QCOMPARE(answerer.seen()[0].type, QStringLiteral("QFileDialog"));
    QCOMPARE(answerer.seen()[1].type,
             refused ? QStringLiteral("QMessageBox") : QStringLiteral("CropDialog"));
    if (refused)
        QCOMPARE(answerer.seen()[1].text,
                 QStringLiteral("Não foi possível abrir a imagem \"%1\": a imagem está "
                                "danificada ou incompleta.")
                     .arg(QDir::toNativeSeparators(path)));
    QVERIFY(!sim.received().contains("WRITE_OWNERLOGO"));
    QVERIFY(!rx->started());
    QVERIFY(!w.dialogs().progress_dialog);
    QCOMPARE(console.contains(QStringLiteral("Imagem inválida ou não carregada")), refused);
    QVERIFY(console.starting_with(QStringLiteral("Logo")).isEmpty());
    QVERIFY(w.session().serial && w.session().serial->is_open());
}

void TestLogoUpload::picture_that_cant_be_read_is_told_in_a_box_data() {
    QTest::addColumn<QString>("kind"); // what stands at the name chosen
    QTest::addColumn<QString>("reason");
    QTest::newRow("not a picture") << "text"
                                   << "o arquivo não é uma imagem PNG, JPEG ou BMP";
    QTest::newRow("over 8192 x 8192") << "huge"
                                      << "a imagem é grande demais para ser lida";
    QTest::newRow("gone since it was chosen") << "missing"
                                              << "o arquivo não existe";
    QTest::newRow("may not be read") << "unreadable"
                                     << "este usuário não tem permissão para ler o arquivo";
    QTest::newRow("a folder") << "folder"
                              << "não é um arquivo comum";
    // Opened as a file, a pipe would hold the window until some writer came.
    QTest::newRow("a named pipe") << "fifo"
                                  << "não é um arquivo comum";
}

// The console line as always, and a box that names the file and says why;
// no crop dialog, nothing sent, the link as it was.
void TestLogoUpload::picture_that_cant_be_read_is_told_in_a_box() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    if (kind == QLatin1String("unreadable") && geteuid() == 0) {
        RERUN_AS_NOBODY(); // root reads any file
        return;
    }
    QTemporaryDir files;
    QVERIFY(files.isValid());
    const QString path = files.filePath(QStringLiteral("foto.png"));
    const QByteArray name = QFile::encodeName(path);
    const auto write = [&path](const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    if (kind == QLatin1String("text"))
        QVERIFY(write("{\"pages\": {}}"));
    else if (kind == QLatin1String("huge"))
        QVERIFY(write(png_of_zeros(9000, 9000, 8, 2)));
    else if (kind == QLatin1String("unreadable"))
        QVERIFY(QImageWriter(path).write(quarters({300, 300})) &&
                QFile::setPermissions(path, QFileDevice::WriteOwner));
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(path));
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);

    FakePorts ports;
    GaugeSimulator sim(&ports);
    const auto rx = logo_receiver();
    sim.set_transfer_receiver(rx);
    MainWindow w(ports.lister());
    QVERIFY(connect_window(w, sim));
    sim.clear_received();

    PipeRescuer rescuer(path, std::chrono::seconds(5));
    DialogAnswerer answerer;
    ConsoleCapture console;
    answerer.push_file(path);
    FormView(w).actionAlterar_foto->trigger();
    QVERIFY(!rescuer.stop());
    QCOMPARE(answerer.count(), 2);
    QCOMPARE(answerer.seen()[0].type, QStringLiteral("QFileDialog"));
    const DialogAnswerer::Seen& box = answerer.seen()[1];
    QCOMPARE(box.type, QStringLiteral("QMessageBox"));
    QCOMPARE(box.title, QStringLiteral("Erro"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.text, QStringLiteral("Não foi possível abrir a imagem \"%1\": %2.")
                           .arg(QDir::toNativeSeparators(path), reason));
    QVERIFY(console.contains(QStringLiteral("Imagem inválida ou não carregada")));
    QVERIFY(w.findChildren<CropDialog*>().isEmpty());
    QTest::qWait(200); // whatever would have been sent has had time to arrive
    QVERIFY(!sim.received().contains("WRITE_OWNERLOGO"));
    QVERIFY(!rx->started());
    QVERIFY(w.session().serial && w.session().serial->is_open());
}

void TestLogoUpload::command_not_written_console_only() {
    FakePorts ports;
    GaugeSimulator sim(&ports);
    const auto rx = logo_receiver();
    sim.set_transfer_receiver(rx);
    MainWindow w(ports.lister(),
                 [] { return std::make_unique<RefusingCommandPort>("WRITE_OWNERLOGO"); });
    QVERIFY(connect_window(w, sim));

    DialogAnswerer answerer;
    ConsoleCapture console;
    push_picture(answerer, picture_path);
    FormView(w).actionAlterar_foto->trigger();
    QCOMPARE(answerer.count(), 2); // no message box
    QVERIFY(!w.dialogs().progress_dialog);
    QVERIFY(!rx->started());
    QVERIFY(console.contains(QStringLiteral("Erro ao enviar WRITE_OWNERLOGO: escrita recusada")));
    QVERIFY(w.session().serial && w.session().serial->is_open());
}

void TestLogoUpload::link_lost_while_framing_sends_nothing() {
    FakePorts ports;
    GaugeSimulator sim(&ports);
    const auto rx = logo_receiver();
    sim.set_transfer_receiver(rx);
    MainWindow w(ports.lister());
    QVERIFY(connect_window(w, sim));

    DialogAnswerer answerer;
    ConsoleCapture console;
    bool closed_meanwhile = false;
    push_picture(answerer, picture_path, nullptr, [&](CropDialog&) {
        // The supervision notices the unplugged gauge while the dialog is open.
        sim.unplug();
        closed_meanwhile = GaugeSimulator::wait_until([&] { return !w.session().serial; }, 3000);
    });
    FormView(w).actionAlterar_foto->trigger();
    QVERIFY(closed_meanwhile);
    // File and crop dialogs, then the box that says why nothing was sent.
    QCOMPARE(answerer.count(), 3);
    QCOMPARE(answerer.last().type, QStringLiteral("QMessageBox"));
    QCOMPARE(answerer.last().title, QStringLiteral("Erro"));
    QCOMPARE(answerer.last().text, QStringLiteral("Logo não enviado: dispositivo desconectado."));
    QCOMPARE(answerer.last().icon, QMessageBox::Warning);
    QVERIFY(!w.dialogs().progress_dialog);
    QVERIFY(!rx->started());
    QVERIFY(console.contains(QStringLiteral("Logo não enviado: dispositivo desconectado.")));
    QCOMPARE(FormView(w).label_DeviceConnected->text(), QStringLiteral("Desconectado"));
}

void TestLogoUpload::gauge_lost_before_ready_says_disconnected_data() {
    QTest::addColumn<bool>("flash");
    QTest::addColumn<QString>("loss"); // "listing", "line" or "" (the gauge stays)
    QTest::addColumn<QString>("text");
    const QString gone =
        QStringLiteral("Dispositivo desconectado antes de ficar pronto para receber: nada foi "
                       "enviado.");
    // Unplugged once the announcing command is through, the gauge never
    // answers. Its port leaves the list; the wait for the ready byte sees
    // only silence where the line's hang-up doesn't reach the port.
    QTest::newRow("logo, port unlisted") << false << "listing" << gone;
    QTest::newRow("flash, port unlisted") << true << "listing" << gone;
    // Where the hang-up reaches it, the port says so itself.
    QTest::newRow("logo, line hung up") << false << "line"
                                        << "Porta serial desconectada";
    // Still plugged in, the gauge only stays silent.
    QTest::newRow("logo, silent gauge") << false << ""
                                        << "NAK inicial não recebido";
}

void TestLogoUpload::gauge_lost_before_ready_says_disconnected() {
    QFETCH(bool, flash);
    QFETCH(QString, loss);
    QFETCH(QString, text);
    FakePorts ports;
    GaugeSimulator sim(&ports);
    const auto rx = std::make_shared<XmodemReceiver>();
    rx->set_send_ready(false);
    sim.set_transfer_receiver(rx);
    MainWindow w(ports.lister());
    QVERIFY(connect_window(w, sim));

    // The window's thread is held in the pause and the ready wait: the
    // gauge goes away from a thread of the test's own.
    std::thread unplugger([&] {
        if (loss.isEmpty())
            return;
        for (int waited = 0; waited < 20000 && !rx->started(); ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!rx->started())
            return;
        if (loss == QLatin1String("line"))
            sim.unplug();
        else
            ports.remove(sim.device());
    });
    DialogAnswerer answerer;
    ConsoleCapture console;
    if (flash) {
        w.session().firmware_bytes = QByteArray(1024, 'f');
        w.start_firmware_update();
    } else {
        push_picture(answerer, picture_path);
        FormView(w).actionAlterar_foto->trigger();
    }
    unplugger.join();
    QVERIFY(rx->started());
    QVERIFY(answerer.wait_for_count(flash ? 1 : 3, 10000));
    const DialogAnswerer::Seen& box = answerer.last();
    QCOMPARE(box.type, QStringLiteral("QMessageBox"));
    QCOMPARE(box.title, QStringLiteral("Erro"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.text, text);
    QCOMPARE(rx->packets_seen(), 0);
    QVERIFY(w.dialogs().progress_dialog && !w.dialogs().progress_dialog->isVisible());
    if (!loss.isEmpty())
        QVERIFY(GaugeSimulator::wait_until([&] { return !w.session().serial; }, 5000));
}

void TestLogoUpload::gauge_vanishes_mid_upload_shows_the_port_error_data() {
    QTest::addColumn<bool>("hang_up");
    // The pty goes away: the sender's next write or read fails on the port.
    QTest::newRow("unplugged") << true;
    // Only the port list loses it: the supervision closes the link inside a
    // progress report, and the sender's next write meets a closed port.
    QTest::newRow("closed by the supervision") << false;
}

void TestLogoUpload::gauge_vanishes_mid_upload_shows_the_port_error() {
    QFETCH(bool, hang_up);
    FakePorts ports;
    GaugeSimulator sim(&ports);
    const auto rx = logo_receiver();
    sim.set_transfer_receiver(rx);
    MainWindow w(ports.lister());
    QVERIFY(connect_window(w, sim));

    DialogAnswerer answerer;
    ConsoleCapture console;
    push_picture(answerer, picture_path);
    // Runs inside a progress report, once some blocks are through.
    qint64 accepted_at_unplug = -1;
    QTimer unplugger;
    connect(&unplugger, &QTimer::timeout, &unplugger, [&] {
        if (rx->blocks_accepted() < 200)
            return;
        unplugger.stop();
        accepted_at_unplug = rx->blocks_accepted();
        if (hang_up)
            sim.unplug();
        else
            ports.remove(sim.device());
    });
    unplugger.start(5);

    FormView(w).actionAlterar_foto->trigger();
    QVERIFY(accepted_at_unplug >= 200 && accepted_at_unplug < 3600);
    QVERIFY(!rx->finished());

    QCOMPARE(answerer.count(), 3);
    const DialogAnswerer::Seen& box = answerer.last();
    QCOMPARE(box.type, QStringLiteral("QMessageBox"));
    QCOMPARE(box.title, QStringLiteral("Erro"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QVERIFY(!box.text.isEmpty());
    QVERIFY(box.text != SUCCESS_TEXT);
    QVERIFY(!box.text.startsWith(QStringLiteral("Falha no bloco")));
    if (!hang_up) {
        // What a closed port says when it is written to.
        QString closed_text;
        try {
            make_system_port()->write("x");
        } catch (const SerialError& e) {
            closed_text = QString::fromUtf8(e.what());
        }
        QCOMPARE(box.text, closed_text);
    }
    QVERIFY(w.dialogs().progress_dialog && !w.dialogs().progress_dialog->isVisible());
    QCOMPARE(w.session().busy_depth(), 0);

    // The window goes on: its timers run, it notices the lost gauge and
    // connects to it again when it comes back; the poll runs while a link
    // is open.
    QVERIFY(w.session().timer->isActive());
    QCOMPARE(w.session().serial_timer->isActive(), bool(w.session().serial));
    QVERIFY(GaugeSimulator::wait_until([&] { return !w.session().serial; }, 3000));
    QVERIFY(!w.session().serial_timer->isActive());
    QCOMPARE(FormView(w).label_DeviceConnected->text(), QStringLiteral("Desconectado"));
    if (hang_up)
        sim.replug();
    else
        ports.add(gauge_port(sim.device()));
    QVERIFY(GaugeSimulator::wait_until(
        [&] { return w.session().serial && w.session().serial->is_open(); }, 3000));
    QCOMPARE(w.session().current_com, std::optional<QString>(sim.device()));
    QVERIFY(w.session().serial_timer->isActive());
    QCOMPARE(FormView(w).label_DeviceConnected->text(), QStringLiteral("Conectado"));
    QVERIFY(console.starting_with(QStringLiteral("Erro inesperado")).isEmpty());
}

// The logo is through even when its progress dialog went away meanwhile:
// the user is told so all the same, as after a flash.
void TestLogoUpload::dialog_gone_meanwhile_still_reports_success() {
    FakePorts ports;
    GaugeSimulator sim(&ports);
    const auto rx = logo_receiver();
    sim.set_transfer_receiver(rx);
    MainWindow w(ports.lister());
    QVERIFY(connect_window(w, sim));

    DialogAnswerer answerer;
    push_picture(answerer, picture_path);
    // Inside a progress report, once some blocks are through.
    bool deleted = false;
    QTimer remover;
    connect(&remover, &QTimer::timeout, this, [&] {
        if (deleted || !w.dialogs().progress_dialog || rx->blocks_accepted() < 10)
            return;
        deleted = true;
        delete w.dialogs().progress_dialog.data();
    });
    remover.start(1);
    FormView(w).actionAlterar_foto->trigger();
    QVERIFY(deleted);
    QVERIFY(rx->wait_finished(5000));
    QCOMPARE(rx->errors(), QStringList{});
    QCOMPARE(answerer.count(), 3);
    QCOMPARE(answerer.last().title, QStringLiteral("Sucesso"));
    QCOMPARE(answerer.last().text, SUCCESS_TEXT);
    QCOMPARE(answerer.last().icon, QMessageBox::Information);
}

QTEST_MAIN(TestLogoUpload)
#include "test_logo_upload.moc"
