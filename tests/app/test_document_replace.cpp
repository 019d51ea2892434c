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

#include <functional>
#include <optional>
#include <utility>

using Json = nlohmann::ordered_json;

namespace {

// The answer given to the question, and the button it presses.
struct Answer {
    std::function<void(DialogAnswerer&)> give; // empty: nothing is asked
    QMessageBox::StandardButton pressed = QMessageBox::NoButton;
};

// Novo or Abrir: how it is started, the answers its own dialogs need, the
// dialogs it shows once it goes on, and what the replaced setup shows then.
struct Replacement {
    std::function<void()> queue_answers;
    std::function<void()> trigger;
    QStringList dialogs;
    std::function<void()> check_replaced;
};

} // namespace

Q_DECLARE_METATYPE(Answer)
Q_DECLARE_METATYPE(Replacement)

class TestDocumentReplace : public QObject, DocumentFixture {
    Q_OBJECT

private slots:
    void initTestCase() { init_test_case(); }
    void init() { set_up(); }
    void cleanup() { tear_down(); }

    void question_before_replacing_data();
    void question_before_replacing();

private:
    // The file Abrir opens when it goes on.
    QString other() const { return path(QStringLiteral("outro.zvcf")); }
};

void TestDocumentReplace::question_before_replacing_data() {
    QTest::addColumn<Replacement>("action");
    QTest::addColumn<bool>("dirty");      // the setup has unsaved changes
    QTest::addColumn<Answer>("answer");   // to the question, if asked
    QTest::addColumn<QString>("bound");   // "", or a file name already saved
    QTest::addColumn<QString>("save_as"); // file typed in Save As ("" cancels), "-" none shown
    QTest::addColumn<bool>("bad_field");  // the save fails on a field text
    QTest::addColumn<bool>("goes_on");    // the setup is replaced
    QTest::addColumn<QString>("written"); // file holding the changes afterwards, "" none

    const Replacement novo{{},
                           [this] { ui().actionNovo->trigger(); },
                           {},
                           [this] {
                               QCOMPARE(ui().lineEdit_RpmShiftlight->text(), QString());
                               QCOMPARE(w().document().current_zvcf_path, std::optional<QString>());
                               QCOMPARE(w().document().page_qtd, 1);
                           }};
    const Replacement abrir{
        [this] { answerer_->push_file(other()); },
        [this] { ui().actionAbrir->trigger(); },
        {QStringLiteral("Abrir arquivo")},
        [this] {
            QCOMPARE(ui().lineEdit_RpmShiftlight->text(), QStringLiteral("5000"));
            QCOMPARE(w().document().current_zvcf_path, std::optional<QString>(other()));
            QVERIFY(!w().document().is_dirty);
        }};
    const auto button = [](QMessageBox::StandardButton b) {
        return Answer{[b](DialogAnswerer& answerer) { answerer.push_button(b); }, b};
    };
    const Answer yes = button(QMessageBox::Yes);
    const Answer no = button(QMessageBox::No);
    const Answer cancel = button(QMessageBox::Cancel);
    const Answer escape{[](DialogAnswerer& answerer) { answerer.push_escape(); },
                        QMessageBox::Cancel};
    const Answer not_asked;

    for (const auto& [name, action] : {std::pair("Novo", novo), std::pair("Abrir", abrir)}) {
        const auto row = [&action, name = name](const char* what) -> QTestData& {
            return QTest::addRow("%s, %s", name, what) << action;
        };
        row("no changes: nothing asked") << false << not_asked << ""
                                         << "-" << false << true << "";
        row("cancel") << true << cancel << ""
                      << "-" << false << false << "";
        row("escape") << true << escape << ""
                      << "-" << false << false << "";
        row("no") << true << no << ""
                  << "-" << false << true << "";
        row("yes, bound, saved") << true << yes << "carro.zvcf"
                                 << "-" << false << true << "carro.zvcf";
        row("yes, unbound, saved as") << true << yes << ""
                                      << "saida.zvcf" << false << true << "saida.zvcf";
        row("yes, unbound, Save As cancelled") << true << yes << ""
                                               << "" << false << false << "";
        row("yes, save fails") << true << yes << "carro.zvcf"
                               << "-" << true << false << "";
    }
}

void TestDocumentReplace::question_before_replacing() {
    QFETCH(Replacement, action);
    QFETCH(bool, dirty);
    QFETCH(Answer, answer);
    QFETCH(QString, bound);
    QFETCH(QString, save_as);
    QFETCH(bool, bad_field);
    QFETCH(bool, goes_on);
    QFETCH(QString, written);

    connect_gauge();
    sim_->set_answer_reads(false);
    save_zvcf(other(), Json{{"parameters", {{"Shift", {{"ShiftLightThrs", 5000}}}}}});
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

    if (answer.give)
        answer.give(*answerer_);
    bool yes_is_default = false;
    answerer_->set_inspector([&](QMessageBox* box) {
        if (box->windowTitle() == QStringLiteral("Alterações não salvas"))
            yes_is_default = box->defaultButton() == box->button(QMessageBox::Yes);
    });
    if (save_as != QStringLiteral("-"))
        answerer_->push_file(save_as.isEmpty() ? QString() : path(save_as));
    if (action.queue_answers)
        action.queue_answers();

    action.trigger();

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
    if (goes_on)
        expected << action.dialogs;
    QCOMPARE(asked, expected);
    if (dirty) {
        const DialogAnswerer::Seen& question = answerer_->seen().front();
        QCOMPARE(question.text, QStringLiteral("Existem alterações não salvas.\n"
                                               "Deseja salvar antes de continuar?"));
        QCOMPARE(question.icon, QMessageBox::Question);
        QVERIFY(yes_is_default);
        QCOMPARE(question.pressed, answer.pressed);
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
    } else {
        action.check_replaced();
    }
}

QTEST_MAIN(TestDocumentReplace)
#include "test_document_replace.moc"
