// The device commands of the main window: against the gauge simulator over a
// real pty (Read answer into the form, Save, PID reset, memory format and
// their confirmations), and against a recording port for the failure paths.
#include "app/spinner_dialog.h"
#include "app/zorvex_connect.h"
#include "device/zorvex_params.h"
#include "simulator/fake_ports.h"
#include "simulator/gauge_simulator.h"
#include "support/console_capture.h"
#include "support/dialog_answerer.h"
#include "support/form_view.h"
#include "support/test_ports.h"
#include "support/window_fixtures.h"

#include <QLabel>
#include <QtTest>

#include <memory>

namespace {

// A window connected to the simulator, with the answer to its Read request
// applied.
bool connect_and_read(MainWindow& w) {
    w.session().usb_task(); // the supervision tick, without waiting a second for it
    // Waits for two signs of the same answer, the serial number's label and the set of PIDs, so a
    // test doesn't start on a window that has taken in half of it. Gives false after 5 seconds,
    // which the callers turn into a failure with QVERIFY.
    return GaugeSimulator::wait_until(
        [&] {
            return FormView(w).label_SerialNumber->text() ==
                       QStringLiteral("Número de série: ZX-00042") &&
                   w.session().available_pids.has_value();
        },
        5000);
}

// Compares one recorded box field by field. QCOMPARE leaves just this helper on a mismatch: the
// test is marked as failed, but the calling test goes on with its next line.
void expect_box(const DialogAnswerer::Seen& seen, QMessageBox::Icon icon, const QString& title,
                const QString& text) {
    QCOMPARE(seen.type, QStringLiteral("QMessageBox"));
    QCOMPARE(seen.icon, icon);
    QCOMPARE(seen.title, title);
    QCOMPARE(seen.text, text);
}

// A form every reader of the Save takes: one page and the four numbers.
void fill_form(const FormView& ui) {
    // An empty or unreadable field makes the Save stop with a box, so these values have to be
    // readable ones. Tests of a single field call this first and then overwrite that field, which
    // leaves it the one field the box can name.
    ui.lineEdit_PagesNumber->setText(QStringLiteral("1"));
    ui.lineEdit_RpmShiftlight->setText(QStringLiteral("6500"));
    ui.lineEdit_TurboPressAlert->setText(QStringLiteral("1.50"));
    ui.lineEdit_HallmeterRichValue->setText(QStringLiteral("1.00"));
    ui.lineEdit_HallmeterLeanValue->setText(QStringLiteral("0.20"));
}

const QString SAVE_ERROR_TITLE = QStringLiteral("Erro ao salvar parâmetros");
const QString SAVED = QStringLiteral("Parâmetros salvos com sucesso!");
const QString FORMAT_DONE = QStringLiteral("Formatação concluída com sucesso!");
const QString UNCONFIRMED_TITLE = QStringLiteral("Sem confirmação do aparelho");
const QString NOTHING_SENT = QStringLiteral("Nada foi enviado ao aparelho. Corrija estes campos:");
// A line on the console, not the text of a box: unasked_confirmation waits for it there and checks
// that no box came with it.
const QString UNASKED_CONFIRMATION =
    QStringLiteral("Confirmação do aparelho ignorada: nenhum comando aguardava resposta.");

// What the warning of an unconfirmed command says, by its reason.
QString unconfirmed_text(const QString& command, bool link_closed) {
    // Any command other than "save" and "reset" gets the format's wording. The result is two
    // lines, the reason with its %1 filled in and then the consequence: ("save", false) gives "O
    // aparelho não confirmou a gravação dos parâmetros." and, under it, "Os valores podem não ter
    // sido gravados."
    QString what;
    QString consequence;
    if (command == QLatin1String("save")) {
        what = QStringLiteral("a gravação dos parâmetros");
        consequence = QStringLiteral("Os valores podem não ter sido gravados.");
    } else if (command == QLatin1String("reset")) {
        what = QStringLiteral("o reset dos PIDs disponíveis");
        consequence = QStringLiteral("A lista de PIDs pode não ter sido redefinida.");
    } else {
        what = QStringLiteral("a formatação da memória");
        consequence = QStringLiteral("A memória pode não ter sido formatada.");
    }
    const QString reason =
        link_closed
            ? QStringLiteral("A conexão com o aparelho foi encerrada antes de ele confirmar %1.")
            : QStringLiteral("O aparelho não confirmou %1.");
    return reason.arg(what) + QLatin1Char('\n') + consequence;
}

// Sends `command` ("save" or "reset") from the window, as the user does.
void send_command(MainWindow& w, const QString& command) {
    // Anything but "save" triggers the PID reset. The format has no branch here because it asks a
    // question first: its tests queue an answer before they trigger it.
    if (command == QLatin1String("save"))
        QTest::mouseClick(FormView(w).pushButton_ConfigParameters, Qt::LeftButton);
    else
        FormView(w).actionResetar_PIDs->trigger();
}

} // namespace

// Qt Test runs a slot once for each row that its _data partner adds, or just once when it has
// none. Each test builds its own window and its own simulator or recording port, so no form value,
// flag or cached page carries over from one row to the next. With the simulator, the ports are
// declared first, then the simulator, then the window: locals go in reverse order, so the window
// is destroyed while the other two still exist.
class TestCommands : public QObject {
    Q_OBJECT

private slots:
    // With the gauge simulator.
    void read_answer_fills_form_then_save();
    void save_of_three_pages_with_two_cached();
    void format_then_confirmation_data();
    void format_then_confirmation();
    void format_spinner_escaped_then_save();
    void format_never_confirmed_link_closes();
    void pid_reset_then_confirmation();
    void save_after_new_is_refused();
    void format_asks_first_data();
    void format_asks_first();
    void unconfirmed_command_warns_data();
    void unconfirmed_command_warns();
    void format_unconfirmed_data();
    void format_unconfirmed();
    void unasked_confirmation_data();
    void unasked_confirmation();
    // Without a link.
    void no_link_warnings_data();
    void no_link_warnings();
    // While a transfer holds the link.
    void refused_while_transfer_runs_data();
    void refused_while_transfer_runs();
    // With a recording port.
    void request_read_parameters_writes_read_request();
    void page_count_field_data();
    void page_count_field();
    void unreadable_field_data();
    void unreadable_field();
    void odd_field_forms_data();
    void odd_field_forms();
    void save_write_failure();
    void pid_reset_write_failure();
    void format_needs_open_port();
    void format_write_failure_console_only();
    void format_twice_keeps_one_spinner();
    void confirmation_after_pid_reset_is_a_save();
    void boost_toggle_enables_options();
};

