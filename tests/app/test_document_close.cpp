// The close prompt of a real main window with unsaved changes, a real link to
// the simulated gauge open: each answer, saving from it (bound or through
// Save As), and a save that is cancelled or fails keeping the window open.
#include "files/zvcf_file.h"
#include "support/document_fixture.h"
#include "support/zvcf_example.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

using Json = nlohmann::ordered_json;

class TestDocumentClose : public QObject, DocumentFixture {
    Q_OBJECT

private slots:
    void initTestCase() { init_test_case(); }
    void init() { set_up(); }
    void cleanup() { tear_down(); }

    void close_without_mark_asks_nothing();
    void close_prompt_data();
    void close_prompt();
    void close_prompt_default_button_is_yes();
    void close_prompt_replace_declined_returns_to_save_as_data();
    void close_prompt_replace_declined_returns_to_save_as();
    void close_refused_by_the_save_asks_again_data();
    void close_refused_by_the_save_asks_again();
    void close_without_saving_asks_nothing();
};

void TestDocumentClose::close_without_mark_asks_nothing() {
    connect_gauge();
    sim_->set_answer_reads(false);
    w().document().is_dirty = false;
    QVERIFY(w().close());
    QCOMPARE(answerer_->count(), 0);
    QVERIFY(!w().session().serial);
    QVERIFY(!w().isVisible());
}

void TestDocumentClose::close_prompt_data() {
    QTest::addColumn<QString>("answer"); // Yes, No, Cancel, Escape
    QTest::addColumn<QString>("bound");  // "", or a file name already saved
    // File typed in Save As ("" cancels it), "-" none shown; a file in a
    // folder that doesn't exist can't be written.
    QTest::addColumn<QString>("save_as");
    QTest::addColumn<bool>("bad_field");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QString>("written"); // file expected afterwards, "" none
    QTest::newRow("cancel") << "Cancel"
                            << ""
                            << "-" << false << false << "";
    QTest::newRow("escape") << "Escape"
                            << ""
                            << "-" << false << false << "";
    QTest::newRow("no") << "No"
                        << ""
                        << "-" << false << true << "";
    // The user asked to save: a save that doesn't happen keeps the work.
    QTest::newRow("yes, unbound, dialog cancelled") << "Yes"
                                                    << ""
                                                    << "" << false << false << "";
    QTest::newRow("yes, unbound, not written") << "Yes"
                                               << ""
                                               << "falta/saida.zvcf" << false << false << "";
    QTest::newRow("yes, unbound, saved") << "Yes"
                                         << ""
                                         << "saida.zvcf" << false << true << "saida.zvcf";
    QTest::newRow("yes, bound, saved") << "Yes"
                                       << "carro.zvcf"
                                       << "-" << false << true << "carro.zvcf";
    QTest::newRow("yes, save abandoned") << "Yes"
                                         << "carro.zvcf"
                                         << "-" << true << false << "";
}

