// Novo and Abrir in a real main window with unsaved changes: the question
// they ask before they replace the setup on show, and each answer. Yes
// saves first (bound, or through Save As) and goes on only once the file is
// written; No goes on; Cancel, the box's escape answer, a cancelled Save As
// and a failed save keep everything as it was.
#include "files/zvcf_file.h"
#include "support/document_fixture.h"

#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

using Json = nlohmann::ordered_json;

class TestDocumentReplace : public QObject, DocumentFixture {
    Q_OBJECT

private slots:
    void initTestCase() { init_test_case(); }
    void init() { set_up(); }
    void cleanup() { tear_down(); }

    void question_before_replacing_data();
    void question_before_replacing();
};

void TestDocumentReplace::question_before_replacing_data() {
    QTest::addColumn<QString>("action");  // Novo, Abrir
    QTest::addColumn<bool>("dirty");      // the setup has unsaved changes
    QTest::addColumn<QString>("answer");  // Yes, No, Cancel, Escape, "-" not asked
    QTest::addColumn<QString>("bound");   // "", or a file name already saved
    QTest::addColumn<QString>("save_as"); // file typed in Save As ("" cancels), "-" none shown
    QTest::addColumn<bool>("bad_field");  // the save fails on a field text
    QTest::addColumn<bool>("goes_on");    // the setup is replaced
    QTest::addColumn<QString>("written"); // file holding the changes afterwards, "" none
    for (const char* action : {"Novo", "Abrir"}) {
        const auto row = [action](const char* name) -> QTestData& {
            return QTest::addRow("%s, %s", action, name) << QString::fromLatin1(action);
        };
        row("no changes: nothing asked") << false << "-"
                                         << ""
                                         << "-" << false << true << "";
        row("cancel") << true << "Cancel"
                      << ""
                      << "-" << false << false << "";
        row("escape") << true << "Escape"
                      << ""
                      << "-" << false << false << "";
        row("no") << true << "No"
                  << ""
                  << "-" << false << true << "";
        row("yes, bound, saved") << true << "Yes"
                                 << "carro.zvcf"
                                 << "-" << false << true << "carro.zvcf";
        row("yes, unbound, saved as") << true << "Yes"
                                      << ""
                                      << "saida.zvcf" << false << true << "saida.zvcf";
        row("yes, unbound, Save As cancelled") << true << "Yes"
                                               << ""
                                               << "" << false << false << "";
        row("yes, save fails") << true << "Yes"
                               << "carro.zvcf"
                               << "-" << true << false << "";
    }
}

void TestDocumentReplace::question_before_replacing() {
    QFETCH(QString, action);
    QFETCH(bool, dirty);
    QFETCH(QString, answer);
    QFETCH(QString, bound);
    QFETCH(QString, save_as);
    QFETCH(bool, bad_field);
    QFETCH(bool, goes_on);
    QFETCH(QString, written);

    connect_gauge();
    sim_->set_answer_reads(false);
    // The file Abrir opens when it goes on.
    const QString other = path(QStringLiteral("outro.zvcf"));
    save_zvcf(other, Json{{"parameters", {{"Shift", {{"ShiftLightThrs", 5000}}}}}});
    QByteArray bound_before;
    if (!bound.isEmpty()) {
        bind_to_saved(path(bound));
        bound_before = read_all(path(bound));
    }
    ui().lineEdit_TurboPressAlert->setText(QStringLiteral("1.5"));
    ui().lineEdit_HallmeterLeanValue->setText(QStringLiteral("0.4"));
    ui().lineEdit_HallmeterRichValue->setText(QStringLiteral("0.9"));
    ui().lineEdit_RpmShiftlight->setText(QStringLiteral("7777"));
    if (bad_field)
        ui().lineEdit_TurboPressAlert->setText(QStringLiteral("1,5"));
    if (!dirty) {
        w().document().is_dirty = false;
        w().update_window_title();
    }
    const std::optional<QString> binding_before = w().document().current_zvcf_path;
    const QString title_before = w().windowTitle();

    if (answer == QStringLiteral("Yes"))
        answerer_->push_button(QMessageBox::Yes);
    else if (answer == QStringLiteral("No"))
        answerer_->push_button(QMessageBox::No);
    else if (answer == QStringLiteral("Cancel"))
        answerer_->push_button(QMessageBox::Cancel);
    else if (answer == QStringLiteral("Escape"))
        answerer_->push_escape();
    bool yes_is_default = false;
    answerer_->set_inspector([&](QMessageBox* box) {
        if (box->windowTitle() == QStringLiteral("Alterações não salvas"))
            yes_is_default = box->defaultButton() == box->button(QMessageBox::Yes);
    });
    if (save_as != QStringLiteral("-"))
        answerer_->push_file(save_as.isEmpty() ? QString() : path(save_as));
    if (action == QStringLiteral("Abrir"))
        answerer_->push_file(other);

    if (action == QStringLiteral("Novo"))
        ui().actionNovo->trigger();
    else
        ui().actionAbrir->trigger();

    // What was asked, in order.
    QStringList asked;
    for (const DialogAnswerer::Seen& seen : answerer_->seen())
        asked << seen.title;
    QStringList expected;
    if (dirty)
        expected << QStringLiteral("Alterações não salvas");
    if (save_as != QStringLiteral("-"))
        expected << QStringLiteral("Salvar como");
    if (bad_field)
        expected << QStringLiteral("Erro");
    if (goes_on && action == QStringLiteral("Abrir"))
        expected << QStringLiteral("Abrir arquivo");
    QCOMPARE(asked, expected);
    if (dirty) {
        const DialogAnswerer::Seen& question = answerer_->seen().front();
        QCOMPARE(question.text, QStringLiteral("Existem alterações não salvas.\n"
                                               "Deseja salvar antes de continuar?"));
        QCOMPARE(question.icon, QMessageBox::Question);
        QVERIFY(yes_is_default);
        if (answer == QStringLiteral("Escape"))
            QCOMPARE(question.pressed, QMessageBox::Cancel);
    }

    if (!written.isEmpty())
        QCOMPARE(load_zvcf(path(written))["parameters"]["Shift"]["ShiftLightThrs"], Json(7777));
    else if (!bound.isEmpty())
        QCOMPARE(read_all(path(bound)), bound_before);
    else
        QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList{"outro.zvcf"});

    QVERIFY(w().session().serial);
    if (!goes_on) {
        // Everything as it was: the form, the binding and the mark.
        QCOMPARE(ui().lineEdit_RpmShiftlight->text(), QStringLiteral("7777"));
        QCOMPARE(w().document().current_zvcf_path, binding_before);
        QVERIFY(w().document().is_dirty);
        QCOMPARE(w().windowTitle(), title_before);
    } else if (action == QStringLiteral("Novo")) {
        QCOMPARE(ui().lineEdit_RpmShiftlight->text(), QString());
        QCOMPARE(w().document().current_zvcf_path, std::optional<QString>());
        QCOMPARE(w().document().page_qtd, 1);
    } else {
        QCOMPARE(ui().lineEdit_RpmShiftlight->text(), QStringLiteral("5000"));
        QCOMPARE(w().document().current_zvcf_path, std::optional<QString>(other));
        QVERIFY(!w().document().is_dirty);
    }
}

QTEST_MAIN(TestDocumentReplace)
#include "test_document_replace.moc"
