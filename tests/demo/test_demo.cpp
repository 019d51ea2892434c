// The demonstration's window, built by the same session code as the
// zorvex-connect-demo program: it finds the simulated gauge among the ports
// and every task runs through the serial port seam to it (read, save, pages,
// PID reset, format, logo, flash over the link); BOOT only explains. Built
// twice: test_demo on the platform's link (on Linux the real serial port on a
// pseudo-terminal), test_demo_in_process on the gauge inside the program, as
// the Windows demonstration runs it.
#include "app/photo_crop_dialog.h"
#include "app/spinner_dialog.h"
#include "app/xmodem_progress_dialog.h"
#include "app/zorvex_connect.h"
#include "app/zorvex_page_view.h"
#include "app/zorvex_pid_ui.h"
#include "demo/demo_session.h"
#include "simulator/gauge_simulator.h"
#include "simulator/xmodem_receiver.h"
#include "support/dialog_answerer.h"
#include "support/form_view.h"
#include "support/picture_pick.h"
#include "support/update_host.h"

#include <QImage>
#include <QImageWriter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString SAVED = QStringLiteral("Parâmetros salvos com sucesso!");

// The link under test (ZORVEX_TEST_IN_PROCESS_DEMO, 0 or 1, is set by the build).
std::unique_ptr<DemoLink> demo_link() {
    const QString description = QString::fromUtf8(DEMO_PORT_DESCRIPTION);
    // An ordinary `if` on a build constant, so both branches are compiled into both binaries. A
    // change that breaks either link's factory then fails to build in each of them.
    if (ZORVEX_TEST_IN_PROCESS_DEMO)
        return in_process_demo_link(DEMO_USB_PID, description);
    return platform_demo_link(DEMO_USB_PID, description);
}

// The demonstration's window once its Read answer (with `pages` pages) has
// filled the form.
std::unique_ptr<MainWindow> connected_window(DemoSession& session, int pages = 3) {
    // Gives nullptr when the form has not filled within eight seconds, so callers check the result
    // with QVERIFY before they touch it. The half-connected window is destroyed on that path.
    auto window = session.make_window();
    MainWindow& w = *window;
    const bool filled = SimulatedGauge::wait_until(
        [&] {
            // The USB task is pushed by hand while no link is open, so a first attempt that finds
            // nothing is repeated at the next poll. Once the port is open it is left alone.
            if (!w.session().serial)
                w.session().usb_task();
            // The page count alone is not enough. The tests dereference available_pids without a
            // check of their own, so the wait may not end before that optional has a value.
            return w.session().serial && w.document().page_qtd == pages &&
                   w.session().available_pids.has_value();
        },
        8000);
    // The move has to be spelled out: inside a conditional expression the local is not moved
    // implicitly, and a unique_ptr can't be copied.
    return filled ? std::move(window) : nullptr;
}

} // namespace

// Each test makes its own DemoSession and so starts from the demonstration's first state. The save
// test leaves its gauge with two pages, yet the tests after it wait for three again.
class TestDemo : public QObject {
    Q_OBJECT

    UpdateHost host;
    // Holds the picture written for the logo test, and is deleted along with the test object.
    QTemporaryDir dir;

private slots:
    void initTestCase() {
        register_resources();
        QVERIFY(dir.isValid());
        // The release check that comes due ten seconds after a connection
        // asks this host; the gauge's 2.3.1 is the latest there.
        QVERIFY2(host.start(), qPrintable(host.error()));
        // Called once for the whole class and paired with the release in cleanupTestCase. What
        // changes from test to test is the versions document, which init() puts back.
        host.use();
    }
    // Runs before each test. Without it the 2.4.0 offer of the flash test would still stand in the
    // BOOT test, where a release check could open a second box and upset the count of one.
    void init() {
        host.set_versions(QByteArrayLiteral(
            "{\"Model\": \"K7Q4X\", \"LatestVersion\": \"2.3.1\", \"DownloadUrl\": \"\"}"));
    }
    void cleanupTestCase() { UpdateHost::release(); }

    void lister_puts_the_gauge_first_with_its_ids() {
        DemoSession session(demo_link());
        // The first call hands out the lister and the second one runs it, as the window does when
        // it looks for ports.
        const std::vector<PortInfo> ports = session.lister()();
        QVERIFY(!ports.empty());
        // Just the first entry is compared, not the length of the list, because the machine that
        // runs the test may have serial ports of its own.
        QCOMPARE(ports.front().device, session.gauge().device());
        QCOMPARE(ports.front().vid, std::optional<int>(0x0483));
        QCOMPARE(ports.front().pid, std::optional<int>(DEMO_USB_PID));
        const auto window = session.make_window();
        QCOMPARE(window->session().detector.find(),
                 std::optional<QString>(session.gauge().device()));
    }

