// The setup document's state in a real main window: the title with the file's
// name and the unsaved mark, what sets the mark (an edit, the first read of a
// connected gauge) and what doesn't, New, and the File menu's actions.
#include "files/zvcf_file.h"
#include "support/document_fixture.h"
#include "support/zvcf_example.h"

#include <QDir>
#include <QtTest>

using Json = nlohmann::ordered_json;

// Drives a main window through its form, its File menu and its document, then reads the outcome
// from the title, the document's fields and the file on disk. The fixture supplies the window, the
// form view, the dialog answerer and the gauge simulator, and its set_up and tear_down run around
// each test. Answers are queued with push_file or push_button before the action that needs them,
// because the action has run its dialogs by the time it returns. Document fields written directly
// show in the title only after update_window_title.
class TestDocumentTitle : public QObject, DocumentFixture {
    Q_OBJECT

private slots:
    void initTestCase() { init_test_case(); }
    void init() { set_up(); }
    void cleanup() { tear_down(); }

    // Qt Test pairs this slot with title by name alone and runs title once for each row, so the
    // two must be renamed together.
    void title_data();
    void title();
    void mark_dirty_sets_mark_once_from_change_signals();
    void new_empties_document();
    void new_on_fresh_window_leaves_mark_clean();
    void menu_actions_are_wired();
    void first_read_of_connected_gauge_marks_title();
};

void TestDocumentTitle::title_data() {
    QTest::addColumn<QString>("bound");
    QTest::addColumn<bool>("dirty");
    QTest::addColumn<QString>("expected");
    QTest::newRow("unbound, clean") << QString() << false << QStringLiteral("Zorvex Connect");
    QTest::newRow("unbound, marked") << QString() << true << QStringLiteral("Zorvex Connect *");
    QTest::newRow("bound, clean") << QStringLiteral("/home/ana/carro.zvcf") << false
                                  << QStringLiteral("Zorvex Connect - carro.zvcf");
    QTest::newRow("bound, marked") << QStringLiteral("C:/setups/carro.zvcf") << true
                                   << QStringLiteral("Zorvex Connect - carro.zvcf *");
    // With no slash in the path, the whole string is the name shown.
    QTest::newRow("no folder") << QStringLiteral("carro.zvcf") << true
                               << QStringLiteral("Zorvex Connect - carro.zvcf *");
}

void TestDocumentTitle::title() {
    QFETCH(QString, bound);
    QFETCH(bool, dirty);
    QFETCH(QString, expected);
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect"));
    // An empty string in the table means no file: the optional then stays unset instead of holding
    // an empty path.
    if (!bound.isEmpty())
        w().document().current_zvcf_path = bound;
    w().document().is_dirty = dirty;
    w().update_window_title();
    QCOMPARE(w().windowTitle(), expected);
}

void TestDocumentTitle::mark_dirty_sets_mark_once_from_change_signals() {
    QVERIFY(!w().document().is_dirty);
    // QLineEdit::setText emits textChanged but not textEdited, so the mark can't depend on typed
    // input.
    ui().lineEdit_HallmeterRichValue->setText(QStringLiteral("1"));
    QVERIFY(w().document().is_dirty);
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect *"));
    // Marking an already marked document must not add a second " *".
    w().mark_dirty();
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect *"));
    // A choice the program makes in a selector is not an edit.
    w().document().is_dirty = false;
    // Brings the title back in step with the flag just cleared by hand.
    w().update_window_title();
    set_combobox_by_pid(ui().comboBox_LeftSuperiorQuadrant, 5);
    QVERIFY(!w().document().is_dirty);
    // A choice the user makes is.
    emit ui().comboBox_LeftSuperiorQuadrant->activated(2);
    // Qt emits activated only for a user's pick, so the test emits it itself; the selector's index
    // doesn't move.
    QVERIFY(w().document().is_dirty);
}

void TestDocumentTitle::new_empties_document() {
    const QString file = path(QStringLiteral("carro.zvcf"));
    build_worked_example();
    answerer_->push_file(file);
    w().action_save_as();
    // Clean at this point, so the mark found after New comes from New itself.
    QVERIFY(!w().document().is_dirty);
    go_next_page(w().document(), w().form());
    // Pages count from 0 here: 1 is the second page.
    QCOMPARE(w().document().current_page, 1);

    w().action_new();
    QVERIFY(!w().document().current_zvcf_path);
    QVERIFY(w().document().is_dirty); // the reset changed the fields
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect *"));
    // New leaves a count of 1 beside an empty cache, while a window just started has a count of 0.
    QCOMPARE(w().document().page_qtd, 1);
    QVERIFY(w().document().screens_cache.empty());
    QCOMPARE(w().document().current_page, 0);
    QCOMPARE(ui().lineEdit_PagesNumber->text(), QStringLiteral("1"));
    // The label counts from 1, so current_page 0 reads as page 1.
    QCOMPARE(ui().label_SelectedPage->text(), QStringLiteral("Página 1 de 1"));
    QCOMPARE(ui().lineEdit_TurboPressAlert->text(), QString());
    QVERIFY(!ui().checkBox_FlexSensorPresent->isChecked());
    for (QComboBox* combo : ui().slot_combos())
        QCOMPARE(combo->currentIndex(), -1);
    // The file it was bound to is untouched.
    QCOMPARE(read_all(file), with_platform_newlines(WORKED_EXAMPLE_TEXT));
}