void TestCommands::read_answer_fills_form_then_save() {
    // The whole round over the pty: the gauge's answer fills the form, four fields are edited, and
    // the Save that reaches the simulator is compared byte for byte. The other Save tests look at
    // parts of the command or build their expected text with the program's own function, so this
    // is the one that pins the written format.
    FakePorts ports;
    GaugeSimulator sim(&ports);
    MainWindow w(ports.lister());
    w.show();
    DialogAnswerer answerer;
    QVERIFY(connect_and_read(w));
    // Connecting sends a single Read request; a second one would show here as a 2.
    QCOMPARE(sim.read_requests(), 1);

    FormView ui{w};
    QCOMPARE(ui.lineEdit_TurboPressAlert->text(), QStringLiteral("1.50"));
    QVERIFY(ui.checkBox_ZeroPeakTurbo->isChecked());
    QCOMPARE(ui.lineEdit_RpmShiftlight->text(), QStringLiteral("6500"));
    QVERIFY(!ui.checkBox_BlinkShiftlight->isChecked());
    QCOMPARE(ui.lineEdit_HallmeterLeanValue->text(), QStringLiteral("0.20"));
    QCOMPARE(ui.lineEdit_HallmeterRichValue->text(), QStringLiteral("1.00"));
    QVERIFY(!ui.checkBox_FlexSensorPresent->isChecked());
    QVERIFY(ui.checkBox_BoostSensorPresent->isChecked());
    QVERIFY(ui.radioButton_Boost3barOption->isChecked());
    QVERIFY(ui.radioButton_Boost3barOption->isEnabled());
    QCOMPARE(ui.label_FirmwareVersion->text(), QStringLiteral("Software do aparelho: 2.3.1"));
    QCOMPARE(w.session().pid_masks_hex.front().second,
             std::optional<QString>(QStringLiteral("0xBE1FA813")));
    // Filling an untouched form from the gauge asks the user nothing.
    QCOMPARE(answerer.count(), 0);

    // Each edit takes a different way through the Save: the comma becomes a decimal point (2,25 is
    // sent as 2.25), the blanks around 7000 are cut off, the third boost option goes out as
    // BoostType 3, and the page count of 2 decides how many pages the command lists.
    ui.lineEdit_TurboPressAlert->setText(QStringLiteral("2,25"));
    ui.lineEdit_RpmShiftlight->setText(QStringLiteral(" 7000 "));
    ui.radioButton_BoostX300Option->setChecked(true);
    ui.lineEdit_PagesNumber->setText(QStringLiteral("2"));

    ConsoleCapture console;
    QTest::mouseClick(ui.pushButton_ConfigParameters, Qt::LeftButton);
    // The box comes with the gauge's confirmation over the pty, not with the click, so it has to
    // be waited for.
    QVERIFY(answerer.wait_for_count(1, 5000));
    expect_box(answerer.last(), QMessageBox::Information, QStringLiteral("Sucesso"),
               QStringLiteral("Parâmetros salvos com sucesso!"));

    QCOMPARE(w.document().page_qtd, 2);
    // Page 0 is stored from the selectors (the received page, all supported
    // by the masks); page 1 goes out as the gauge sent it.
    const QByteArray expected =
        "{\"Type\": \"Save\", \"TurboParameters\": {\"Alert\": 2.25, \"ZeroPowerOn\": 1}, "
        "\"ShiftParameters\": {\"ShiftLightThrs\": 7000, \"BlinkMode\": 0}, "
        "\"OxygenParameters\": {\"HallmeterLeanValue\": 0.2, \"HallmeterRichValue\": 1.0}, "
        "\"ScreenParameters\": {\"PageQtd\": 2, \"ScreensPIDs\": [{\"Page\": 0, \"PIDs\": "
        "{\"ExternArc\": 12, \"MainQuadrant\": 11, \"LeftSuperiorQuadrant\": 5, "
        "\"LeftInferiorQuadrant\": 13, \"RightSuperiorQuadrant\": 15, \"RightInferiorQuadrant\": "
        "4}}, "
        "{\"Page\": 1, \"PIDs\": {\"ExternArc\": 20, \"MainQuadrant\": 12, "
        "\"LeftSuperiorQuadrant\": 14, \"LeftInferiorQuadrant\": 17, "
        "\"RightSuperiorQuadrant\": 16, \"RightInferiorQuadrant\": 6}}]}, "
        "\"FlexSensorType\": {\"FlexType\": 0}, \"BoostSensorType\": {\"BoostType\": 3}}\n";
    QVERIFY(sim.last_save().has_value());
    // The simulator keeps the command without its closing line feed, so one is added back before
    // comparing with the bytes the port carries.
    QCOMPARE(*sim.last_save() + '\n', expected);
    // The console shows the same command without the line feed, hence chopped(1).
    QVERIFY(console.contains(QStringLiteral("TX SAVE: ") + QString::fromUtf8(expected.chopped(1))));
}

void TestCommands::save_of_three_pages_with_two_cached() {
    FakePorts ports;
    GaugeSimulator sim(&ports);
    MainWindow w(ports.lister());
    DialogAnswerer answerer;
    QVERIFY(connect_and_read(w));
    // The count asks for one page more than the cache is given: pages 0 and 1 have a record and
    // page 2 has none.
    FormView(w).lineEdit_PagesNumber->setText(QStringLiteral("3"));
    w.document().screens_cache[0] = PageRecord{{"ExternArc", 12}};
    w.document().screens_cache[1] = PageRecord{{"ExternArc", 20}};
    w.on_save_parameters();
    QVERIFY(answerer.wait_for_count(1, 5000));
    QVERIFY(sim.last_save().has_value());
    const auto save = nlohmann::ordered_json::parse(sim.last_save()->toStdString());
    const auto& pages = save["ScreenParameters"]["ScreensPIDs"];
    // The list follows the page count, not the number of cached pages.
    QCOMPARE(pages.size(), std::size_t{3});
    // A page without a record still goes out, with an empty PIDs object, so the page numbers have
    // no gap. The text has no blanks because dump() writes the parsed JSON compactly; ordered_json
    // keeps the keys in the order they were sent.
    QCOMPARE(pages[2].dump(), std::string(R"({"Page":2,"PIDs":{}})"));
}

void TestCommands::format_then_confirmation_data() {
    QTest::addColumn<bool>("edited"); // the user has typed since the gauge's last Read
    QTest::newRow("nothing typed since the last Read") << false;
    QTest::newRow("typed since the last Read") << true;
}

