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
    w.usb_task(); // the supervision tick, without waiting a second for it
    return GaugeSimulator::wait_until(
        [&] {
            return FormView(w).label_SerialNumber->text() ==
                       QStringLiteral("Número de série: ZX-00042") &&
                   w.available_pids.has_value();
        },
        5000);
}

void expect_box(const DialogAnswerer::Seen& seen, QMessageBox::Icon icon, const QString& title,
                const QString& text) {
    QCOMPARE(seen.type, QStringLiteral("QMessageBox"));
    QCOMPARE(seen.icon, icon);
    QCOMPARE(seen.title, title);
    QCOMPARE(seen.text, text);
}

} // namespace

class TestCommands : public QObject {
    Q_OBJECT

private slots:
    // With the gauge simulator.
    void read_answer_fills_form_then_save();
    void save_of_three_pages_with_two_cached();
    void format_then_confirmation();
    void format_spinner_escaped_then_save();
    void format_never_confirmed_link_closes();
    void pid_reset_then_confirmation();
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
    void save_write_failure();
    void pid_reset_write_failure();
    void format_needs_open_port();
    void format_write_failure_console_only();
    void format_twice_keeps_one_spinner();
    void confirmation_after_pid_reset_is_a_save();
    void boost_toggle_enables_options();
};

void TestCommands::read_answer_fills_form_then_save() {
    FakePorts ports;
    GaugeSimulator sim(&ports);
    MainWindow w(ports.lister());
    w.show();
    DialogAnswerer answerer;
    QVERIFY(connect_and_read(w));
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
    QCOMPARE(w.pid_masks_hex.front().second, std::optional<QString>(QStringLiteral("0xBE1FA813")));
    QCOMPARE(answerer.count(), 0);

    ui.lineEdit_TurboPressAlert->setText(QStringLiteral("2,25"));
    ui.lineEdit_RpmShiftlight->setText(QStringLiteral(" 7000 "));
    ui.radioButton_BoostX300Option->setChecked(true);
    ui.lineEdit_PagesNumber->setText(QStringLiteral("2"));

    ConsoleCapture console;
    QTest::mouseClick(ui.pushButton_ConfigParameters, Qt::LeftButton);
    QVERIFY(answerer.wait_for_count(1, 5000));
    expect_box(answerer.last(), QMessageBox::Information, QStringLiteral("Sucesso"),
               QStringLiteral("Parâmetros salvos com sucesso!"));

    QCOMPARE(w.page_qtd, 2);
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
    QCOMPARE(*sim.last_save() + '\n', expected);
    QVERIFY(console.contains(QStringLiteral("TX SAVE: ") + QString::fromUtf8(expected.chopped(1))));
}

void TestCommands::save_of_three_pages_with_two_cached() {
    FakePorts ports;
    GaugeSimulator sim(&ports);
    MainWindow w(ports.lister());
    DialogAnswerer answerer;
    QVERIFY(connect_and_read(w));
    FormView(w).lineEdit_PagesNumber->setText(QStringLiteral("3"));
    w.screens_cache[0] = PageRecord{{"ExternArc", 12}};
    w.screens_cache[1] = PageRecord{{"ExternArc", 20}};
    w.on_save_parameters();
    QVERIFY(answerer.wait_for_count(1, 5000));
    QVERIFY(sim.last_save().has_value());
    const auto save = nlohmann::ordered_json::parse(sim.last_save()->toStdString());
    const auto& pages = save["ScreenParameters"]["ScreensPIDs"];
    QCOMPARE(pages.size(), std::size_t{3});
    QCOMPARE(pages[2].dump(), std::string(R"({"Page":2,"PIDs":{}})"));
}

void TestCommands::format_then_confirmation() {
    FakePorts ports;
    GaugeSimulator sim(&ports);
    sim.set_format_delay_ms(300);
    MainWindow w(ports.lister());
    w.show();
    DialogAnswerer answerer;
    QVERIFY(connect_and_read(w));
    sim.clear_received();

    FormView(w).actionFormatar_memoria->trigger();
    QVERIFY(w.spinner);
    QVERIFY(w.spinner->isVisible());
    QCOMPARE(w.spinner->windowTitle(), QStringLiteral("Processando"));
    QCOMPARE(w.spinner->label->text(), QStringLiteral("Formatando memória..."));
    QCOMPARE(w.spinner->parentWidget(), &w);
    QVERIFY(w.is_formatting);
    QVERIFY(w.memory_was_reset);
    QCOMPARE(answerer.count(), 0); // the format isn't confirmed by the user first

    QVERIFY(answerer.wait_for_count(1, 5000));
    expect_box(answerer.last(), QMessageBox::Information, QStringLiteral("Sucesso"),
               QStringLiteral("Formatação concluída com sucesso!"));
    QVERIFY(!w.spinner);
    QVERIFY(!w.is_formatting);
    QCOMPARE(sim.received(), QByteArray(CMD_FORMAT_MEMORY));
    QCOMPARE(sim.formats(), 1);
}