    void connect_fills_the_form_from_the_demo_state() {
        DemoSession session(demo_link());
        const auto window = connected_window(session);
        QVERIFY(window);
        const FormView ui(*window);
        QCOMPARE(window->session().current_com, std::optional<QString>(session.gauge().device()));
        QCOMPARE(ui.label_DeviceConnected->text(), QStringLiteral("Conectado (demonstração)"));
        QVERIFY(window->windowTitle().startsWith(QStringLiteral("Zorvex Connect (demonstração)")));
        QCOMPARE(ui.lineEdit_PagesNumber->text(), QStringLiteral("3"));
        QCOMPARE(ui.lineEdit_RpmShiftlight->text(), QStringLiteral("6800"));
        // The value is compared as text, so its two decimals are part of what is checked.
        QCOMPARE(ui.lineEdit_TurboPressAlert->text(), QStringLiteral("1.80"));
        QCOMPARE(ui.label_FirmwareVersion->text(), QStringLiteral("Software do aparelho: 2.3.1"));
        QCOMPARE(ui.label_SerialNumber->text(), QStringLiteral("Número de série: DEMO-K7Q4X-0001"));
        // A car without fuel rail pressure, catalyst, ethanol and oil values.
        for (const int missing : {35, 60, 82, 92})
            QVERIFY2(!window->session().available_pids->count(missing),
                     qPrintable(QString::number(missing)));
        // The PID goes along as the failure message. Inside a loop the failed expression alone
        // would not tell which number was wrong.
        for (const int present : {4, 5, 11, 12, 13, 20, 47, 51, 70})
            QVERIFY2(window->session().available_pids->count(present),
                     qPrintable(QString::number(present)));

        // Paging shows the gauge's three pages in turn.
        QCOMPARE(current_pid(ui.comboBox_ExternArc), std::optional<int>(12));
        go_next_page(window->document(), window->form());
        QCOMPARE(current_pid(ui.comboBox_ExternArc), std::optional<int>(20));
        go_next_page(window->document(), window->form());
        // Pages count from 0, so two steps from the first page end at 2, the last of the three.
        // This page is recognised by a quadrant instead of the arc.
        QCOMPARE(window->document().current_page, 2);
        QCOMPARE(current_pid(ui.comboBox_LeftSuperiorQuadrant), std::optional<int>(47));
    }

    void save_is_confirmed_and_kept_for_the_run() {
        DemoSession session(demo_link());
        // Not const like the windows of the other tests, since it is dropped and replaced halfway
        // through.
        auto window = connected_window(session);
        QVERIFY(window);
        FormView(*window).lineEdit_RpmShiftlight->setText(QStringLiteral("7200"));
        FormView(*window).lineEdit_PagesNumber->setText(QStringLiteral("2"));
        // Has to exist before the click. The success box comes up when the gauge's confirmation
        // arrives, and nobody else is there to close it.
        DialogAnswerer answerer;
        FormView(*window).pushButton_ConfigParameters->click();
        QVERIFY(answerer.wait_for_count(1, 5000));
        QCOMPARE(answerer.last().title, QStringLiteral("Sucesso"));
        QCOMPARE(answerer.last().text, SAVED);

        // Another window of the same run reads back what was saved.
        window.reset();
        // The first window is destroyed before this one is made, so the two don't compete for the
        // gauge's port. Waiting for two pages instead of the usual three already shows that the
        // page count was kept.
        window = connected_window(session, 2);
        QVERIFY(window);
        QCOMPARE(FormView(*window).lineEdit_RpmShiftlight->text(), QStringLiteral("7200"));
        QCOMPARE(FormView(*window).lineEdit_PagesNumber->text(), QStringLiteral("2"));
    }

    void pid_reset_and_format_are_confirmed() {
        DemoSession session(demo_link());
        const auto window = connected_window(session);
        QVERIFY(window);
        DialogAnswerer answerer;
        window->reset_pids();
        QVERIFY(answerer.wait_for_count(1, 5000));
        QCOMPARE(answerer.last().text, SAVED);

        // Queued before the format starts, because on_memory_format asks its question while the
        // call is still running.
        answerer.push_button(QMessageBox::Yes); // the question before the format
        window->on_memory_format();
        // The call returns before the gauge has confirmed the format, and the spinner covers that
        // gap. It has to be gone again once the closing box has been answered.
        QVERIFY(window->dialogs().spinner);
        QVERIFY(window->dialogs().spinner->isVisible());
        // The answerer counts from the start of the test: one box for the PID reset, one for the
        // question and one for the result make three.
        QVERIFY(answerer.wait_for_count(3, 8000));
        QCOMPARE(answerer.last().text, QStringLiteral("Formatação concluída com sucesso!"));
        QVERIFY(!window->dialogs().spinner);
        // Counted on the gauge's side: each command arrived exactly once, whatever the boxes said.
        QCOMPARE(session.gauge().formats(), 1);
        QCOMPARE(session.gauge().pid_resets(), 1);
    }

