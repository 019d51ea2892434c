// A gauge that connects never replaces the window's work without asking: in a
// shown main window whose supervision finds the gauge simulator on a pty, an
// opened setup file or typed edits meet the gauge's Read, and the question
// lists what differs; keeping the window's values (also Escape, and an
// unplug while it is asked) leaves the form, the file and the mark alone,
// loading shows the gauge's. A window with nothing to lose takes the Read
// without a question, as does one whose values are the gauge's. An unplug
// keeps the work on screen. The release check waits for the question.
#include "files/zvcf_file.h"
#include "firmware/zorvex_dfu.h"
#include "support/console_capture.h"
#include "support/document_fixture.h"
#include "support/zvcf_example.h"

#include <QMessageBox>
#include <QtTest>

using Json = nlohmann::ordered_json;

namespace {

const QString QUESTION_TITLE = QStringLiteral("Valores diferentes no aparelho");
const QString QUESTION_START =
    QStringLiteral("O aparelho conectado tem valores diferentes dos da janela:\n\n");
const QString QUESTION_CHOICE =
    QStringLiteral("Manter os valores da janela, para gravá-los no aparelho com Configurar "
                   "Parâmetros, ou carregar os valores do aparelho na janela?");

// The answers to the question, as the user gives them.
enum class Answer { keep, escape, load };

} // namespace

Q_DECLARE_METATYPE(Answer)

class TestReadQuestion : public QObject, DocumentFixture {
    Q_OBJECT

    // The question on show, if any; the test fails when there are two.
    QMessageBox* question_box() {
        QMessageBox* found = nullptr;
        for (QMessageBox* box : w().findChildren<QMessageBox*>()) {
            if (!box->isVisible() || box->windowTitle() != QUESTION_TITLE)
                continue;
            if (found)
                qFatal("two questions are on show");
            found = box;
        }
        return found;
    }

    void queue(Answer answer) {
        if (answer == Answer::escape)
            answerer_->push_escape();
        else
            answerer_->push_button(answer == Answer::load ? QMessageBox::Yes : QMessageBox::No);
    }

    // Types `text` over a field's text, as the user does.
    static void type_into(QLineEdit* field, const QString& text) {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, text);
    }

    // The worked example's file, opened while no gauge is plugged in.
    QString open_worked_example() {
        const QString file = path(QStringLiteral("carro.zvcf"));
        if (!write_all(file, with_platform_newlines(WORKED_EXAMPLE_TEXT)))
            return {};
        open_file(file);
        answerer_->clear();
        return file;
    }

    bool read_applied() {
        return GaugeSimulator::wait_until(
            [this] {
                return ui().label_SerialNumber->text() ==
                           QStringLiteral("Número de série: ZX-00042") &&
                       w().session().available_pids.has_value();
            },
            5000);
    }

private slots:
    void initTestCase() {
        init_test_case();
        // A release check that comes due finds no update host, at once.
        set_update_base_url_for_tests(QStringLiteral("https://127.0.0.1:9"));
    }
    void init() { set_up(); }
    void cleanup() { tear_down(); }

    void opened_file_meets_the_gauge_data();
    void opened_file_meets_the_gauge();
    void typed_edits_survive_a_bumped_cable_data();
    void typed_edits_survive_a_bumped_cable();
    void nothing_to_lose_asks_nothing();
    void values_equal_to_the_gauges_ask_nothing();
    void latest_read_wins_in_one_question();
    void latest_read_equal_to_the_window_ends_the_question();
    void unplug_ends_the_question();
    void release_check_waits_for_the_answer();
    void load_marks_only_what_differs_from_the_file();
    void memory_reset_keeps_the_chosen_page();
    void read_of_some_blocks_leaves_the_other_edits();
};

void TestReadQuestion::opened_file_meets_the_gauge_data() {
    QTest::addColumn<Answer>("answer");
    QTest::newRow("keep") << Answer::keep;
    QTest::newRow("Escape") << Answer::escape;
    QTest::newRow("load") << Answer::load;
}