void TestCommands::format_spinner_escaped_then_save() {
    FakePorts ports;
    GaugeSimulator sim(&ports);
    sim.set_format_delay_ms(60000); // no answer within the test
    MainWindow w(ports.lister());
    w.show();
    DialogAnswerer answerer;
    QVERIFY(connect_and_read(w));

    FormView(w).actionFormatar_memoria->trigger();
    QVERIFY(w.spinner && w.spinner->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(w.spinner.data()));
    QTest::keyClick(w.spinner.data(), Qt::Key_Escape);
    QVERIFY(!w.spinner->isVisible());
    QVERIFY(w.is_formatting);

    FormView(w).lineEdit_PagesNumber->setText(QStringLiteral("1"));
    QTest::mouseClick(FormView(w).pushButton_ConfigParameters, Qt::LeftButton);
    QVERIFY(answerer.wait_for_count(1, 5000));
    expect_box(answerer.last(), QMessageBox::Information, QStringLiteral("Sucesso"),
               QStringLiteral("Formatação concluída com sucesso!"));
    QVERIFY(sim.last_save().has_value());
    QVERIFY(!w.is_formatting);
    QVERIFY(!w.spinner);
}

void TestCommands::format_never_confirmed_link_closes() {
    FakePorts ports;
    GaugeSimulator sim(&ports);
    sim.set_confirm_formats(false);
    MainWindow w(ports.lister());
    w.show();
    DialogAnswerer answerer;
    QVERIFY(connect_and_read(w));

    FormView(w).actionFormatar_memoria->trigger();
    QVERIFY(w.spinner && w.spinner->isVisible());
    QVERIFY(w.is_formatting);
    // The gauge is unplugged: with the link goes the wait for its answer.
    sim.unplug();
    QVERIFY(GaugeSimulator::wait_until([&] { return !w.serial; }, 3000));
    QVERIFY(!w.spinner || !w.spinner->isVisible());
    QVERIFY(!w.is_formatting);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QCOMPARE(answerer.count(), 0);

    // Plugged in again, a confirmed Save is reported as what it is.
    sim.replug();
    QVERIFY(connect_and_read(w));
    FormView(w).lineEdit_PagesNumber->setText(QStringLiteral("1"));
    QTest::mouseClick(FormView(w).pushButton_ConfigParameters, Qt::LeftButton);
    QVERIFY(answerer.wait_for_count(1, 5000));
    expect_box(answerer.last(), QMessageBox::Information, QStringLiteral("Sucesso"),
               QStringLiteral("Parâmetros salvos com sucesso!"));
}

void TestCommands::pid_reset_then_confirmation() {
    FakePorts ports;
    GaugeSimulator sim(&ports);
    sim.set_confirm_pid_resets(true);
    MainWindow w(ports.lister());
    DialogAnswerer answerer;
    QVERIFY(connect_and_read(w));
    QVERIFY(!w.memory_was_reset);
    sim.clear_received();

    FormView(w).actionResetar_PIDs->trigger();
    QVERIFY(w.memory_was_reset);
    QVERIFY(!w.is_formatting);
    QVERIFY(!w.spinner);
    QVERIFY(answerer.wait_for_count(1, 5000));
    expect_box(answerer.last(), QMessageBox::Information, QStringLiteral("Sucesso"),
               QStringLiteral("Parâmetros salvos com sucesso!"));
    QCOMPARE(sim.received(), QByteArray(CMD_RESET_PIDS));
    QCOMPARE(sim.pid_resets(), 1);
    // Cleared only by the next "PIDsAvailables" block.
    QVERIFY(w.memory_was_reset);
}

void TestCommands::no_link_warnings_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("text");
    QTest::newRow("save") << "save" << QString::fromUtf8("Dispositivo não conectado");
    QTest::newRow("PID reset") << "reset" << QString::fromUtf8("Dispositivo não conectado");
    QTest::newRow("format") << "format" << QString::fromUtf8("Dispositivo não conectado.");
}

void TestCommands::no_link_warnings() {
    QFETCH(QString, action);
    QFETCH(QString, text);
    QuietWindow win;
    win.w.screens_cache[3] = PageRecord{{"ExternArc", 12}};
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
    QVERIFY(!win.w.memory_was_reset);
    QVERIFY(!win.w.is_formatting);
    QVERIFY(!win.w.spinner);
    QCOMPARE(win.w.page_qtd, 0);
    QCOMPARE(win.w.screens_cache.size(), std::size_t{1});
    QVERIFY(console.starting_with(QStringLiteral("TX SAVE:")).isEmpty());
}