void TestDocumentClose::close_prompt() {
    QFETCH(QString, answer);
    QFETCH(QString, bound);
    QFETCH(QString, save_as);
    QFETCH(bool, bad_field);
    QFETCH(bool, closes);
    QFETCH(QString, written);
    connect_gauge();
    sim_->set_answer_reads(false);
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
    QVERIFY(w().document().is_dirty);

    if (answer == QStringLiteral("Yes"))
        answerer_->push_button(QMessageBox::Yes);
    else if (answer == QStringLiteral("No"))
        answerer_->push_button(QMessageBox::No);
    else if (answer == QStringLiteral("Cancel"))
        answerer_->push_button(QMessageBox::Cancel);
    else if (answer == QStringLiteral("Escape"))
        answerer_->push_escape(); // a real key press on the box
    if (save_as != QStringLiteral("-"))
        answerer_->push_file(save_as.isEmpty() ? QString() : path(save_as));

    const bool closed = w().close();
    QCOMPARE(closed, closes);
    QVERIFY(answerer_->count() >= 1);
    const DialogAnswerer::Seen& prompt = answerer_->seen().front();
    QCOMPARE(prompt.title, QStringLiteral("Alterações não salvas"));
    QCOMPARE(prompt.text,
             QStringLiteral("Existem alterações não salvas.\nDeseja salvar antes de sair?"));
    QCOMPARE(prompt.icon, QMessageBox::Question);
    if (answer == QStringLiteral("Escape"))
        QCOMPARE(prompt.pressed, QMessageBox::Cancel); // the box's escape button
    if (save_as != QStringLiteral("-")) {
        QVERIFY(answerer_->count() >= 2);
        QCOMPARE(answerer_->seen()[1].type, QStringLiteral("QFileDialog"));
        QCOMPARE(answerer_->seen()[1].title, QStringLiteral("Salvar como"));
    }
    QCOMPARE(w().isVisible(), !closes);
    QCOMPARE(w().session().serial != nullptr, !closes);
    if (!closes) {
        QVERIFY(w().document().is_dirty);
        QVERIFY(w().windowTitle().endsWith(QStringLiteral(" *")));
    }
    if (bad_field) {
        QCOMPARE(errors_seen(), 1);
        QCOMPARE(read_all(path(bound)), bound_before);
    }
    // A file that can't be written is told in its box; a cancelled dialog
    // tells nothing.
    if (save_as.contains(u'/'))
        QCOMPARE(errors_seen(), 1);
    if (save_as.isEmpty())
        QCOMPARE(answerer_->count(), 2);
    if (!written.isEmpty())
        QCOMPARE(load_zvcf(path(written))["parameters"]["Shift"]["ShiftLightThrs"], Json(7777));
    else if (bound.isEmpty())
        QVERIFY(QDir(dir_->path()).entryList(QDir::Files).isEmpty());
}

void TestDocumentClose::close_prompt_default_button_is_yes() {
    // Return on the prompt presses its default button: Yes, which saves the
    // bound document and closes.
    const QString file = path(QStringLiteral("carro.zvcf"));
    bind_to_saved(file);
    ui().lineEdit_RpmShiftlight->setText(QStringLiteral("7777"));
    QVERIFY(w().document().is_dirty);
    answerer_->set_hold(true);
    bool seen = false;
    bool yes_is_default = false;
    QTimer enter_key;
    connect(&enter_key, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || seen)
            return;
        seen = true;
        yes_is_default = box->defaultButton() != nullptr &&
                         box->defaultButton() == box->button(QMessageBox::Yes);
        QTest::keyClick(box, Qt::Key_Return);
    });
    enter_key.start(5);
    QVERIFY(w().close());
    QVERIFY(seen);
    QVERIFY(yes_is_default);
    QVERIFY(!w().isVisible());
    QCOMPARE(load_zvcf(file)["parameters"]["Shift"]["ShiftLightThrs"], Json(7777));
}

void TestDocumentClose::close_prompt_replace_declined_returns_to_save_as_data() {
    QTest::addColumn<QString>("second"); // name given in the dialog shown again, "" cancels it
    QTest::newRow("then another name") << "outro.zvcf";
    QTest::newRow("then replaced after all") << "carro.zvcf";
    QTest::newRow("then cancelled") << "";
}