// Once the format is confirmed, the window shows what the gauge holds now,
// an erased memory, not the old values as if they were still on it. With
// nothing typed since the gauge's last Read, the window's values are the old
// gauge's and nothing is asked; typed values are asked about first.
void TestCommands::format_then_confirmation() {
    QFETCH(bool, edited);
    FakePorts ports;
    GaugeSimulator sim(&ports);
    // Long enough for the checks below to see the spinner and the flags before the confirmation
    // arrives, and short enough not to hold up the test.
    sim.set_format_delay_ms(300);
    MainWindow w(ports.lister());
    w.show();
    DialogAnswerer answerer;
    QVERIFY(connect_and_read(w));
    // Drops the Read request sent while connecting, so that what is received from here on is
    // exactly the format command and the new Read after it.
    sim.clear_received();
    FormView ui{w};
    if (edited) {
        // Typed with key events, as a user would: Ctrl+A selects the old 6500 and 7000 replaces
        // it. QLineEdit emits textEdited for typing but not for setText.
        ui.lineEdit_RpmShiftlight->setFocus();
        QTest::keyClick(ui.lineEdit_RpmShiftlight, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(ui.lineEdit_RpmShiftlight, QStringLiteral("7000"));
    }

    // The answers are used in the order the boxes open. They have to be queued before the trigger,
    // because the question is asked and answered inside it: one box is already counted when it
    // returns.
    answerer.push_button(QMessageBox::Yes);
    answerer.push_button(QMessageBox::Ok); // the format's end
    if (edited)
        answerer.push_button(QMessageBox::Yes); // load the gauge's values
    ui.actionFormatar_memoria->trigger();
    // The trigger comes back while the format is still running. The spinner stays up without
    // holding the caller, and the confirmation is picked up later from the event loop.
    QVERIFY(w.dialogs().spinner);
    QVERIFY(w.dialogs().spinner->isVisible());
    QCOMPARE(w.dialogs().spinner->windowTitle(), QStringLiteral("Processando"));
    QCOMPARE(w.dialogs().spinner->label->text(), QStringLiteral("Formatando memória..."));
    QCOMPARE(w.dialogs().spinner->parentWidget(), &w);
    // Two flags with different lives: is_formatting ends with the confirmation, while
    // memory_was_reset stays set until a later Read brings the PIDs again, as the end of this test
    // shows.
    QVERIFY(w.session().is_formatting);
    QVERIFY(w.session().memory_was_reset);
    QCOMPARE(answerer.count(), 1); // the question

    QVERIFY(answerer.wait_for_count(2, 5000));
    expect_box(answerer.seen()[1], QMessageBox::Information, QStringLiteral("Sucesso"),
               QStringLiteral("Formatação concluída com sucesso!"));
    QVERIFY(!w.dialogs().spinner);
    QVERIFY(!w.session().is_formatting);
    // Once the box is closed, the gauge is read again.
    QCOMPARE(sim.received(), QByteArray(CMD_FORMAT_MEMORY) + build_read_parameters().toUtf8());
    QCOMPARE(sim.formats(), 1);

    // The form fills a little after the box closes, since the gauge has to answer the new Read
    // first. The old alert was 1.50, so 0.00 can come only from that answer.
    QVERIFY(GaugeSimulator::wait_until(
        [&] { return ui.lineEdit_TurboPressAlert->text() == QStringLiteral("0.00"); }, 5000));
    // The question and the success box make 2; a typed value adds the box that asks before the
    // gauge's values replace it.
    QCOMPARE(answerer.count(), edited ? 3 : 2);
    if (edited) {
        // The box sets both values side by side for the field that was typed in: 7000 in the
        // window against 0 on the erased gauge. The queued Yes then lets the 0 in, which the next
        // check reads from the form.
        QCOMPARE(answerer.last().title, QStringLiteral("Valores diferentes no aparelho"));
        QVERIFY2(answerer.last().text.contains(
                     QStringLiteral("\nRPM ShiftLight: 7000 na janela, 0 no aparelho\n")),
                 qPrintable(answerer.last().text));
    }
    QCOMPARE(ui.lineEdit_RpmShiftlight->text(), QStringLiteral("0"));
    QCOMPARE(ui.lineEdit_HallmeterRichValue->text(), QStringLiteral("0.00"));
    QCOMPARE(ui.lineEdit_PagesNumber->text(), QStringLiteral("1"));
    QVERIFY(!ui.checkBox_ZeroPeakTurbo->isChecked());
    QVERIFY(!ui.checkBox_BoostSensorPresent->isChecked());
    // The erased memory knows no PIDs of the car yet.
    QCOMPARE(w.session().available_pids, std::optional<std::set<int>>(std::set<int>{}));
    // The new Read has cleared the flag the format set, although its set of PIDs is empty: an
    // empty set is an answer, unlike no set at all.
    QVERIFY(!w.session().memory_was_reset);
    // The serial number is still shown after the format.
    QCOMPARE(ui.label_SerialNumber->text(), QStringLiteral("Número de série: ZX-00042"));
}

void TestCommands::format_spinner_escaped_then_save() {
    FakePorts ports;
    GaugeSimulator sim(&ports);
    sim.set_format_delay_ms(60000); // no answer within the test
    MainWindow w(ports.lister());
    w.show();
    DialogAnswerer answerer;
    QVERIFY(connect_and_read(w));

    answerer.push_button(QMessageBox::Yes);
    FormView(w).actionFormatar_memoria->trigger();
    QVERIFY(w.dialogs().spinner && w.dialogs().spinner->isVisible());
    // A key sent before the window is on screen might not reach it, so the test waits until the
    // spinner is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(w.dialogs().spinner.data()));
    // Escape hides the spinner and does nothing else: the format was already sent, so
    // is_formatting stays set and its confirmation is still awaited.
    QTest::keyClick(w.dialogs().spinner.data(), Qt::Key_Escape);
    QVERIFY(!w.dialogs().spinner->isVisible());
    QVERIFY(w.session().is_formatting);

    FormView(w).lineEdit_PagesNumber->setText(QStringLiteral("1"));
    QTest::mouseClick(FormView(w).pushButton_ConfigParameters, Qt::LeftButton);
    QVERIFY(answerer.wait_for_count(2, 5000));
    // The gauge's confirmation doesn't say which command it belongs to. With the format still
    // pending, the first one to arrive is told as the format's end, even though here the Save
    // brought it.
    expect_box(answerer.last(), QMessageBox::Information, QStringLiteral("Sucesso"),
               QStringLiteral("Formatação concluída com sucesso!"));
    QVERIFY(sim.last_save().has_value());
    // That same confirmation ends the wait and releases the hidden spinner.
    QVERIFY(!w.session().is_formatting);
    QVERIFY(!w.dialogs().spinner);
}

void TestCommands::format_never_confirmed_link_closes() {
    FakePorts ports;
    GaugeSimulator sim(&ports);
    // Without a confirmation the wait can't end in success, so what ends it below is the closed
    // link.
    sim.set_confirm_formats(false);
    MainWindow w(ports.lister());
    w.show();
    DialogAnswerer answerer;
    QVERIFY(connect_and_read(w));

    answerer.push_button(QMessageBox::Yes);
    FormView(w).actionFormatar_memoria->trigger();
    QVERIFY(w.dialogs().spinner && w.dialogs().spinner->isVisible());
    QVERIFY(w.session().is_formatting);
    // The gauge is unplugged: with the link goes the wait for its answer,
    // and the user is told that the format was never confirmed.
    sim.unplug();
    QVERIFY(GaugeSimulator::wait_until([&] { return !w.session().serial; }, 3000));
    // Accepts a spinner that is already gone as well as one that is hidden and not yet released.
    QVERIFY(!w.dialogs().spinner || !w.dialogs().spinner->isVisible());
    QVERIFY(!w.session().is_formatting);
    QVERIFY(answerer.wait_for_count(2, 5000));
    expect_box(answerer.last(), QMessageBox::Warning, UNCONFIRMED_TITLE,
               unconfirmed_text(QStringLiteral("format"), true));
    // No modal window may be left behind, since it would keep the user from the main window.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);

    // Plugged in again, a confirmed Save is reported as what it is.
    sim.replug();
    QVERIFY(connect_and_read(w));
    FormView(w).lineEdit_PagesNumber->setText(QStringLiteral("1"));
    QTest::mouseClick(FormView(w).pushButton_ConfigParameters, Qt::LeftButton);
    QVERIFY(answerer.wait_for_count(3, 5000));
    // The same message would have ended the format had its wait outlived the link. After the
    // reconnection it is told as a Save, so the closed link has cleared the pending format.
    expect_box(answerer.last(), QMessageBox::Information, QStringLiteral("Sucesso"),
               QStringLiteral("Parâmetros salvos com sucesso!"));
}

void TestCommands::pid_reset_then_confirmation() {
    FakePorts ports;
    GaugeSimulator sim(&ports);
    // The simulator is told to answer PID resets here; unconfirmed_command_warns covers the gauge
    // that stays silent.
    sim.set_confirm_pid_resets(true);
    MainWindow w(ports.lister());
    DialogAnswerer answerer;
    QVERIFY(connect_and_read(w));
    QVERIFY(!w.session().memory_was_reset);
    sim.clear_received();

    FormView(w).actionResetar_PIDs->trigger();
    // Set as soon as the command is written, before any answer. Unlike the format, the reset asks
    // no question and shows no spinner: the one box counted below is the confirmation's.
    QVERIFY(w.session().memory_was_reset);
    QVERIFY(!w.session().is_formatting);
    QVERIFY(!w.dialogs().spinner);
    QVERIFY(answerer.wait_for_count(1, 5000));
    // The text speaks of saved parameters although a reset was sent: the confirmation doesn't name
    // its command, and with no format pending it is told as a Save.
    expect_box(answerer.last(), QMessageBox::Information, QStringLiteral("Sucesso"),
               QStringLiteral("Parâmetros salvos com sucesso!"));
    QCOMPARE(sim.received(), QByteArray(CMD_RESET_PIDS));
    QCOMPARE(sim.pid_resets(), 1);
    // Cleared only by the next "PIDsAvailables" block.
    QVERIFY(w.session().memory_was_reset);
}

void TestCommands::format_asks_first_data() {
    QTest::addColumn<QString>("answer");
    QTest::newRow("No") << "no";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("Yes") << "yes";
}

void TestCommands::format_asks_first() {
    // One test for the three ways to answer. The recording port stands in for the gauge, so a
    // refused format can be shown to have written nothing at all.
    QFETCH(QString, answer);
    QuietWindow win(Link::recorded);
    win.w.show();
    DialogAnswerer answerer;
    if (answer == QLatin1String("yes"))
        answerer.push_button(QMessageBox::Yes);
    else if (answer == QLatin1String("no"))
        answerer.push_button(QMessageBox::No);
    else
        answerer.push_escape();
    // Started after the window is built, so that lines printed while it was set up don't count
    // against the empty console expected below.
    ConsoleCapture console;
    win.ui.actionFormatar_memoria->trigger();
    QCOMPARE(answerer.count(), 1);
    expect_box(answerer.last(), QMessageBox::Question, QStringLiteral("Formatar memória"),
               QStringLiteral("Formatar a memória apaga tudo o que está gravado no aparelho: os "
                              "parâmetros, as páginas de tela, a foto do logotipo e a lista de "
                              "PIDs do veículo. Isso não pode ser desfeito.\n\n"
                              "Deseja formatar a memória agora?"));
    // No is the default, so pressing Enter without reading doesn't erase the gauge.
    QCOMPARE(answerer.last().default_button, QMessageBox::No);
    if (answer != QLatin1String("yes")) {
        // Escape has to come out as No too: both rows end here with the same button, and neither
        // may write, flush, print or set a flag.
        QCOMPARE(answerer.last().pressed, QMessageBox::No);
        QVERIFY(win.port->written.isEmpty());
        QCOMPARE(win.port->flushes, 0);
        QVERIFY(!win.w.session().is_formatting);
        QVERIFY(!win.w.session().memory_was_reset);
        QVERIFY(!win.w.dialogs().spinner);
        QVERIFY(console.lines().isEmpty());
        return;
    }
    QCOMPARE(win.port->written, QByteArray(CMD_FORMAT_MEMORY));
    // The format is the command that flushes the port after writing; the Save, the PID reset and
    // the Read request leave it at 0 flushes in their own tests.
    QCOMPARE(win.port->flushes, 1);
    QVERIFY(win.w.session().is_formatting);
    QVERIFY(win.w.session().memory_was_reset);
    QVERIFY(win.w.dialogs().spinner && win.w.dialogs().spinner->isVisible());
}

void TestCommands::unconfirmed_command_warns_data() {
    QTest::addColumn<QString>("command"); // "save" or "reset"
    QTest::addColumn<QString>("gauge");   // "silent", "late" or "unplugged"
    // Two commands by three gauges make six rows, named like "save, late".
    for (const char* command : {"save", "reset"}) {
        for (const char* gauge : {"silent", "late", "unplugged"})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(command, gauge)))
                << QString::fromLatin1(command) << QString::fromLatin1(gauge);
    }
}