void TestReadQuestion::opened_file_meets_the_gauge() {
    QFETCH(Answer, answer);
    const QString file = open_worked_example();
    QVERIFY(!file.isEmpty());
    const QByteArray bytes = read_all(file);
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect - carro.zvcf"));
    bool keep_is_default = false;
    QString choice;
    QString details;
    answerer_->set_inspector([&](QMessageBox* box) {
        keep_is_default = box->defaultButton() == box->button(QMessageBox::No) &&
                          box->escapeButton() == box->button(QMessageBox::No);
        choice = box->informativeText();
        details = box->detailedText();
    });
    queue(answer);

    connect_gauge();
    QVERIFY(answerer_->wait_for_count(1));
    const DialogAnswerer::Seen& asked = answerer_->last();
    QCOMPARE(asked.title, QUESTION_TITLE);
    QCOMPARE(asked.icon, QMessageBox::Question);
    QVERIFY(keep_is_default);
    QCOMPARE(choice, QUESTION_CHOICE);
    // The first eight in the box, all of them in its details.
    const QStringList lines = details.split(u'\n');
    QVERIFY2(lines.size() > 8, qPrintable(details));
    QCOMPARE(asked.text, QUESTION_START + lines.mid(0, 8).join(u'\n') +
                             QStringLiteral("\n… e mais %1 diferenças (em Mostrar detalhes).")
                                 .arg(lines.size() - 8));
    // Field by field, with the window's captions; what is the same on both
    // sides (RPM ShiftLight 6500, the two pages, the boxes that agree) is
    // not listed.
    for (const char* line :
         {"Alerta pressão de turbo: 1.00 na janela, 1.50 no aparelho",
          "Hallmeter mistura pobre: 0.45 na janela, 0.20 no aparelho",
          "Hallmeter mistura rica: 0.8 na janela, 1.00 no aparelho",
          "Sensor flex presente: marcado na janela, desmarcado no aparelho",
          "Sensor boost presente: Sensor 5bar na janela, Sensor 3bar no aparelho",
          "Página 1, Quadrante inferior esquerdo: Temperatura do Ar de Admissão na janela, "
          "Velocidade do Veículo no aparelho",
          "Página 2, Quadrante superior esquerdo: Percentual de Etanol na janela, Avanço de "
          "Ignição no aparelho"})
        QVERIFY2(lines.contains(QString::fromUtf8(line)), qPrintable(asked.text));
    for (const QString& line : lines)
        QVERIFY2(!line.startsWith(QStringLiteral("RPM ShiftLight")) &&
                     !line.startsWith(QStringLiteral("Páginas")) &&
                     !line.startsWith(QStringLiteral("Zerar pico")) &&
                     !line.startsWith(QStringLiteral("Página 1, Arco")) &&
                     !line.startsWith(QStringLiteral("Página 2, Principal")),
                 qPrintable(line));

    // The gauge itself is shown in any case.
    QVERIFY(read_applied());
    QCOMPARE(ui().label_FirmwareVersion->text(), QStringLiteral("Software do aparelho: 2.3.1"));
    QCOMPARE(ui().label_DeviceConnected->text(), QStringLiteral("Conectado"));
    QCOMPARE(answerer_->count(), 1);

    if (answer == Answer::load) {
        QCOMPARE(ui().lineEdit_TurboPressAlert->text(), QStringLiteral("1.50"));
        QCOMPARE(ui().lineEdit_HallmeterLeanValue->text(), QStringLiteral("0.20"));
        QVERIFY(!ui().checkBox_FlexSensorPresent->isChecked());
        QVERIFY(ui().radioButton_Boost3barOption->isChecked());
        QCOMPARE(current_pid(ui().comboBox_LeftInferiorQuadrant), std::optional<int>(13));
        QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect - carro.zvcf *"));
        // Saved, the file holds what the user chose to load.
        ui().actionSalvar->trigger();
        QCOMPARE(load_zvcf(file)["parameters"]["Turbo"]["Alert"], Json(1.5));
        return;
    }
    // Kept: the file's values, the file's page, and no mark.
    QCOMPARE(ui().lineEdit_TurboPressAlert->text(), QStringLiteral("1.00"));
    QCOMPARE(ui().lineEdit_HallmeterRichValue->text(), QStringLiteral("0.8"));
    QVERIFY(ui().checkBox_FlexSensorPresent->isChecked());
    QVERIFY(ui().radioButton_Boost5barOption->isChecked());
    QCOMPARE(current_pid(ui().comboBox_LeftInferiorQuadrant), std::optional<int>(15));
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect - carro.zvcf"));
    // Ctrl+S writes the window's values: the file stays byte for byte.
    ui().actionSalvar->trigger();
    QCOMPARE(read_all(file), bytes);
    // And Configurar Parâmetros writes them to the gauge.
    QTest::mouseClick(ui().pushButton_ConfigParameters, Qt::LeftButton);
    QVERIFY(answerer_->wait_for_count(2));
    QCOMPARE(answerer_->last().text, QStringLiteral("Parâmetros salvos com sucesso!"));
    QVERIFY(sim_->last_save()->contains("\"Alert\": 1.0,"));
    QVERIFY(sim_->last_save()->contains("\"BoostType\": 2}"));
}