void TestCommands::refused_while_transfer_runs_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("linked");
    QTest::addColumn<QString>("line"); // empty: the no-link warning instead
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
        TransferScope transfer(win.w);
        if (action == QLatin1String("save"))
            QTest::mouseClick(win.ui.pushButton_ConfigParameters, Qt::LeftButton);
        else if (action == QLatin1String("reset"))
            win.ui.actionResetar_PIDs->trigger();
        else
            win.ui.actionFormatar_memoria->trigger();
    }
    if (linked) {
        QCOMPARE(answerer.count(), 0);
        QCOMPARE(console.lines(), QStringList{line});
        QVERIFY(win.port->written.isEmpty());
        QCOMPARE(win.port->flushes, 0);
    } else {
        QCOMPARE(answerer.count(), 1);
        QCOMPARE(answerer.last().icon, QMessageBox::Warning);
        QVERIFY(answerer.last().text.startsWith(QStringLiteral("Dispositivo não conectado")));
        QVERIFY(console.lines().isEmpty());
    }
    QVERIFY(!win.w.memory_was_reset);
    QVERIFY(!win.w.is_formatting);
    QVERIFY(!win.w.spinner);
    QCOMPARE(win.w.page_qtd, 0);
    QVERIFY(win.w.screens_cache.empty());
}

void TestCommands::request_read_parameters_writes_read_request() {
    QuietWindow win(Link::recorded);
    win.w.request_read_parameters();
    QCOMPARE(win.port->written, build_read_parameters().toUtf8());
    QCOMPARE(win.port->written.size(), 202);
    QCOMPARE(win.port->flushes, 0);
    QuietWindow unlinked;
    unlinked.w.request_read_parameters(); // nothing to write to, nothing happens
}

void TestCommands::page_count_field_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pages"); // -100: refused with the critical box
    QTest::newRow("2") << "2" << 2;
    QTest::newRow("blanks") << " \t3  " << 3;
    QTest::newRow("plus") << "+1" << 1;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("negative") << "-2" << -2;
    QTest::newRow("above the field's range") << "12" << 12;
    QTest::newRow("largest accepted") << QString::number(MAX_SAVE_PAGE_QTD) << MAX_SAVE_PAGE_QTD;
    QTest::newRow("empty") << "" << -100;
    QTest::newRow("blanks only") << "   " << -100;
    QTest::newRow("decimal") << "1.5" << -100;
    QTest::newRow("letters") << "dois" << -100;
    QTest::newRow("sign only") << "-" << -100;
    QTest::newRow("two signs") << "+-2" << -100;
    QTest::newRow("beyond int") << "99999999999" << -100;
    QTest::newRow("above the largest") << QString::number(MAX_SAVE_PAGE_QTD + 1) << -100;
    QTest::newRow("int max") << "2147483647" << -100;
}

void TestCommands::page_count_field() {
    QFETCH(QString, text);
    QFETCH(int, pages);
    QuietWindow win(Link::recorded);
    win.w.page_qtd = 7;
    win.ui.lineEdit_PagesNumber->setText(text);
    DialogAnswerer answerer;
    ConsoleCapture console;
    win.w.on_save_parameters();
    if (pages == -100) {
        QCOMPARE(answerer.count(), 1);
        QCOMPARE(answerer.last().icon, QMessageBox::Critical);
        QCOMPARE(answerer.last().title, QStringLiteral("Erro ao salvar parâmetros"));
        QVERIFY(answerer.last().text.contains(QStringLiteral("número de páginas")));
        QVERIFY(win.port->written.isEmpty());
        QCOMPARE(win.w.page_qtd, 7);
        QVERIFY(console.starting_with(QStringLiteral("TX SAVE:")).isEmpty());
        // The current page's selections were stored before the count was read.
        const auto stored = win.w.screens_cache.find(win.w.current_page);
        QVERIFY(stored != win.w.screens_cache.end());
        QCOMPARE(stored->second.size(), size_t(6));
        QVERIFY(stored->second.contains("RightInferiorQuadrant"));
        return;
    }
    QCOMPARE(answerer.count(), 0);
    QCOMPARE(win.w.page_qtd, pages);
    const QByteArray expected =
        build_save_parameters(win.w.form_state(), win.w.screens_cache, pages).toUtf8();
    QCOMPARE(win.port->written, expected);
    QCOMPARE(win.port->flushes, 0);
    const auto save = nlohmann::ordered_json::parse(expected.toStdString());
    QCOMPARE(save["ScreenParameters"]["ScreensPIDs"].size(), std::size_t(std::max(pages, 0)));
    QCOMPARE(console.starting_with(QStringLiteral("TX SAVE:")),
             QStringList{QStringLiteral("TX SAVE: ") + QString::fromUtf8(expected.chopped(1))});
}