void TestCommands::unconfirmed_command_warns() {
    QFETCH(QString, command);
    QFETCH(QString, gauge);
    FakePorts ports;
    GaugeSimulator sim(&ports);
    // Just the late gauge confirms. Its answer comes after 2000 ms while the wait is cut to 200
    // ms, so the warning is sure to be there first. The silent gauge runs out the same 200 ms, and
    // the unplugged one gets 60 seconds, so that the closed link and not the clock ends its wait.
    const bool confirms = gauge == QLatin1String("late");
    sim.set_confirm_saves(confirms);
    sim.set_confirm_pid_resets(confirms);
    sim.set_confirmation_delay_ms(2000);
    MainWindow w(ports.lister());
    // Past the wait only in the rows that wait for it.
    w.session().confirmation_timeouts.save_ms = gauge == QLatin1String("unplugged") ? 60000 : 200;
    DialogAnswerer answerer;
    QVERIFY(connect_and_read(w));
    fill_form(FormView(w));

    send_command(w, command);
    // The command must have reached the simulator before the cable is pulled. Otherwise the link
    // could close on a command still on its way, which is a different case.
    QVERIFY(GaugeSimulator::wait_until(
        [&] { return sim.last_save().has_value() || sim.pid_resets() == 1; }, 5000));
    if (gauge == QLatin1String("unplugged"))
        sim.unplug();
    QVERIFY(answerer.wait_for_count(1, 5000));
    // The second argument picks the reason: a closed link for the unplugged gauge, a missing
    // answer for the other two.
    expect_box(answerer.last(), QMessageBox::Warning, UNCONFIRMED_TITLE,
               unconfirmed_text(command, gauge == QLatin1String("unplugged")));
    if (confirms) {
        // The confirmation that still comes is told as ever.
        QVERIFY(answerer.wait_for_count(2, 5000));
        expect_box(answerer.last(), QMessageBox::Information, QStringLiteral("Sucesso"), SAVED);
    }
    // Leaves time for a box that shouldn't come, such as a second warning for the same command.
    // 300 ms is longer than the shortened wait of 200 ms.
    QTest::qWait(300);
    QCOMPARE(answerer.count(), confirms ? 2 : 1);
}

void TestCommands::format_unconfirmed_data() {
    QTest::addColumn<bool>("late"); // the gauge confirms after the wait, or never
    QTest::newRow("never, then a Save") << false;
    QTest::newRow("late") << true;
}