void TestDocumentClose::close_prompt_replace_declined_returns_to_save_as() {
    // Close -> Yes -> Save As "carro" -> "carro.zvcf already exists, replace?"
    // -> No is not a cancelled dialog: the dialog comes back, and the work is
    // saved wherever the user then says.
    QFETCH(QString, second);
    const QString existing = path(QStringLiteral("carro.zvcf"));
    QVERIFY(write_all(existing, "outro"));
    build_worked_example();
    QVERIFY(w().document().is_dirty);
    answerer_->push_button(QMessageBox::Yes);
    answerer_->push_file(path(QStringLiteral("carro")));
    answerer_->push_button(QMessageBox::No);
    answerer_->push_file(second.isEmpty() ? QString() : path(second));
    // Cancelling the dialog shown again keeps the window, as a cancelled
    // Save As does.
    QCOMPARE(w().close(), !second.isEmpty());
    QCOMPARE(answerer_->count(), 4);
    QCOMPARE(answerer_->seen()[2].text,
             QStringLiteral("O arquivo \"carro.zvcf\" já existe.\nDeseja substituí-lo?"));
    QCOMPARE(answerer_->seen()[3].type, QStringLiteral("QFileDialog"));
    QCOMPARE(answerer_->seen()[3].title, QStringLiteral("Salvar como"));
    if (second.isEmpty()) {
        QCOMPARE(read_all(existing), QByteArray("outro"));
        QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList{"carro.zvcf"});
        QVERIFY(w().isVisible());
        QVERIFY(w().document().is_dirty);
    } else {
        QCOMPARE(read_all(path(second)), with_platform_newlines(WORKED_EXAMPLE_TEXT));
        if (second != QStringLiteral("carro.zvcf"))
            QCOMPARE(read_all(existing), QByteArray("outro"));
    }
}

void TestDocumentClose::close_refused_by_the_save_asks_again_data() {
    QTest::addColumn<bool>("linked");
    QTest::newRow("no gauge") << false;
    QTest::newRow("gauge linked") << true;
}

// A window whose setup was never saved: its first close, answered Yes, comes
// back from a cancelled Save As with everything in place (the window, the
// link, the form and the mark). The next close asks again, and saving then
// closes it.
void TestDocumentClose::close_refused_by_the_save_asks_again() {
    QFETCH(bool, linked);
    if (linked) {
        connect_gauge();
        sim_->set_answer_reads(false);
    }
    ui().lineEdit_TurboPressAlert->setText(QStringLiteral("1.5"));
    ui().lineEdit_HallmeterLeanValue->setText(QStringLiteral("0.4"));
    ui().lineEdit_HallmeterRichValue->setText(QStringLiteral("0.9"));
    ui().lineEdit_RpmShiftlight->setText(QStringLiteral("7777"));
    QVERIFY(!w().document().current_zvcf_path);
    answerer_->push_button(QMessageBox::Yes);
    answerer_->push_file(QString());
    QVERIFY(!w().close());
    QCOMPARE(answerer_->count(), 2);
    QVERIFY(w().isVisible());
    QCOMPARE(w().session().serial != nullptr, linked);
    QVERIFY(w().document().is_dirty);
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect *"));
    QCOMPARE(ui().lineEdit_RpmShiftlight->text(), QStringLiteral("7777"));
    QVERIFY(w().session().timer->isActive());

    const QString file = path(QStringLiteral("primeiro.zvcf"));
    answerer_->push_button(QMessageBox::Yes);
    answerer_->push_file(file);
    QVERIFY(w().close());
    QCOMPARE(answerer_->count(), 4);
    QCOMPARE(answerer_->seen()[2].title, QStringLiteral("Alterações não salvas"));
    QVERIFY(!w().isVisible());
    QVERIFY(!w().session().serial);
    QCOMPARE(load_zvcf(file)["parameters"]["Shift"]["ShiftLightThrs"], Json(7777));
}

// The close prompt's No without the prompt (the ending on a signal): with
// unsaved changes nothing is asked, the link closes and stays closed, the
// window goes, and a later close of it (the ending closes once more after its
// event loop) asks nothing either.
void TestDocumentClose::close_without_saving_asks_nothing() {
    connect_gauge();
    w().mark_dirty();
    w().close_without_saving();
    QCOMPARE(answerer_->count(), 0);
    QVERIFY(!w().session().serial);
    QVERIFY(!w().isVisible());
    // No supervision step finds the gauge again.
    QVERIFY(!w().session().timer->isActive());
    QVERIFY(!w().session().serial_timer->isActive());
    QVERIFY(w().close());
    QCOMPARE(answerer_->count(), 0);
    QVERIFY(w().document().is_dirty);
}

QTEST_MAIN(TestDocumentClose)
#include "test_document_close.moc"