void TestCommands::save_write_failure() {
    QuietWindow win(Link::recorded);
    win.port->fail_write = true;
    win.ui.lineEdit_PagesNumber->setText(QStringLiteral("1"));
    DialogAnswerer answerer;
    win.w.on_save_parameters();
    QCOMPARE(answerer.count(), 1);
    expect_box(answerer.last(), QMessageBox::Critical, QStringLiteral("Erro ao salvar parâmetros"),
               QStringLiteral("escrita recusada"));
    QCOMPARE(win.w.page_qtd, 1); // what was done before the failure stays done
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
    QVERIFY(!win.w.memory_was_reset);

    win.port->fail_write = false;
    win.w.reset_pids();
    QCOMPARE(answerer.count(), 1);
    QCOMPARE(win.port->written, QByteArray(CMD_RESET_PIDS));
    QCOMPARE(win.port->flushes, 0);
    QVERIFY(win.w.memory_was_reset);
}

void TestCommands::format_needs_open_port() {
    QuietWindow win(Link::recorded);
    win.port->open_now = false;
    DialogAnswerer answerer;
    win.w.on_memory_format();
    QCOMPARE(answerer.count(), 1);
    expect_box(answerer.last(), QMessageBox::Warning, QStringLiteral("Erro"),
               QStringLiteral("Dispositivo não conectado."));
    QVERIFY(win.port->written.isEmpty());
    QVERIFY(!win.w.spinner);
}

void TestCommands::format_write_failure_console_only() {
    for (const bool flush_fails : {false, true}) {
        QuietWindow win(Link::recorded);
        win.port->fail_write = !flush_fails;
        win.port->fail_flush = flush_fails;
        DialogAnswerer answerer;
        ConsoleCapture console;
        win.w.on_memory_format();
        QCOMPARE(answerer.count(), 0);
        QCOMPARE(console.lines().size(), 1);
        QVERIFY(console.lines().front().contains(flush_fails ? QStringLiteral("esvaziar recusado")
                                                             : QStringLiteral("escrita recusada")));
        QVERIFY(!win.w.is_formatting);
        QVERIFY(!win.w.memory_was_reset);
        QVERIFY(!win.w.spinner);
    }
}

void TestCommands::format_twice_keeps_one_spinner() {
    QuietWindow win(Link::recorded);
    win.w.show();
    win.w.on_memory_format();
    QCOMPARE(win.port->written, QByteArray(CMD_FORMAT_MEMORY));
    QCOMPARE(win.port->flushes, 1);
    QPointer<SpinnerDialog> first = win.w.spinner;
    QVERIFY(first && first->isVisible());
    win.w.on_memory_format();
    QVERIFY(win.w.spinner && win.w.spinner != first);
    // The unanswered format's spinner doesn't stay up.
    QVERIFY(!first || !first->isVisible());
    DialogAnswerer answerer;
    win.w.on_save_success();
    QCOMPARE(answerer.count(), 1);
    QCOMPARE(answerer.last().text, QStringLiteral("Formatação concluída com sucesso!"));
    QVERIFY(!win.w.spinner);
    QVERIFY(QTest::qWaitFor([&] { return !first; }, 2000)); // released
}

void TestCommands::confirmation_after_pid_reset_is_a_save() {
    QuietWindow win(Link::recorded);
    win.w.reset_pids();
    DialogAnswerer answerer;
    win.w.on_save_success();
    QCOMPARE(answerer.count(), 1);
    expect_box(answerer.last(), QMessageBox::Information, QStringLiteral("Sucesso"),
               QStringLiteral("Parâmetros salvos com sucesso!"));
}

void TestCommands::boost_toggle_enables_options() {
    QuietWindow win;
    QRadioButton* options[] = {win.ui.radioButton_Boost3barOption,
                               win.ui.radioButton_Boost5barOption,
                               win.ui.radioButton_BoostX300Option};
    win.ui.checkBox_BoostSensorPresent->setChecked(true);
    win.ui.checkBox_BoostSensorPresent->setChecked(false);
    for (QRadioButton* option : options)
        QVERIFY(!option->isEnabled());
    win.w.on_boost_sensor_toggled(true);
    for (QRadioButton* option : options)
        QVERIFY(option->isEnabled());
}

QTEST_MAIN(TestCommands)
#include "test_commands.moc"