void TestCommands::format_unconfirmed() {
    QFETCH(bool, late);
    FakePorts ports;
    GaugeSimulator sim(&ports);
    sim.set_confirm_formats(late);
    // Ten times the wait set below. In the late row the warning comes at about 200 ms and the
    // confirmation at about 2000 ms; in the other row this delay plays no part.
    sim.set_format_delay_ms(2000);
    MainWindow w(ports.lister());
    w.session().confirmation_timeouts.format_ms = 200;
    w.show();
    DialogAnswerer answerer;
    QVERIFY(connect_and_read(w));
    fill_form(FormView(w));

    answerer.push_button(QMessageBox::Yes);
    FormView(w).actionFormatar_memoria->trigger();
    QVERIFY(w.dialogs().spinner && w.dialogs().spinner->isVisible());
    // The question is box 1 and the warning box 2. No button is queued for the warning.
    QVERIFY(answerer.wait_for_count(2, 5000));
    expect_box(answerer.last(), QMessageBox::Warning, UNCONFIRMED_TITLE,
               unconfirmed_text(QStringLiteral("format"), false));
    QVERIFY(!w.dialogs().spinner || !w.dialogs().spinner->isVisible());
    // The wait is over, but memory_was_reset stays: the command did go out, and the gauge may have
    // erased its memory without saying so.
    QVERIFY(!w.session().is_formatting);
    QVERIFY(w.session().memory_was_reset);
    // The time-out leaves the link open, which is why the warning doesn't speak of a closed
    // connection and why the gauge can still answer later.
    QVERIFY(w.session().serial && w.session().serial->is_open());

    if (late) {
        QVERIFY(answerer.wait_for_count(3, 5000));
        // Though is_formatting is already false, a confirmation that comes late is still told as
        // the format's, as long as no other command was sent in between.
        expect_box(answerer.last(), QMessageBox::Information, QStringLiteral("Sucesso"),
                   FORMAT_DONE);
        return;
    }
    // The next Save's confirmation is the Save's.
    QTest::mouseClick(FormView(w).pushButton_ConfigParameters, Qt::LeftButton);
    QVERIFY(answerer.wait_for_count(3, 5000));
    // Compare format_spinner_escaped_then_save: there the format was still being waited for and
    // took the Save's confirmation. Here its wait has run out, so the newer command gets it.
    expect_box(answerer.last(), QMessageBox::Information, QStringLiteral("Sucesso"), SAVED);
}

void TestCommands::unasked_confirmation_data() {
    QTest::addColumn<QString>("before"); // what the window sent before
    // Three ways to have no command waiting: none was sent, the one sent has been answered, or its
    // wait ended with the link.
    QTest::newRow("nothing sent") << "nothing";
    QTest::newRow("a confirmed Save") << "confirmed save";
    QTest::newRow("a Save whose link closed") << "link closed";
}

void TestCommands::unasked_confirmation() {
    QFETCH(QString, before);
    FakePorts ports;
    GaugeSimulator sim(&ports);
    MainWindow w(ports.lister());
    DialogAnswerer answerer;
    QVERIFY(connect_and_read(w));
    fill_form(FormView(w));
    // How many boxes the setup itself brings, raised just before each wait: 0, 1 or 1 by row. The
    // last check compares with it, so any box more comes from the unasked confirmation.
    int boxes = 0;
    if (before == QLatin1String("confirmed save")) {
        send_command(w, QStringLiteral("save"));
        QVERIFY(answerer.wait_for_count(++boxes, 5000));
        QCOMPARE(answerer.last().text, SAVED);
    } else if (before == QLatin1String("link closed")) {
        // With no confirmation, the Save is still waiting when the cable is pulled. The test waits
        // for the command to arrive first, so that the link closes on a command the gauge has
        // seen.
        sim.set_confirm_saves(false);
        send_command(w, QStringLiteral("save"));
        QVERIFY(GaugeSimulator::wait_until([&] { return sim.last_save().has_value(); }, 5000));
        sim.unplug();
        QVERIFY(answerer.wait_for_count(++boxes, 5000)); // its warning
        sim.replug();
        // The confirmation needs a working link to arrive, so the window is connected again first.
        QVERIFY(connect_and_read(w));
    }

    ConsoleCapture console;
    sim.send_confirmation();
    QVERIFY(
        GaugeSimulator::wait_until([&] { return console.contains(UNASKED_CONFIRMATION); }, 5000));
    // The message is still logged as received; just the box is left out.
    QVERIFY(console.contains(
        QStringLiteral("RX: {\"Type\": \"Read\", \"SaveConfirmationMessage\": \"OK\"}")));
    // Gives a box that shouldn't come the time to show up.
    QTest::qWait(200);
    QCOMPARE(answerer.count(), boxes);
}

void TestCommands::no_link_warnings_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("text");
    // The format's text ends with a full stop and the other two don't. The boxes are compared
    // exactly, so the difference matters here.
    QTest::newRow("save") << "save" << QString::fromUtf8("Dispositivo não conectado");
    QTest::newRow("PID reset") << "reset" << QString::fromUtf8("Dispositivo não conectado");
    QTest::newRow("format") << "format" << QString::fromUtf8("Dispositivo não conectado.");
}

void TestCommands::no_link_warnings() {
    QFETCH(QString, action);
    QFETCH(QString, text);
    QuietWindow win;
    // Page 3 is cached and the count is set to 2 so that a Save that went further than the warning
    // would leave traces: it would store the current page and take over the count.
    win.w.document().screens_cache[3] = PageRecord{{"ExternArc", 12}};
    win.ui.lineEdit_PagesNumber->setText(QStringLiteral("2"));
    DialogAnswerer answerer;
    ConsoleCapture console;
    if (action == QLatin1String("save"))
        QTest::mouseClick(win.ui.pushButton_ConfigParameters, Qt::LeftButton);
    else if (action == QLatin1String("reset"))
        win.ui.actionResetar_PIDs->trigger();
    else
        win.ui.actionFormatar_memoria->trigger();
    QCOMPARE(answerer.count(), 1);
    expect_box(answerer.last(), QMessageBox::Warning, QStringLiteral("Erro"), text);
    QVERIFY(!win.w.session().memory_was_reset);
    QVERIFY(!win.w.session().is_formatting);
    QVERIFY(!win.w.dialogs().spinner);
    // The link is checked before the form is read: the count is still 0 and the cache still holds
    // its single page.
    QCOMPARE(win.w.document().page_qtd, 0);
    QCOMPARE(win.w.document().screens_cache.size(), std::size_t{1});
    QVERIFY(console.starting_with(QStringLiteral("TX SAVE:")).isEmpty());
}

void TestCommands::refused_while_transfer_runs_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("linked");
    QTest::addColumn<QString>("line"); // empty: the no-link warning instead
    // Only the start of the console line differs by command, so the common end is kept once.
    const QString busy = QStringLiteral(" não iniciada: outra transferência em andamento.");
    QTest::newRow("save") << "save" << true << QStringLiteral("Gravação dos parâmetros") + busy;
    QTest::newRow("PID reset") << "reset" << true << QStringLiteral("Redefinição dos PIDs") + busy;
    QTest::newRow("format") << "format" << true << QStringLiteral("Formatação da memória") + busy;
    // The missing link is still told first.
    QTest::newRow("save, no link") << "save" << false << QString();
    QTest::newRow("PID reset, no link") << "reset" << false << QString();
    QTest::newRow("format, no link") << "format" << false << QString();
}

void TestCommands::refused_while_transfer_runs() {
    QFETCH(QString, action);
    QFETCH(bool, linked);
    QFETCH(QString, line);
    QuietWindow win(linked ? Link::recorded : Link::none);
    win.ui.lineEdit_PagesNumber->setText(QStringLiteral("2"));
    DialogAnswerer answerer;
    ConsoleCapture console;
    {
        // The session counts as busy while this object lives. The inner block ends it before the
        // checks, so they see what the refused command left behind.
        TransferScope transfer(win.w.session());
        if (action == QLatin1String("save"))
            QTest::mouseClick(win.ui.pushButton_ConfigParameters, Qt::LeftButton);
        else if (action == QLatin1String("reset"))
            win.ui.actionResetar_PIDs->trigger();
        else
            win.ui.actionFormatar_memoria->trigger();
    }
    if (linked) {
        QCOMPARE(answerer.count(), 0);
        // The whole console is compared, so this one line is all that was printed. A busy link is
        // told there and not in a box, unlike a missing one.
        QCOMPARE(console.lines(), QStringList{line});
        QVERIFY(win.port->written.isEmpty());
        QCOMPARE(win.port->flushes, 0);
    } else {
        QCOMPARE(answerer.count(), 1);
        QCOMPARE(answerer.last().icon, QMessageBox::Warning);
        // startsWith, because the format's text has a full stop at the end and the others have
        // none.
        QVERIFY(answerer.last().text.startsWith(QStringLiteral("Dispositivo não conectado")));
        QVERIFY(console.lines().isEmpty());
    }
    // In both cases the refusal comes before anything is changed: no flag, no spinner, no page
    // count, and no page stored in the cache.
    QVERIFY(!win.w.session().memory_was_reset);
    QVERIFY(!win.w.session().is_formatting);
    QVERIFY(!win.w.dialogs().spinner);
    QCOMPARE(win.w.document().page_qtd, 0);
    QVERIFY(win.w.document().screens_cache.empty());
}