void TestReadQuestion::typed_edits_survive_a_bumped_cable_data() {
    QTest::addColumn<Answer>("answer");
    QTest::newRow("keep") << Answer::keep;
    QTest::newRow("load") << Answer::load;
}

void TestReadQuestion::typed_edits_survive_a_bumped_cable() {
    QFETCH(Answer, answer);
    connect_gauge();
    QVERIFY(read_applied());
    QCOMPARE(answerer_->count(), 0);
    type_into(ui().lineEdit_TurboPressAlert, QStringLiteral("2.5"));
    QTest::mouseClick(ui().checkBox_BlinkShiftlight, Qt::LeftButton);
    QVERIFY(ui().checkBox_BlinkShiftlight->isChecked());

    sim_->unplug();
    QVERIFY(GaugeSimulator::wait_until(
        [this] { return ui().label_DeviceConnected->text() == QStringLiteral("Desconectado"); },
        5000));
    // The edits stay on screen; what showed the gauge goes with it.
    QCOMPARE(ui().lineEdit_TurboPressAlert->text(), QStringLiteral("2.5"));
    QCOMPARE(ui().lineEdit_RpmShiftlight->text(), QStringLiteral("6500"));
    QVERIFY(ui().checkBox_BlinkShiftlight->isChecked());
    QCOMPARE(ui().lineEdit_PagesNumber->text(), QStringLiteral("2"));
    QCOMPARE(current_pid(ui().comboBox_ExternArc), std::optional<int>(12));
    QCOMPARE(ui().label_SerialNumber->text(), QString());
    QCOMPARE(ui().label_FirmwareVersion->text(), QString());
    QVERIFY(ui().label_LedUsbConection->styleSheet().contains(QStringLiteral("#c0392b")));
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect *"));

    queue(answer);
    sim_->replug();
    QVERIFY(answerer_->wait_for_count(1));
    QCOMPARE(answerer_->last().title, QUESTION_TITLE);
    QCOMPARE(answerer_->last().text,
             QUESTION_START +
                 QStringLiteral("Alerta pressão de turbo: 2.5 na janela, 1.50 no aparelho\n"
                                "Shiftlight piscante: marcado na janela, desmarcado no aparelho"));
    QVERIFY(read_applied());
    if (answer == Answer::load) {
        QCOMPARE(ui().lineEdit_TurboPressAlert->text(), QStringLiteral("1.50"));
        QVERIFY(!ui().checkBox_BlinkShiftlight->isChecked());
        return;
    }
    QCOMPARE(ui().lineEdit_TurboPressAlert->text(), QStringLiteral("2.5"));
    // Kept, the edits stay the window's work: another bump keeps them too.
    sim_->unplug();
    QVERIFY(GaugeSimulator::wait_until([this] { return !w().session().serial; }, 5000));
    QCOMPARE(ui().lineEdit_TurboPressAlert->text(), QStringLiteral("2.5"));
    queue(Answer::keep);
    sim_->replug();
    QVERIFY(answerer_->wait_for_count(2));
    QCOMPARE(answerer_->last().title, QUESTION_TITLE);
    QVERIFY(read_applied());
    QTest::mouseClick(ui().pushButton_ConfigParameters, Qt::LeftButton);
    QVERIFY(answerer_->wait_for_count(3));
    QVERIFY(sim_->last_save()->contains("\"Alert\": 2.5, "));
    QVERIFY(sim_->last_save()->contains("\"BlinkMode\": 1}"));
}

