// The page buttons and the page label in a real main window: "<" only where a
// page lies before the one on show, ">" only where one lies after, after
// every way the pages change (a read from the simulated gauge, the buttons,
// the typed count, Novo, Abrir, an unplugged gauge), and "Página 1 de 1"
// before the window has any page.
#include "support/document_fixture.h"
#include "support/tab_order.h"

#include <QtTest>

using Json = nlohmann::ordered_json;

namespace {

// The page view as the user sees it: the label, and which buttons work.
struct PageView {
    QString label;
    bool prev = false;
    bool next = false;

    bool operator==(const PageView&) const = default;
};

char* toString(const PageView& view) {
    return QTest::toString(QStringLiteral("\"%1\", < %2, > %3")
                               .arg(view.label,
                                    view.prev ? QStringLiteral("on") : QStringLiteral("off"),
                                    view.next ? QStringLiteral("on") : QStringLiteral("off")));
}

// The gauge's Read answer with `count` pages of which the first names PIDs.
QByteArray read_answer_with_pages(int count) {
    Json answer = Json::parse(GaugeSimulator::default_read_answer().toStdString());
    Json& screens = answer["ScreenParameters"];
    screens["PageQtd"] = count;
    Json list = Json::array();
    for (int page = 0; page < count; ++page)
        list.push_back(Json{{"PIDs", record6(12, 11, 5, 15, 13, 47)}});
    screens["ScreensPIDs"] = list;
    return QByteArray::fromStdString(answer.dump());
}

} // namespace

class TestPageButtons : public QObject, DocumentFixture {
    Q_OBJECT

    PageView shown() {
        return {ui().label_SelectedPage->text(), ui().pushButton_PrevPage->isEnabled(),
                ui().pushButton_NextPage->isEnabled()};
    }

    // A page count typed into its field and ended with Return, as a user
    // does it.
    void type_page_count(const QString& count) {
        QLineEdit* field = ui().lineEdit_PagesNumber;
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, count);
        QTest::keyClick(field, Qt::Key_Return);
    }

    // A setup file of `count` pages, opened with Abrir.
    void open_pages_file(const QString& name, int count) {
        Json screens = Json::object();
        for (int page = 0; page < count; ++page)
            screens[std::to_string(page)] = record6(20, 12, 82, 4, 92, 47);
        const Json file = {{"pages", {{"page_qtd", count}, {"screens", screens}}}};
        const QString file_path = path(name);
        QVERIFY(write_all(file_path, QByteArray::fromStdString(file.dump())));
        open_file(file_path);
        QCOMPARE(w().document().current_zvcf_path, std::optional<QString>(file_path));
    }

private slots:
    void initTestCase() { init_test_case(); }
    void init() { set_up(); }
    void cleanup() { tear_down(); }

    void no_page_yet();
    void after_a_read_data();
    void after_a_read();
    void follow_moves_counts_and_an_unplugged_gauge();
    void after_abrir_and_novo();
    void keyboard_paging_keeps_the_focus_on_the_buttons();
};

// Before any read, file, Novo or count: the selectors edit what becomes page
// 1 of 1, neither button has a page to go to, and Tab passes them by.
void TestPageButtons::no_page_yet() {
    QCOMPARE(w().document().page_qtd, 0);
    QCOMPARE(shown(), (PageView{QStringLiteral("Página 1 de 1"), false, false}));
    QTest::mouseClick(ui().pushButton_NextPage, Qt::LeftButton);
    QCOMPARE(w().document().current_page, 0);
    w().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w()));
    QWidget* configure = ui().pushButton_ConfigParameters;
    configure->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), configure);
    QTest::keyClick(configure, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(),
             TAB_ORDER.at(TAB_ORDER.indexOf(QStringLiteral("pushButton_NextPage")) + 1));
    // The label is no page of the document: it still has none.
    QCOMPARE(w().document().page_qtd, 0);
    QVERIFY(w().document().screens_cache.empty());
}

void TestPageButtons::after_a_read_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("next");
    QTest::newRow("three pages") << 3 << QStringLiteral("Página 1 de 3") << true;
    QTest::newRow("one page") << 1 << QStringLiteral("Página 1 de 1") << false;
    // The gauge said it has none: the label tells the count as it came.
    QTest::newRow("no page") << 0 << QStringLiteral("Página 1 de 0") << false;
}

void TestPageButtons::after_a_read() {
    QFETCH(int, count);
    QFETCH(QString, label);
    QFETCH(bool, next);
    sim_ = std::make_unique<GaugeSimulator>(ports_.get());
    sim_->set_read_answer(read_answer_with_pages(count));
    // The device identity comes after the pages in a Read.
    QVERIFY(GaugeSimulator::wait_until(
        [this] { return ui().label_FirmwareVersion->text().contains(QStringLiteral("2.3.1")); },
        5000));
    QCOMPARE(w().document().page_qtd, count);
    QCOMPARE(shown(), (PageView{label, false, next}));
}