void TestCommands::request_read_parameters_writes_read_request() {
    QuietWindow win(Link::recorded);
    win.w.session().request_read_parameters();
    QCOMPARE(win.port->written, build_read_parameters().toUtf8());
    // The expected bytes above come from the program's own function, so a change to the request
    // would change both sides alike. The fixed length catches one that alters its size.
    QCOMPARE(win.port->written.size(), 202);
    QCOMPARE(win.port->flushes, 0);
    QuietWindow unlinked;
    unlinked.w.session().request_read_parameters(); // nothing to write to, nothing happens
}

void TestCommands::page_count_field_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pages"); // -100: refused with the critical box
    // -100 marks a refusal. It can't be taken for an accepted count, since no row sends that
    // number; -2 is a count the Save does accept.
    QTest::newRow("2") << "2" << 2;
    QTest::newRow("blanks") << " \t3  " << 3;
    QTest::newRow("plus") << "+1" << 1;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("negative") << "-2" << -2;
    QTest::newRow("above the field's range") << "12" << 12;
    // Together with the row for MAX_SAVE_PAGE_QTD + 1, this pins the limit on both sides.
    QTest::newRow("largest accepted") << QString::number(MAX_SAVE_PAGE_QTD) << MAX_SAVE_PAGE_QTD;
    QTest::newRow("empty") << "" << -100;
    QTest::newRow("blanks only") << "   " << -100;
    QTest::newRow("decimal") << "1.5" << -100;
    QTest::newRow("letters") << "dois" << -100;
    QTest::newRow("sign only") << "-" << -100;
    QTest::newRow("two signs") << "+-2" << -100;
    // Doesn't fit in an int, while 2147483647 below does and is refused for being above the limit:
    // two different reasons with the same result.
    QTest::newRow("beyond int") << "99999999999" << -100;
    QTest::newRow("above the largest") << QString::number(MAX_SAVE_PAGE_QTD + 1) << -100;
    QTest::newRow("int max") << "2147483647" << -100;
}

void TestCommands::page_count_field() {
    QFETCH(QString, text);
    QFETCH(int, pages);
    QuietWindow win(Link::recorded);
    fill_form(win.ui);
    // A count that no row enters, so a refused Save that still took over the field would show.
    win.w.document().page_qtd = 7;
    win.ui.lineEdit_PagesNumber->setText(text);
    DialogAnswerer answerer;
    ConsoleCapture console;
    win.w.on_save_parameters();
    if (pages == -100) {
        QCOMPARE(answerer.count(), 1);
        QCOMPARE(answerer.last().icon, QMessageBox::Critical);
        QCOMPARE(answerer.last().title, QStringLiteral("Erro ao salvar parâmetros"));
        // The page count has its own message; the box listing unreadable fields, tested in
        // unreadable_field, covers the four numbers.
        QVERIFY(answerer.last().text.contains(QStringLiteral("número de páginas")));
        QVERIFY(win.port->written.isEmpty());
        QCOMPARE(win.w.document().page_qtd, 7);
        QVERIFY(console.starting_with(QStringLiteral("TX SAVE:")).isEmpty());
        // The current page's selections were stored before the count was read.
        const auto stored = win.w.document().screens_cache.find(win.w.document().current_page);
        QVERIFY(stored != win.w.document().screens_cache.end());
        QCOMPARE(stored->second.size(), size_t(6));
        QVERIFY(stored->second.contains("RightInferiorQuadrant"));
        return;
    }
    // No success box either: the recording port sends no confirmation.
    QCOMPARE(answerer.count(), 0);
    QCOMPARE(win.w.document().page_qtd, pages);
    // Built after the Save, because the Save first stores the current page in the cache this
    // reads. It checks that the right form, cache and count were passed on; the exact text is
    // pinned in read_answer_fills_form_then_save.
    const QByteArray expected =
        build_save_parameters(win.w.form_state(), win.w.document().screens_cache, pages).toUtf8();
    QCOMPARE(win.port->written, expected);
    QCOMPARE(win.port->flushes, 0);
    const auto save = nlohmann::ordered_json::parse(expected.toStdString());
    // A count of 0 or -2 gives an empty page list, so the negative count is held at 0 for the
    // comparison.
    QCOMPARE(save["ScreenParameters"]["ScreensPIDs"].size(), std::size_t(std::max(pages, 0)));
    QCOMPARE(console.starting_with(QStringLiteral("TX SAVE:")),
             QStringList{QStringLiteral("TX SAVE: ") + QString::fromUtf8(expected.chopped(1))});
}

void TestCommands::save_after_new_is_refused() {
    FakePorts ports;
    GaugeSimulator sim(&ports);
    MainWindow w(ports.lister());
    DialogAnswerer answerer;
    QVERIFY(connect_and_read(w));
    w.document().is_dirty = false; // Novo starts from here without asking
    // Starting anew leaves the four number fields empty although the gauge is connected and has
    // values. Saving at that point would have nothing real to send.
    w.action_new();
    FormView(w).lineEdit_PagesNumber->setText(QStringLiteral("2"));
    ConsoleCapture console;
    QTest::mouseClick(FormView(w).pushButton_ConfigParameters, Qt::LeftButton);
    QCOMPARE(answerer.count(), 1);
    // The gauge's thresholds are not overwritten with zeros.
    expect_box(answerer.last(), QMessageBox::Critical, SAVE_ERROR_TITLE,
               NOTHING_SENT + QStringLiteral("\n\nRPM ShiftLight: vazio\n"
                                             "Alerta pressão de turbo: vazio\n"
                                             "Hallmeter mistura rica: vazio\n"
                                             "Hallmeter mistura pobre: vazio"));
    QVERIFY(console.starting_with(QStringLiteral("TX SAVE:")).isEmpty());
    // A Save that was sent in spite of the box would need a moment to cross the pty.
    QTest::qWait(200);
    QVERIFY(!sim.last_save());
}