void TestReadQuestion::nothing_to_lose_asks_nothing() {
    // A fresh window takes the Read and is marked, as a new setup filled in.
    connect_gauge();
    QVERIFY(read_applied());
    QCOMPARE(ui().lineEdit_TurboPressAlert->text(), QStringLiteral("1.50"));
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect *"));
    // Paging and the program's own changes are no edits: the unplug clears
    // the form, and the gauge plugged in again fills it without a question.
    go_next_page(w().document(), w().form());
    go_prev_page(w().document(), w().form());
    sim_->unplug();
    QVERIFY(GaugeSimulator::wait_until([this] { return !w().session().serial; }, 5000));
    QCOMPARE(ui().lineEdit_TurboPressAlert->text(), QString());
    QCOMPARE(ui().lineEdit_PagesNumber->text(), QString());
    sim_->replug();
    QVERIFY(GaugeSimulator::wait_until(
        [this] { return ui().lineEdit_TurboPressAlert->text() == QStringLiteral("1.50"); }, 5000));
    // After New, neither.
    answerer_->push_button(QMessageBox::No); // the unsaved-changes question
    ui().actionNovo->trigger();
    QCOMPARE(answerer_->count(), 1);
    QCOMPARE(answerer_->last().title, QStringLiteral("Alterações não salvas"));
    w().session().request_read_parameters();
    QVERIFY(GaugeSimulator::wait_until(
        [this] { return ui().lineEdit_TurboPressAlert->text() == QStringLiteral("1.50"); }, 5000));
    QCOMPARE(answerer_->count(), 1);
}

void TestReadQuestion::values_equal_to_the_gauges_ask_nothing() {
    // A Save the gauge confirms with the values it now holds, as the gauge
    // that keeps its saves answers every Read after it.
    connect_gauge();
    sim_->set_keep_saves(true);
    QVERIFY(read_applied());
    type_into(ui().lineEdit_RpmShiftlight, QStringLiteral("7000"));
    QTest::mouseClick(ui().pushButton_ConfigParameters, Qt::LeftButton);
    QVERIFY(answerer_->wait_for_count(1));
    QCOMPARE(answerer_->last().text, QStringLiteral("Parâmetros salvos com sucesso!"));
    const int reads = sim_->read_requests();
    {
        // The Read is handled in the poll that writes its "RX:" line.
        ConsoleCapture console;
        w().session().request_read_parameters();
        QVERIFY(GaugeSimulator::wait_until(
            [&] { return !console.starting_with(QStringLiteral("RX: ")).isEmpty(); }, 5000));
    }
    QCOMPARE(sim_->read_requests(), reads + 1);
    QCOMPARE(answerer_->count(), 1);
    QCOMPARE(ui().lineEdit_RpmShiftlight->text(), QStringLiteral("7000"));

    // A file that holds the gauge's values, opened: the form shows its
    // numbers otherwise (0.2 where the gauge's show 0.20). Nothing is asked,
    // and the mark stays off.
    const QString file = path(QStringLiteral("igual.zvcf"));
    answerer_->push_file(file);
    ui().actionSalvar_Como->trigger();
    open_file(file);
    QCOMPARE(ui().lineEdit_HallmeterLeanValue->text(), QStringLiteral("0.2"));
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect - igual.zvcf"));
    w().session().request_read_parameters();
    QVERIFY(GaugeSimulator::wait_until([&] { return sim_->read_requests() == reads + 2; }, 5000));
    QVERIFY(GaugeSimulator::wait_until(
        [this] { return ui().lineEdit_HallmeterLeanValue->text() == QStringLiteral("0.20"); },
        5000));
    QCOMPARE(answerer_->count(), 3); // the two file dialogs
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect - igual.zvcf"));
}

void TestReadQuestion::latest_read_wins_in_one_question() {
    QVERIFY(!open_worked_example().isEmpty());
    answerer_->set_hold(true);
    connect_gauge();
    QVERIFY(GaugeSimulator::wait_until([this] { return question_box() != nullptr; }, 5000));
    QVERIFY(question_box()->text().contains(QStringLiteral("1.00 na janela, 1.50 no aparelho")));

    // The gauge answers again, with another alert, while the question is open.
    QByteArray answer = GaugeSimulator::default_read_answer();
    answer.replace("\"Alert\": 1.5", "\"Alert\": 2.25");
    sim_->set_read_answer(answer);
    w().session().request_read_parameters();
    QVERIFY(GaugeSimulator::wait_until(
        [this] {
            return question_box() && question_box()->text().contains(
                                         QStringLiteral("1.00 na janela, 2.25 no aparelho"));
        },
        5000));
    QCOMPARE(sim_->read_requests(), 2);

    answerer_->push_button(QMessageBox::Yes);
    answerer_->set_hold(false);
    QVERIFY(answerer_->wait_for_count(1));
    QCOMPARE(ui().lineEdit_TurboPressAlert->text(), QStringLiteral("2.25"));
    QCOMPARE(ui().lineEdit_HallmeterLeanValue->text(), QStringLiteral("0.20"));
    QCOMPARE(question_box(), nullptr);
}