    void logo_upload_completes() {
        const QString picture = dir.filePath(QStringLiteral("logo.png"));
        // Wider than it is high, so the picture can't go out as it is: the gauge expects a square
        // of 240 by 240.
        QImage image(640, 480, QImage::Format_RGB32);
        image.fill(QColor(200, 40, 40));
        QVERIFY(QImageWriter(picture).write(image));

        DemoSession session(demo_link());
        const auto window = connected_window(session);
        QVERIFY(window);
        DialogAnswerer answerer;
        // The choice of picture is prepared first, since on_change_photo opens its dialogs within
        // the call.
        push_picture(answerer, picture);
        window->on_change_photo();
        // The transfer gets the long limit. The box is waited for separately because it follows
        // the last block.
        QVERIFY(session.receiver().wait_finished(30000));
        QVERIFY(answerer.wait_for_count(1, 5000));
        QCOMPARE(answerer.last().title, QStringLiteral("Sucesso"));
        QCOMPARE(session.receiver().command(), QStringLiteral("WRITE_OWNERLOGO"));
        QCOMPARE(session.receiver().errors(), QStringList{});
        // 240 * 240 * 2 is 115200 bytes, and at 32 bytes to a block that makes 3600 blocks.
        QCOMPARE(session.receiver().blocks_accepted(), 240 * 240 * 2 / 32);
        QVERIFY(window->session().serial); // the gauge stays connected
    }

    void flash_over_the_link_with_the_hosts_newer_image() {
        const QByteArray firmware(3000, '\x5A');
        host.put(QStringLiteral("/fw/K7Q4X_2_4_0.bin"), firmware);
        // The newer version is in place before the window exists, so no check made by this window
        // can still see 2.3.1.
        host.set_versions(
            "{\"Model\": \"K7Q4X\", \"LatestVersion\": \"2.4.0\", \"DownloadUrl\": \"" +
            host.url(QStringLiteral("/fw/K7Q4X_2_4_0.bin")).toUtf8() + "\"}");
        DemoSession session(demo_link());
        const auto window = connected_window(session);
        QVERIFY(window);
        DialogAnswerer answerer;
        answerer.push_button(QMessageBox::Yes);
        // Asked for directly, which spares the test the ten seconds before the check comes due by
        // itself.
        window->check_firmware_available();
        QVERIFY(session.receiver().wait_finished(30000));
        // Two boxes: the offer, answered with Yes, and the result. The seen() entries below are in
        // that order.
        QVERIFY(answerer.wait_for_count(2, 5000));
        QCOMPARE(answerer.seen()[0].title, QStringLiteral("Atualização disponível"));
        QCOMPARE(answerer.seen()[1].title, QStringLiteral("Sucesso"));
        QCOMPARE(session.receiver().command(), QStringLiteral("WRITE_INTERNAL_FLASH"));
        // XMODEM sends whole blocks and fills up the last one, so what was received may be longer
        // than the 3000 bytes. The comparison stops where the firmware ends.
        QCOMPARE(session.receiver().raw_image().left(firmware.size()), firmware);
    }

    void boot_explains_that_no_boot_loader_is_present() {
        DemoSession session(demo_link());
        const auto window = connected_window(session);
        QVERIFY(window);
        // Drops the bytes that connecting sent, so the empty record at the end speaks for BOOT
        // alone.
        session.gauge().clear_received();
        DialogAnswerer answerer;
        window->on_action_boot();
        // Read without waiting: on_action_boot comes back after its box has been answered.
        QCOMPARE(answerer.count(), 1);
        QCOMPARE(answerer.last().title, QStringLiteral("DFU"));
        QCOMPARE(answerer.last().icon, QMessageBox::Information);
        QVERIFY(answerer.last().text.startsWith(QStringLiteral("Demonstração: ")));
        QVERIFY(!window->dialogs().dfu_dialog);
        QVERIFY(window->session().serial); // nothing was sent, the link stays
        QCOMPARE(session.gauge().dfu_boots(), 0);
        QCOMPARE(session.gauge().received(), QByteArray());
    }

    // The configurator itself says nothing of a demonstration.
    void ordinary_window_says_conectado_only() {
        FakePorts ports;
        GaugeSimulator sim(&ports);
        MainWindow w(ports.lister());
        // One push by hand opens the link within the call, which is why the next line can check it
        // without a wait.
        w.session().usb_task();
        QVERIFY(w.session().serial);
        QCOMPARE(FormView(w).label_DeviceConnected->text(), QStringLiteral("Conectado"));
        // This simulator starts with two pages, where the demonstration's gauge has three. The
        // title is compared after the Read answer has been taken in.
        QVERIFY(SimulatedGauge::wait_until([&] { return w.document().page_qtd == 2; }, 5000));
        QCOMPARE(w.windowTitle(), QStringLiteral("Zorvex Connect *"));
    }
};

QTEST_MAIN(TestDemo)
#include "test_demo.moc"