void TestCommands::unreadable_field_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line"); // the field's line in the box
    const QString shift = QStringLiteral("lineEdit_RpmShiftlight");
    // %1 takes the text as the box quotes it, with the blanks around it cut off: " 12a " is shown
    // as "12a".
    const QString whole =
        QStringLiteral("RPM ShiftLight: \"%1\" não é um número inteiro (ex.: 6500)");
    QTest::newRow("shift light: empty") << shift << ""
                                        << "RPM ShiftLight: vazio";
    QTest::newRow("shift light: blanks") << shift << "  \t "
                                         << "RPM ShiftLight: vazio";
    QTest::newRow("shift light: letters") << shift << "abc9x" << whole.arg("abc9x");
    // In Brazil 6.500 is a common way to write 6500. It is refused rather than read as 6.5 or
    // guessed to be 6500.
    QTest::newRow("shift light: thousands point") << shift << "6.500" << whole.arg("6.500");
    QTest::newRow("shift light: decimal") << shift << "6500.0" << whole.arg("6500.0");
    QTest::newRow("shift light: comma") << shift << "6500,5" << whole.arg("6500,5");
    QTest::newRow("shift light: exponent") << shift << "1e3" << whole.arg("1e3");
    QTest::newRow("shift light: sign only") << shift << "-" << whole.arg("-");
    QTest::newRow("shift light: trailing letter") << shift << " 12a " << whole.arg("12a");
    QTest::newRow("shift light: inner blank") << shift << "6 500" << whole.arg("6 500");
    // These are digits in Unicode but not the ASCII 0 to 9, and the field takes just the latter.
    QTest::newRow("shift light: other digits")
        << shift << QString::fromUtf8("٦٥٠٠") << whole.arg(QString::fromUtf8("٦٥٠٠"));
    const struct {
        const char* name;
        const char* caption;
    } decimals[] = {{"lineEdit_TurboPressAlert", "Alerta pressão de turbo"},
                    {"lineEdit_HallmeterRichValue", "Hallmeter mistura rica"},
                    {"lineEdit_HallmeterLeanValue", "Hallmeter mistura pobre"}};
    // The three decimal fields follow the same rules, so each gets the same 13 rows under its own
    // caption.
    for (const auto& d : decimals) {
        const QString caption = QString::fromUtf8(d.caption);
        const QString number = caption + QStringLiteral(": \"%1\" não é um número (ex.: 1,5)");
        // Starts a row and fills its first column, the field's name. The caller adds the other
        // two, the text and the line expected in the box.
        const auto row = [&](const char* what) -> QTestData& {
            return QTest::newRow(qPrintable(caption + QStringLiteral(": ") + QLatin1String(what)))
                   << QString::fromLatin1(d.name);
        };
        row("empty") << "" << caption + QStringLiteral(": vazio");
        row("blanks") << "   " << caption + QStringLiteral(": vazio");
        row("letters") << "abc" << number.arg("abc");
        // The comma counts as a decimal point, so this would hold two of them, like 1.2.3 below.
        row("two points after comma") << "1.234,5" << number.arg("1.234,5");
        row("two points") << "1.2.3" << number.arg("1.2.3");
        row("lone point") << "." << number.arg(".");
        row("sign only") << "+" << number.arg("+");
        row("exponent without digits") << "1e" << number.arg("1e");
        row("inner blank") << "1 5" << number.arg("1 5");
        // The C library's strtod would take "inf", "nan" and "0x10" as numbers; none of them is a
        // value to send to the gauge.
        row("infinity word") << "inf" << number.arg("inf");
        row("not-a-number word") << "nan" << number.arg("nan");
        row("hex") << "0x10" << number.arg("0x10");
        // Well formed, but beyond the largest double, about 1.8e308. The opposite case, 1e-400, is
        // accepted as zero in odd_field_forms.
        row("too large") << "1e400" << number.arg("1e400");
    }
    // A long text is shown shortened.
    QTest::newRow("long text") << shift << QString(60, QLatin1Char('x'))
                               << whole.arg(QString(40, QLatin1Char('x')) + QChar(0x2026));
}

void TestCommands::unreadable_field() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, line);
    QuietWindow win(Link::recorded);
    fill_form(win.ui);
    win.w.document().page_qtd = 7;
    auto* edit = win.w.findChild<QLineEdit*>(field);
    QVERIFY(edit);
    edit->setText(text);
    DialogAnswerer answerer;
    ConsoleCapture console;
    QTest::mouseClick(win.ui.pushButton_ConfigParameters, Qt::LeftButton);
    // The other fields hold readable values, so there is a single box and its list has exactly one
    // line.
    QCOMPARE(answerer.count(), 1);
    expect_box(answerer.last(), QMessageBox::Critical, SAVE_ERROR_TITLE,
               NOTHING_SENT + QStringLiteral("\n\n") + line);
    QVERIFY(win.port->written.isEmpty());
    QVERIFY(console.starting_with(QStringLiteral("TX SAVE:")).isEmpty());
    // The refusal comes before the page count is taken over, even though the count itself was
    // readable.
    QCOMPARE(win.w.document().page_qtd, 7);
    QCOMPARE(edit->text(), text); // the field keeps what the user typed
    // The field is named by the caption the window shows beside it.
    auto* label = win.w.findChild<QLabel*>(QStringLiteral("label_") + field.mid(9));
    // mid(9) cuts off "lineEdit_", which is 9 characters long: lineEdit_RpmShiftlight leads to
    // label_RpmShiftlight. A field renamed without its label would fail here.
    QVERIFY(label);
    // The & marks the shortcut letter and isn't shown, and the label's closing colon isn't part of
    // the caption. Both go before comparing with the text in the box.
    QString caption = label->text().remove(QLatin1Char('&'));
    if (caption.endsWith(QLatin1Char(':')))
        caption.chop(1);
    QVERIFY2(line.startsWith(caption + QStringLiteral(": ")), qPrintable(caption));
    // The current page's selections were stored, as before any refusal.
    QVERIFY(win.w.document().screens_cache.count(win.w.document().current_page));
}

void TestCommands::odd_field_forms_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sent"); // the value in the Save command
    const QString alert = QStringLiteral("lineEdit_TurboPressAlert");
    const QString shift = QStringLiteral("lineEdit_RpmShiftlight");
    QTest::newRow("comma") << alert << "1,5"
                           << "1.5";
    QTest::newRow("blanks around") << alert << " \t2.25  "
                                   << "2.25";
    // A decimal value is sent with a point even when it is whole, so the gauge's field stays a
    // floating-point number in the JSON.
    QTest::newRow("integer") << alert << "7"
                             << "7.0";
    QTest::newRow("leading point") << alert << ".5"
                                   << "0.5";
    QTest::newRow("trailing point") << alert << "5."
                                    << "5.0";
    QTest::newRow("plus sign") << alert << "+3"
                               << "3.0";
    QTest::newRow("negative comma") << alert << "-0,25"
                                    << "-0.25";
    QTest::newRow("exponent") << alert << "2.5E-2"
                              << "0.025";
    // Below the smallest double, so it becomes 0 and is accepted, while 1e400 is refused.
    QTest::newRow("too small reads as zero") << alert << "1e-400"
                                             << "0.0";
    QTest::newRow("rich, comma") << "lineEdit_HallmeterRichValue"
                                 << "0,95"
                                 << "0.95";
    QTest::newRow("lean, blanks") << "lineEdit_HallmeterLeanValue"
                                  << " 0.2 "
                                  << "0.2";
    QTest::newRow("shift, blanks") << shift << "  7000 "
                                   << "7000";
    QTest::newRow("shift, plus") << shift << "+8"
                                 << "8";
    QTest::newRow("shift, leading zeros") << shift << "0006500"
                                          << "6500";
    QTest::newRow("shift, zero") << shift << "0"
                                 << "0";
    // Clamped and not refused: the value is held between 0 and 4294967295, the range of an
    // unsigned 32-bit number. -10 becomes 0, and the next row's 99999999999 becomes the upper end.
    QTest::newRow("shift, negative clamped") << shift << "-10"
                                             << "0";
    QTest::newRow("shift, above 32 bits clamped") << shift << "99999999999"
                                                  << "4294967295";
}