void TestPageButtons::follow_moves_counts_and_an_unplugged_gauge() {
    connect_gauge(); // the simulator's two pages
    QTRY_COMPARE(w().document().page_qtd, 2);
    QCOMPARE(shown(), (PageView{QStringLiteral("Página 1 de 2"), false, true}));
    QTest::mouseClick(ui().pushButton_NextPage, Qt::LeftButton);
    QCOMPARE(shown(), (PageView{QStringLiteral("Página 2 de 2"), true, false}));
    // A click on a button that has no page to go to does nothing.
    QTest::mouseClick(ui().pushButton_NextPage, Qt::LeftButton);
    QCOMPARE(w().document().current_page, 1);
    QTest::mouseClick(ui().pushButton_PrevPage, Qt::LeftButton);
    QCOMPARE(shown(), (PageView{QStringLiteral("Página 1 de 2"), false, true}));

    type_page_count(QStringLiteral("3"));
    QCOMPARE(shown(), (PageView{QStringLiteral("Página 1 de 3"), false, true}));
    QTest::mouseClick(ui().pushButton_NextPage, Qt::LeftButton);
    QCOMPARE(shown(), (PageView{QStringLiteral("Página 2 de 3"), true, true}));
    QTest::mouseClick(ui().pushButton_NextPage, Qt::LeftButton);
    QCOMPARE(shown(), (PageView{QStringLiteral("Página 3 de 3"), true, false}));

    // The gauge goes away; the pages stay as they were.
    ports_->remove(sim_->device());
    QVERIFY(GaugeSimulator::wait_until([this] { return !w().session().serial; }, 5000));
    QCOMPARE(shown(), (PageView{QStringLiteral("Página 3 de 3"), true, false}));
    QTest::mouseClick(ui().pushButton_PrevPage, Qt::LeftButton);
    QCOMPARE(shown(), (PageView{QStringLiteral("Página 2 de 3"), true, true}));

    // Fewer pages than the one on show: the last one shows.
    type_page_count(QStringLiteral("1"));
    QCOMPARE(shown(), (PageView{QStringLiteral("Página 1 de 1"), false, false}));
    type_page_count(QStringLiteral("2"));
    QCOMPARE(shown(), (PageView{QStringLiteral("Página 1 de 2"), false, true}));
}

void TestPageButtons::after_abrir_and_novo() {
    open_pages_file(QStringLiteral("tres.zvcf"), 3);
    QCOMPARE(shown(), (PageView{QStringLiteral("Página 1 de 3"), false, true}));
    QTest::mouseClick(ui().pushButton_NextPage, Qt::LeftButton);
    QCOMPARE(shown(), (PageView{QStringLiteral("Página 2 de 3"), true, true}));

    // A file that isn't opened changes nothing.
    const QString bad = path(QStringLiteral("ruim.zvcf"));
    QVERIFY(write_all(bad, "{\"pages\": "));
    open_file(bad);
    QCOMPARE(errors_seen(), 1);
    QCOMPARE(shown(), (PageView{QStringLiteral("Página 2 de 3"), true, true}));

    answerer_->push_button(QMessageBox::No); // Novo leaves the setup on show unsaved
    ui().lineEdit_RpmShiftlight->setText(QStringLiteral("6500"));
    ui().actionNovo->trigger();
    QCOMPARE(w().document().page_qtd, 1);
    QCOMPARE(shown(), (PageView{QStringLiteral("Página 1 de 1"), false, false}));

    open_pages_file(QStringLiteral("uma.zvcf"), 1);
    QCOMPARE(shown(), (PageView{QStringLiteral("Página 1 de 1"), false, false}));
    open_pages_file(QStringLiteral("duas.zvcf"), 2);
    QCOMPARE(shown(), (PageView{QStringLiteral("Página 1 de 2"), false, true}));
}

// Space on ">" up to the last page, then on "<" back to the first: the focus
// goes to the other page button at each end, not on through the form.
void TestPageButtons::keyboard_paging_keeps_the_focus_on_the_buttons() {
    open_pages_file(QStringLiteral("tres.zvcf"), 3);
    w().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w()));
    QPushButton* next = ui().pushButton_NextPage;
    QPushButton* prev = ui().pushButton_PrevPage;
    next->setFocus(Qt::TabFocusReason);
    QTest::keyClick(next, Qt::Key_Space);
    QCOMPARE(shown(), (PageView{QStringLiteral("Página 2 de 3"), true, true}));
    QCOMPARE(QApplication::focusWidget(), next);
    QTest::keyClick(next, Qt::Key_Space);
    QCOMPARE(shown(), (PageView{QStringLiteral("Página 3 de 3"), true, false}));
    QCOMPARE(QApplication::focusWidget(), prev);
    QTest::keyClick(prev, Qt::Key_Space);
    QTest::keyClick(prev, Qt::Key_Space);
    QCOMPARE(shown(), (PageView{QStringLiteral("Página 1 de 3"), false, true}));
    QCOMPARE(QApplication::focusWidget(), next);
    // With one page neither button works: the focus goes on as Qt moves it.
    type_page_count(QStringLiteral("1"));
    QCOMPARE(shown(), (PageView{QStringLiteral("Página 1 de 1"), false, false}));
}

QTEST_MAIN(TestPageButtons)
#include "test_page_buttons.moc"