// New also runs here, but with no filled fields to empty the mark stays clear.
void TestDocumentTitle::new_on_fresh_window_leaves_mark_clean() {
    w().action_new();
    QVERIFY(!w().document().is_dirty);
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect"));
    QCOMPARE(ui().lineEdit_PagesNumber->text(), QStringLiteral("1"));
}

// One running sequence: the file written by the first step is saved again, left by Novo and
// finally reopened, so the steps can't be reordered.
void TestDocumentTitle::menu_actions_are_wired() {
    // Salvar Como: asks for a name, writes and binds.
    build_worked_example();
    const QString file = path(QStringLiteral("menu.zvcf"));
    answerer_->push_file(file);
    ui().actionSalvar_Como->trigger();
    QCOMPARE(answerer_->count(), 1);
    QCOMPARE(answerer_->last().title, QStringLiteral("Salvar como"));
    QCOMPARE(read_all(file), with_platform_newlines(WORKED_EXAMPLE_TEXT));
    QCOMPARE(w().document().current_zvcf_path, std::optional<QString>(file));
    QVERIFY(!w().document().is_dirty);

    // Salvar: bound, so it writes without asking.
    ui().lineEdit_RpmShiftlight->setText(QStringLiteral("7100"));
    QVERIFY(w().document().is_dirty);
    ui().actionSalvar->trigger();
    // Still the single dialog from Salvar Como, which shows that Salvar asked nothing.
    QCOMPARE(answerer_->count(), 1);
    QVERIFY(!w().document().is_dirty);
    // The field's text "7100" must reach the file as a JSON number, not as a string.
    QCOMPARE(load_zvcf(file)["parameters"]["Shift"]["ShiftLightThrs"], Json(7100));

    // Novo: unbound and empty.
    ui().actionNovo->trigger();
    QVERIFY(!w().document().current_zvcf_path);
    QVERIFY(w().document().screens_cache.empty());
    QCOMPARE(w().document().page_qtd, 1);
    QCOMPARE(ui().lineEdit_RpmShiftlight->text(), QString());
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect *"));

    // Abrir: the new setup's changes may go, then it asks for a file and
    // brings the saved document back.
    answerer_->push_button(QMessageBox::No);
    answerer_->push_file(file);
    ui().actionAbrir->trigger();
    // One from Salvar Como plus two from Abrir, the question and the file choice, makes 3; the
    // question is therefore entry 1.
    QCOMPARE(answerer_->count(), 3);
    QCOMPARE(answerer_->seen()[1].title, QStringLiteral("Alterações não salvas"));
    QCOMPARE(answerer_->last().title, QStringLiteral("Abrir arquivo"));
    QCOMPARE(errors_seen(), 0);
    QCOMPARE(w().document().current_zvcf_path, std::optional<QString>(file));
    QVERIFY(!w().document().is_dirty);
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect - menu.zvcf"));
    QCOMPARE(ui().lineEdit_RpmShiftlight->text(), QStringLiteral("7100"));
    QCOMPARE(w().document().page_qtd, 2);
    QCOMPARE(w().document().screens_cache.size(), std::size_t(2));
}

void TestDocumentTitle::first_read_of_connected_gauge_marks_title() {
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect"));
    connect_gauge();
    // A counted request proves only that the gauge was asked; the second wait, on a filled field,
    // proves that its reply reached the form.
    QVERIFY(GaugeSimulator::wait_until([this] { return sim_->read_requests() >= 1; }, 5000));
    QVERIFY(GaugeSimulator::wait_until(
        [this] { return !ui().lineEdit_RpmShiftlight->text().isEmpty(); }, 5000));
    QVERIFY(w().document().is_dirty);
    // Reading a gauge binds no file, so the title has the mark but no name.
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect *"));
    // Saving what the gauge sent clears it.
    answerer_->push_file(path(QStringLiteral("do_aparelho.zvcf")));
    w().action_save_as();
    QCOMPARE(errors_seen(), 0);
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect - do_aparelho.zvcf"));
}

QTEST_MAIN(TestDocumentTitle)
#include "test_document_title.moc"