void TestReadQuestion::latest_read_equal_to_the_window_ends_the_question() {
    connect_gauge();
    QVERIFY(read_applied());
    type_into(ui().lineEdit_TurboPressAlert, QStringLiteral("2.5"));
    answerer_->set_hold(true);
    w().session().request_read_parameters();
    QVERIFY(GaugeSimulator::wait_until([this] { return question_box() != nullptr; }, 5000));
    // The gauge now holds the window's alert (stored from elsewhere): its
    // next Read differs in nothing, and the question goes unanswered.
    QByteArray answer = GaugeSimulator::default_read_answer();
    answer.replace("\"Alert\": 1.5", "\"Alert\": 2.5");
    sim_->set_read_answer(answer);
    w().session().request_read_parameters();
    QVERIFY(GaugeSimulator::wait_until([this] { return question_box() == nullptr; }, 5000));
    QCOMPARE(ui().lineEdit_TurboPressAlert->text(), QStringLiteral("2.50"));
    answerer_->set_hold(false);
    QTest::qWait(100);
    QCOMPARE(answerer_->count(), 0);
    // Nothing of the user's is left to lose: the unplug clears the form.
    sim_->unplug();
    QVERIFY(GaugeSimulator::wait_until([this] { return !w().session().serial; }, 5000));
    QCOMPARE(ui().lineEdit_TurboPressAlert->text(), QString());
}

void TestReadQuestion::unplug_ends_the_question() {
    const QString file = open_worked_example();
    QVERIFY(!file.isEmpty());
    answerer_->set_hold(true);
    connect_gauge();
    QVERIFY(GaugeSimulator::wait_until([this] { return question_box() != nullptr; }, 5000));
    sim_->unplug();
    QVERIFY(GaugeSimulator::wait_until([this] { return !w().session().serial; }, 5000));
    // Nobody is asked about a gauge that has gone: the window's values stay,
    // the file's, with nothing marked.
    QVERIFY(GaugeSimulator::wait_until([this] { return question_box() == nullptr; }, 5000));
    QCOMPARE(ui().label_DeviceConnected->text(), QStringLiteral("Desconectado"));
    QCOMPARE(ui().lineEdit_TurboPressAlert->text(), QStringLiteral("1.00"));
    QCOMPARE(ui().lineEdit_HallmeterRichValue->text(), QStringLiteral("0.8"));
    QCOMPARE(ui().lineEdit_PagesNumber->text(), QStringLiteral("2"));
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect - carro.zvcf"));
    answerer_->set_hold(false);
    // Plugged in again, it is asked again.
    answerer_->push_button(QMessageBox::No);
    sim_->replug();
    QVERIFY(answerer_->wait_for_count(1));
    QCOMPARE(answerer_->last().title, QUESTION_TITLE);
}

void TestReadQuestion::release_check_waits_for_the_answer() {
    QVERIFY(!open_worked_example().isEmpty());
    answerer_->set_hold(true);
    connect_gauge();
    QVERIFY(GaugeSimulator::wait_until([this] { return question_box() != nullptr; }, 5000));
    ConsoleCapture console;
    // Due while the question is open: put off, not asked on top of it.
    w().check_firmware_available();
    QVERIFY(w().session().release_check_pending());
    // Tried again, twice, while the question stays open.
    QTest::qWait(600);
    QVERIFY(w().session().release_check_pending());
    QVERIFY(console.starting_with(QStringLiteral("Erro ao buscar versions.json")).isEmpty());
    // Answered, it runs.
    answerer_->set_hold(false);
    QVERIFY(answerer_->wait_for_count(1));
    QVERIFY(GaugeSimulator::wait_until(
        [&] {
            return !console.starting_with(QStringLiteral("Erro ao buscar versions.json")).isEmpty();
        },
        10000));
    QVERIFY(!w().session().release_check_pending());
}