void TestCommands::odd_field_forms() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, sent);
    QuietWindow win(Link::recorded);
    fill_form(win.ui);
    win.w.findChild<QLineEdit*>(field)->setText(text);
    DialogAnswerer answerer;
    win.w.on_save_parameters();
    QCOMPARE(answerer.count(), 0);
    const auto save = nlohmann::ordered_json::parse(win.port->written.toStdString());
    // Finds the field's place in the command. The last branch takes any other name, here the lean
    // value's.
    const auto& value = field == QLatin1String("lineEdit_TurboPressAlert")
                            ? save["TurboParameters"]["Alert"]
                        : field == QLatin1String("lineEdit_RpmShiftlight")
                            ? save["ShiftParameters"]["ShiftLightThrs"]
                        : field == QLatin1String("lineEdit_HallmeterRichValue")
                            ? save["OxygenParameters"]["HallmeterRichValue"]
                            : save["OxygenParameters"]["HallmeterLeanValue"];
    // Compared as text, since 7 and 7.0 are equal as numbers and the row for "7" has to tell them
    // apart.
    QCOMPARE(QString::fromStdString(value.dump()), sent);
}

void TestCommands::save_write_failure() {
    QuietWindow win(Link::recorded);
    win.port->fail_write = true;
    fill_form(win.ui);
    DialogAnswerer answerer;
    win.w.on_save_parameters();
    QCOMPARE(answerer.count(), 1);
    // The text is the port's own error message, shown as it is under the Save's title.
    expect_box(answerer.last(), QMessageBox::Critical, QStringLiteral("Erro ao salvar parâmetros"),
               QStringLiteral("escrita recusada"));
    QCOMPARE(win.w.document().page_qtd, 1); // what was done before the failure stays done
}

void TestCommands::pid_reset_write_failure() {
    QuietWindow win(Link::recorded);
    win.port->fail_write = true;
    DialogAnswerer answerer;
    win.w.reset_pids();
    QCOMPARE(answerer.count(), 1);
    expect_box(answerer.last(), QMessageBox::Critical,
               QStringLiteral("Erro ao solicitar reset de PIDs disponíveis"),
               QStringLiteral("escrita recusada"));
    // The flag is set after the write has succeeded, so a reset that never went out isn't waited
    // for.
    QVERIFY(!win.w.session().memory_was_reset);

    // The same window tries again: the failure must leave nothing behind that blocks the next
    // reset.
    win.port->fail_write = false;
    win.w.reset_pids();
    // Still the one box from the failure, since a reset that is written asks and tells nothing by
    // itself.
    QCOMPARE(answerer.count(), 1);
    QCOMPARE(win.port->written, QByteArray(CMD_RESET_PIDS));
    QCOMPARE(win.port->flushes, 0);
    QVERIFY(win.w.session().memory_was_reset);
}

void TestCommands::format_needs_open_port() {
    QuietWindow win(Link::recorded);
    // A port object exists but isn't open, which the format treats like no link at all. The one
    // box is the warning, so the question isn't asked for a command that couldn't be sent.
    win.port->open_now = false;
    DialogAnswerer answerer;
    win.w.on_memory_format();
    QCOMPARE(answerer.count(), 1);
    expect_box(answerer.last(), QMessageBox::Warning, QStringLiteral("Erro"),
               QStringLiteral("Dispositivo não conectado."));
    QVERIFY(win.port->written.isEmpty());
    QVERIFY(!win.w.dialogs().spinner);
}

void TestCommands::format_write_failure_console_only() {
    // Both steps of sending can fail, the write and the flush after it. A fresh window for each
    // keeps the first failure's state out of the second.
    for (const bool flush_fails : {false, true}) {
        QuietWindow win(Link::recorded);
        win.port->fail_write = !flush_fails;
        win.port->fail_flush = flush_fails;
        DialogAnswerer answerer;
        answerer.push_button(QMessageBox::Yes);
        ConsoleCapture console;
        win.w.on_memory_format();
        QCOMPARE(answerer.count(), 1); // the question only
        QCOMPARE(console.lines().size(), 1);
        QVERIFY(console.lines().front().contains(flush_fails ? QStringLiteral("esvaziar recusado")
                                                             : QStringLiteral("escrita recusada")));
        // With the flush failing, the bytes were already written, and still neither flag is set
        // and no spinner opens: the format counts as started once both steps are through.
        QVERIFY(!win.w.session().is_formatting);
        QVERIFY(!win.w.session().memory_was_reset);
        QVERIFY(!win.w.dialogs().spinner);
    }
}

void TestCommands::format_twice_keeps_one_spinner() {
    QuietWindow win(Link::recorded);
    win.w.show();
    DialogAnswerer answerer;
    // One Yes for each of the two questions.
    answerer.push_button(QMessageBox::Yes);
    answerer.push_button(QMessageBox::Yes);
    win.w.on_memory_format();
    QCOMPARE(win.port->written, QByteArray(CMD_FORMAT_MEMORY));
    QCOMPARE(win.port->flushes, 1);
    // A QPointer turns null when its object is deleted, so the old spinner can be tested below
    // whether it is still there or not.
    QPointer<SpinnerDialog> first = win.w.dialogs().spinner;
    QVERIFY(first && first->isVisible());
    win.w.on_memory_format();
    QVERIFY(win.w.dialogs().spinner && win.w.dialogs().spinner != first);
    // The unanswered format's spinner doesn't stay up.
    QVERIFY(!first || !first->isVisible());
    // Stands in for the gauge's message: the recording port can't send one.
    win.w.session().take_confirmation();
    // Two questions and one end. The two formats share a single confirmation, and it is told once.
    QCOMPARE(answerer.count(), 3);
    QCOMPARE(answerer.last().text, QStringLiteral("Formatação concluída com sucesso!"));
    QVERIFY(!win.w.dialogs().spinner);
    // The old spinner may outlive the call that replaced it, so the event loop gets up to 2
    // seconds to release it.
    QVERIFY(QTest::qWaitFor([&] { return !first; }, 2000)); // released
}

void TestCommands::confirmation_after_pid_reset_is_a_save() {
    QuietWindow win(Link::recorded);
    // Leaves a reset waiting and no format, so the confirmation takes the Save's wording. It is
    // handed over directly, without the simulator that pid_reset_then_confirmation uses.
    win.w.reset_pids();
    DialogAnswerer answerer;
    win.w.session().take_confirmation();
    QCOMPARE(answerer.count(), 1);
    expect_box(answerer.last(), QMessageBox::Information, QStringLiteral("Sucesso"),
               QStringLiteral("Parâmetros salvos com sucesso!"));
}

void TestCommands::boost_toggle_enables_options() {
    QuietWindow win;
    QRadioButton* options[] = {win.ui.radioButton_Boost3barOption,
                               win.ui.radioButton_Boost5barOption,
                               win.ui.radioButton_BoostX300Option};
    // Checked and then unchecked, because a checkbox emits toggled just when its state changes:
    // unchecking one that already is unchecked would test nothing.
    win.ui.checkBox_BoostSensorPresent->setChecked(true);
    win.ui.checkBox_BoostSensorPresent->setChecked(false);
    for (QRadioButton* option : options)
        QVERIFY(!option->isEnabled());
    // Called directly while the box stays unchecked, so the options are seen to follow the
    // argument and not the checkbox.
    win.w.on_boost_sensor_toggled(true);
    for (QRadioButton* option : options)
        QVERIFY(option->isEnabled());
}

// Creates the QApplication that widgets need, then runs the private slots in the order they are
// declared.
QTEST_MAIN(TestCommands)
#include "test_commands.moc"