void TestReadQuestion::load_marks_only_what_differs_from_the_file() {
    // The file holds the gauge's values; the user edits the window; the
    // gauge's Read then loads the file's values again: nothing unsaved.
    connect_gauge();
    QVERIFY(read_applied());
    const QString file = path(QStringLiteral("aparelho.zvcf"));
    answerer_->push_file(file);
    ui().actionSalvar_Como->trigger();
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect - aparelho.zvcf"));
    type_into(ui().lineEdit_RpmShiftlight, QStringLiteral("5000"));
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect - aparelho.zvcf *"));
    answerer_->push_button(QMessageBox::Yes);
    w().session().request_read_parameters();
    QVERIFY(answerer_->wait_for_count(2));
    QCOMPARE(answerer_->last().text,
             QUESTION_START + QStringLiteral("RPM ShiftLight: 5000 na janela, 6500 no aparelho"));
    QCOMPARE(ui().lineEdit_RpmShiftlight->text(), QStringLiteral("6500"));
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect - aparelho.zvcf"));
    QVERIFY(!w().document().is_dirty);
}

// After a PID reset an unplug empties the selectors until the car's PIDs
// come again; a page the user chose on is kept all the same, and shows
// again with the masks of the next Read.
void TestReadQuestion::memory_reset_keeps_the_chosen_page() {
    connect_gauge();
    sim_->set_confirm_pid_resets(true);
    QVERIFY(read_applied());
    ui().actionResetar_PIDs->trigger();
    QVERIFY(answerer_->wait_for_count(1));
    QVERIFY(w().session().memory_was_reset);
    // Rotação do Motor, then the next arc entry: Sonda Lambda.
    ui().comboBox_ExternArc->setFocus();
    QTest::keyClick(ui().comboBox_ExternArc, Qt::Key_Down);
    QCOMPARE(current_pid(ui().comboBox_ExternArc), std::optional<int>(20));

    sim_->unplug();
    QVERIFY(GaugeSimulator::wait_until([this] { return !w().session().serial; }, 5000));
    QCOMPARE(ui().comboBox_ExternArc->count(), 0);
    QCOMPARE(ui().lineEdit_RpmShiftlight->text(), QStringLiteral("6500"));

    queue(Answer::keep);
    sim_->replug();
    QVERIFY(answerer_->wait_for_count(2));
    QCOMPARE(answerer_->last().text,
             QUESTION_START + QStringLiteral("Página 1, Arco: Sonda Lambda / Oxigênio na janela, "
                                             "Rotação do Motor no aparelho"));
    QVERIFY(read_applied());
    QCOMPARE(current_pid(ui().comboBox_ExternArc), std::optional<int>(20));
    QCOMPARE(current_pid(ui().comboBox_MainQuadrant), std::optional<int>(11));
    QCOMPARE(current_pid(ui().comboBox_LeftSuperiorQuadrant), std::optional<int>(5));
}

// A Read of some blocks only, equal to what the window shows, asks nothing;
// the edits it doesn't carry stay the user's work, which an unplug keeps.
void TestReadQuestion::read_of_some_blocks_leaves_the_other_edits() {
    connect_gauge();
    QVERIFY(read_applied());
    type_into(ui().lineEdit_RpmShiftlight, QStringLiteral("7000"));
    {
        ConsoleCapture console;
        sim_->send_line(R"({"Type": "Read", "TurboParameters": {"Alert": 1.5, "ZeroPowerOn": 1}})");
        QVERIFY(GaugeSimulator::wait_until(
            [&] { return !console.starting_with(QStringLiteral("RX: ")).isEmpty(); }, 5000));
    }
    QCOMPARE(answerer_->count(), 0);
    sim_->unplug();
    QVERIFY(GaugeSimulator::wait_until([this] { return !w().session().serial; }, 5000));
    QCOMPARE(ui().lineEdit_RpmShiftlight->text(), QStringLiteral("7000"));
    QCOMPARE(ui().lineEdit_TurboPressAlert->text(), QStringLiteral("1.50"));
}

QTEST_MAIN(TestReadQuestion)
#include "test_read_question.moc"
