// Screen pages: a device read replacing all pages, paging with ">" and "<",
// the page-count field, and the cache kept in step with the page count, also
// for counts and records the gauge should never send.
#include "app/zorvex_connect.h"
#include "app/zorvex_page_view.h"
#include "app/zorvex_pid_ui.h"
#include "files/setup_limits.h"
#include "simulator/fake_ports.h"
#include "support/console_capture.h"
#include "support/form_view.h"
#include "support/window_fixtures.h"

#include <QtTest>

#include <set>

namespace {

using Json = nlohmann::ordered_json;

// "index:record" for each page, in cache order, joined by " | ".
QString cache_text(const PageCache& cache) {
    // Iteration follows the cache's own order, which is not sorted by page, so comparing these
    // strings checks the order of the records as well as their content. An empty cache gives an
    // empty string.
    QStringList parts;
    for (const auto& [page, record] : cache)
        parts << QString::number(page) + ":" + QString::fromStdString(record.dump());
    return parts.join(" | ");
}

// Elements go into the list as parsed, even those that aren't objects, so that init_pages gets to
// deal with them. Malformed JSON makes parse throw. The ordered JSON type keeps the keys in the
// order written, which the dumps compared later depend on.
std::vector<PageRecord> records(const QString& json_array) {
    std::vector<PageRecord> list;
    for (const Json& r : Json::parse(json_array.toStdString()))
        list.push_back(r);
    return list;
}

// The current PID of each selector in slot order, -1 for none.
QList<int> shown(MainWindow& w) {
    QList<int> pids;
    for (QComboBox* c : FormView(w).slot_combos())
        pids << current_pid(c).value_or(-1);
    return pids;
}

// Puts PIDs into the six selectors in slot order without storing them in the cache; a negative
// entry clears its selector. The list needs at least six entries.
void select(MainWindow& w, const QList<int>& pids) {
    const auto combos = FormView(w).slot_combos();
    for (int k = 0; k < 6; ++k) {
        if (pids[k] < 0) {
            combos[k]->setCurrentIndex(-1);
            continue;
        }
        const int i = combos[k]->findData(pids[k]);
        // An unlisted PID would give index -1 and quietly clear the selector. QVERIFY2 returns
        // from this helper only: the failure is recorded, but the calling test runs on with the
        // later selectors unset.
        QVERIFY2(i >= 0, qPrintable(QString::number(pids[k])));
        combos[k]->setCurrentIndex(i);
    }
}

// The dump expected after save_ui_to_current_page: all six keys in SLOT_KEYS order, with -1
// written as null. The key order matters because the tests compare text.
QString full_record(const QList<int>& pids) {
    Json r = Json::object();
    for (int k = 0; k < 6; ++k)
        r[SLOT_KEYS[k]] = pids[k] < 0 ? Json(nullptr) : Json(pids[k]);
    return QString::fromStdString(r.dump());
}

// The window with three received pages and page 0 on show.
std::unique_ptr<MainWindow> three_pages(const FakePorts& ports) {
    auto w = quiet_window(ports);
    init_pages(w->document(), w->form(), 3,
               records(R"([{"ExternArc": 12, "MainQuadrant": 20, "LeftSuperiorQuadrant": 5},
                           {"LeftSuperiorQuadrant": 13, "RightInferiorQuadrant": 16},
                           {"MainQuadrant": 11, "LeftInferiorQuadrant": 92}])"));
    return w;
}

} // namespace

// Qt Test runs the private slots as tests, except those ending in _data, which fill the table for
// the test of the same name. The class holds no state: each test builds its own ports and window,
// with the ports declared first so that they outlive the window.
class TestPages : public QObject {
    Q_OBJECT

private slots:
    void init_pages_fills_the_cache_field_and_label_data();
    void init_pages_fills_the_cache_field_and_label();
    void init_pages_applies_page_zero_arc_ignores_pids_it_doesnt_list();
    void init_pages_count_zero_buttons_do_nothing_selectors_keep_what_they_showed();
    void init_pages_huge_count_bounded_cache_one_console_line();
    void init_pages_records_beyond_file_pages_left_out();
    void init_pages_then_rebuild_with_masks();

    void next_stores_applies_and_relabels();
    void prev_stores_applies_and_relabels();
    void buttons_at_the_bounds_change_nothing();
    void move_to_empty_record_keeps_selectors_move_away_stores_them();
    void store_replaces_whole_record_keeps_cache_order();
    void store_no_selection_is_null();

    void pages_field_data();
    void pages_field();
    void pages_field_from_start_up_non_number_gives_one();
    void pages_field_three_to_two_on_third_page();
    void pages_field_same_count_rewrites_field_only();
    void pages_field_unstored_choice_replaced_by_cached_record();
    void pages_field_return_key_applies_it();

    void normalize_fills_cuts_and_keeps_order();
    void current_page_beyond_count_is_tolerated();
    void page_label_data();
    void page_label();
};

// The field and the label repeat the received count as it is, even 0 or -3, while the cache column
// shows how many records that count really yields.
void TestPages::init_pages_fills_the_cache_field_and_label_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("received");
    QTest::addColumn<QString>("cache");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("label");

    QTest::newRow("3 pages, 2 records: page 2 is empty")
        << 3 << R"([{"ExternArc": 12}, {"MainQuadrant": 20}])"
        << R"(0:{"ExternArc":12} | 1:{"MainQuadrant":20} | 2:{})"
        << "3"
        << "Página 1 de 3";
    QTest::newRow("1 page, 3 records: only the first")
        << 1 << R"([{"ExternArc": 11}, {"ExternArc": 12}, {"ExternArc": 20}])"
        << R"(0:{"ExternArc":11})"
        << "1"
        << "Página 1 de 1";
    QTest::newRow("count 0 empties the cache") << 0 << R"([{"ExternArc": 11}])"
                                               << ""
                                               << "0"
                                               << "Página 1 de 0";
    QTest::newRow("8 pages, none received")
        << 8 << "[]"
        << "0:{} | 1:{} | 2:{} | 3:{} | 4:{} | 5:{} | 6:{} | 7:{}"
        << "8"
        << "Página 1 de 8";
    // The limit of 8 belongs to the page-count field, not to a device read: here 12 gives twelve
    // records, eleven of them empty.
    QTest::newRow("count above 8 is taken")
        << 12 << R"([{"ExternArc": 11}])"
        << R"(0:{"ExternArc":11} | 1:{} | 2:{} | 3:{} | 4:{} | 5:{} | 6:{} | 7:{} | 8:{} | 9:{} | 10:{} | 11:{})"
        << "12"
        << "Página 1 de 12";
    QTest::newRow("negative count: no pages") << -3 << R"([{"ExternArc": 11}])"
                                              << ""
                                              << "-3"
                                              << "Página 1 de -3";
    // Values aren't checked on their way into the cache: the unknown key, the fraction and the
    // null all come out as they went in.
    QTest::newRow("records keep unknown keys, order and values")
        << 2 << R"([{"Zeta": "x", "ExternArc": 12.5, "MainQuadrant": null}, {}])"
        << R"(0:{"Zeta":"x","ExternArc":12.5,"MainQuadrant":null} | 1:{})"
        << "2"
        << "Página 1 de 2";
    QTest::newRow("a record that isn't an object counts as empty")
        << 4 << R"([[12, 13], 5, null, "abc"])"
        << "0:{} | 1:{} | 2:{} | 3:{}"
        << "4"
        << "Página 1 de 4";
}

void TestPages::init_pages_fills_the_cache_field_and_label() {
    QFETCH(int, count);
    QFETCH(QString, received);
    QFETCH(QString, cache);
    QFETCH(QString, field);
    QFETCH(QString, label);
    FakePorts ports;
    auto w = quiet_window(ports);
    w->document().current_page = 4;
    w->document().screens_cache[7] = Json{{"ExternArc", 20}};
    init_pages(w->document(), w->form(), count, records(received));
    QCOMPARE(w->document().page_qtd, count);
    QCOMPARE(w->document().current_page, 0);
    QCOMPARE(cache_text(w->document().screens_cache), cache);
    QCOMPARE(FormView(*w).lineEdit_PagesNumber->text(), field);
    QCOMPARE(FormView(*w).label_SelectedPage->text(), label);
}

void TestPages::init_pages_applies_page_zero_arc_ignores_pids_it_doesnt_list() {
    FakePorts ports;
    auto w = quiet_window(ports);
    select(*w, {20, 12, 14, 14, 14, 14});
    init_pages(w->document(), w->form(), 2,
               records(R"([{"ExternArc": 14, "MainQuadrant": 11, "LeftSuperiorQuadrant": 5,
                            "LeftInferiorQuadrant": null, "RightSuperiorQuadrant": 999,
                            "RightInferiorQuadrant": 92},
                           {"ExternArc": 12}])"));
    // 14 isn't in the arc list: the arc keeps 20. Null and unlisted PIDs
    // leave their selectors too.
    QCOMPARE(shown(*w), (QList<int>{20, 11, 5, 14, 14, 92}));
}

void TestPages::init_pages_count_zero_buttons_do_nothing_selectors_keep_what_they_showed() {
    FakePorts ports;
    auto w = quiet_window(ports);
    select(*w, {12, 20, 5, 13, 16, 92});
    init_pages(w->document(), w->form(), 0, records(R"([{"ExternArc": 11}])"));
    QCOMPARE(shown(*w), (QList<int>{12, 20, 5, 13, 16, 92}));
    FormView(*w).pushButton_NextPage->click();
    FormView(*w).pushButton_PrevPage->click();
    QCOMPARE(w->document().current_page, 0);
    QVERIFY(w->document().screens_cache.empty());
    QCOMPARE(FormView(*w).label_SelectedPage->text(), QStringLiteral("Página 1 de 0"));
}

void TestPages::init_pages_huge_count_bounded_cache_one_console_line() {
    FakePorts ports;
    auto w = quiet_window(ports);
    ConsoleCapture console;
    init_pages(w->document(), w->form(), 2000000000,
               records(R"([{"ExternArc": 12}, {"ExternArc": 20}])"));
    QCOMPARE(w->document().page_qtd, 2000000000);
    QCOMPARE(w->document().screens_cache.size(), std::size_t(PAGE_FILL_LIMIT));
    QCOMPARE(w->document().screens_cache.at(0).dump(), std::string(R"({"ExternArc":12})"));
    QCOMPARE(w->document().screens_cache.at(PAGE_FILL_LIMIT - 1).dump(), std::string("{}"));
    QCOMPARE(FormView(*w).lineEdit_PagesNumber->text(), QStringLiteral("2000000000"));
    QCOMPARE(FormView(*w).label_SelectedPage->text(), QStringLiteral("Página 1 de 2000000000"));
    QCOMPARE(console.starting_with("Páginas:").size(), 1);
    QVERIFY(console.lines().last().contains("2000000000"));

    // Pages beyond the filled ones are empty records: paging there works.
    w->document().current_page = PAGE_FILL_LIMIT + 10;
    apply_current_page(w->document(), w->form());
    FormView(*w).pushButton_NextPage->click();
    QCOMPARE(w->document().current_page, PAGE_FILL_LIMIT + 11);
    QCOMPARE(w->document().screens_cache.size(), std::size_t(PAGE_FILL_LIMIT + 1));

    // The page-count field brings it back within 1 to 8.
    FormView(*w).lineEdit_PagesNumber->setText("abc");
    on_pages_number_changed(w->document(), w->form());
    QCOMPARE(w->document().page_qtd, 8);
    QCOMPARE(FormView(*w).lineEdit_PagesNumber->text(), QStringLiteral("8"));
    QCOMPARE(w->document().screens_cache.size(), std::size_t(8));
    QCOMPARE(w->document().current_page, 7);
    QCOMPARE(FormView(*w).label_SelectedPage->text(), QStringLiteral("Página 8 de 8"));
}

void TestPages::init_pages_records_beyond_file_pages_left_out() {
    FakePorts ports;
    auto w = quiet_window(ports);
    std::vector<PageRecord> list;
    for (int i = 0; i < 300; ++i)
        list.push_back(Json{{"Page", i}});
    ConsoleCapture console;
    // Records up to the last page a setup file can name are all kept; the
    // rest would be saved and then dropped on open, so they stay out.
    init_pages(w->document(), w->form(), 256, list);
    QCOMPARE(w->document().screens_cache.size(), std::size_t(SETUP_MAX_PAGES));
    QVERIFY(console.starting_with("Páginas:").isEmpty());
    init_pages(w->document(), w->form(), 300, list);
    QCOMPARE(w->document().page_qtd, 300);
    QCOMPARE(w->document().screens_cache.size(), std::size_t(SETUP_MAX_PAGES));
    QCOMPARE(w->document().screens_cache.at(255).dump(), std::string(R"({"Page":255})"));
    QCOMPARE(console.starting_with("Páginas:").size(), 1);
}

void TestPages::init_pages_then_rebuild_with_masks() {
    FakePorts ports;
    auto w = quiet_window(ports);
    // As the read handler does it: the pages first, then the masks.
    init_pages(w->document(), w->form(), 2,
               records(R"([{"ExternArc": 20, "MainQuadrant": 12, "LeftSuperiorQuadrant": 5,
                            "LeftInferiorQuadrant": 82, "RightSuperiorQuadrant": 13},
                           {"LeftSuperiorQuadrant": 13}])"));
    w->session().available_pids = std::set<int>{5, 12, 13};
    w->setup_pid_combos();
    // Arc and main keep what page 0 selected; quadrants come from page 0
    // where supported, else the first supported entry (12).
    QCOMPARE(shown(*w), (QList<int>{20, 12, 5, 12, 13, 12}));
    // The cache still names 82 until the page is stored.
    QCOMPARE(w->document().screens_cache.at(0).at("LeftInferiorQuadrant").get<int>(), 82);
    FormView(*w).pushButton_NextPage->click();
    QCOMPARE(QString::fromStdString(w->document().screens_cache.at(0).dump()),
             full_record({20, 12, 5, 12, 13, 12}));
    QCOMPARE(current_pid(FormView(*w).comboBox_LeftSuperiorQuadrant), std::optional<int>(13));
}

void TestPages::next_stores_applies_and_relabels() {
    FakePorts ports;
    auto w = three_pages(ports);
    select(*w, {11, 11, 14, 6, 7, 4});
    FormView(*w).pushButton_NextPage->click();
    QCOMPARE(w->document().current_page, 1);
    QCOMPARE(FormView(*w).label_SelectedPage->text(), QStringLiteral("Página 2 de 3"));
    QCOMPARE(QString::fromStdString(w->document().screens_cache.at(0).dump()),
             full_record({11, 11, 14, 6, 7, 4}));
    // Page 1 names only two slots: the others stay as they were.
    QCOMPARE(shown(*w), (QList<int>{11, 11, 13, 6, 7, 16}));
    FormView(*w).pushButton_NextPage->click();
    QCOMPARE(w->document().current_page, 2);
    QCOMPARE(FormView(*w).label_SelectedPage->text(), QStringLiteral("Página 3 de 3"));
    QCOMPARE(shown(*w), (QList<int>{11, 11, 13, 92, 7, 16}));
    QCOMPARE(QString::fromStdString(w->document().screens_cache.at(1).dump()),
             full_record({11, 11, 13, 6, 7, 16}));
}

void TestPages::prev_stores_applies_and_relabels() {
    FakePorts ports;
    auto w = three_pages(ports);
    FormView(*w).pushButton_NextPage->click();
    select(*w, {20, 12, 47, 51, 35, 70});
    FormView(*w).pushButton_PrevPage->click();
    QCOMPARE(w->document().current_page, 0);
    QCOMPARE(FormView(*w).label_SelectedPage->text(), QStringLiteral("Página 1 de 3"));
    QCOMPARE(QString::fromStdString(w->document().screens_cache.at(1).dump()),
             full_record({20, 12, 47, 51, 35, 70}));
    // Page 0 is now the record stored when leaving it.
    QCOMPARE(shown(*w), (QList<int>{12, 20, 5, 14, 14, 14}));
}

void TestPages::buttons_at_the_bounds_change_nothing() {
    FakePorts ports;
    auto w = three_pages(ports);
    select(*w, {11, 11, 14, 14, 14, 14});
    const QString before = cache_text(w->document().screens_cache);
    FormView(*w).pushButton_PrevPage->click();
    QCOMPARE(w->document().current_page, 0);
    QCOMPARE(cache_text(w->document().screens_cache), before);
    QCOMPARE(FormView(*w).label_SelectedPage->text(), QStringLiteral("Página 1 de 3"));

    w->document().current_page = 2;
    FormView(*w).label_SelectedPage->setText("x");
    const QString at_last = cache_text(w->document().screens_cache);
    FormView(*w).pushButton_NextPage->click();
    QCOMPARE(w->document().current_page, 2);
    QCOMPARE(cache_text(w->document().screens_cache), at_last);
    QCOMPARE(FormView(*w).label_SelectedPage->text(), QStringLiteral("x"));

    // A single page: neither button moves.
    init_pages(w->document(), w->form(), 1, {});
    FormView(*w).pushButton_NextPage->click();
    FormView(*w).pushButton_PrevPage->click();
    QCOMPARE(w->document().current_page, 0);
    QCOMPARE(cache_text(w->document().screens_cache), QStringLiteral("0:{}"));
}

void TestPages::move_to_empty_record_keeps_selectors_move_away_stores_them() {
    FakePorts ports;
    auto w = quiet_window(ports);
    init_pages(w->document(), w->form(), 2, records(R"([{"LeftSuperiorQuadrant": 5}])"));
    select(*w, {12, 20, 5, 13, 16, 92});
    FormView(*w).pushButton_NextPage->click();
    QCOMPARE(shown(*w), (QList<int>{12, 20, 5, 13, 16, 92}));
    QCOMPARE(w->document().screens_cache.at(1).dump(), std::string("{}"));
    select(*w, {11, 11, 14, 14, 14, -1});
    FormView(*w).pushButton_PrevPage->click();
    QCOMPARE(QString::fromStdString(w->document().screens_cache.at(1).dump()),
             full_record({11, 11, 14, 14, 14, -1}));
}

void TestPages::store_replaces_whole_record_keeps_cache_order() {
    FakePorts ports;
    auto w = quiet_window(ports);
    w->document().page_qtd = 3;
    w->document().screens_cache[2] = Json{{"Extra", 1}};
    w->document().screens_cache[0] = Json{{"Zeta", "x"}, {"ExternArc", 12}};
    w->document().current_page = 0;
    select(*w, {11, 12, 14, 6, 7, 4});
    save_ui_to_current_page(w->document(), w->form());
    QCOMPARE(cache_text(w->document().screens_cache),
             QStringLiteral("2:{\"Extra\":1} | 0:") + full_record({11, 12, 14, 6, 7, 4}));
    // A page without a record gets one at the end.
    w->document().current_page = 1;
    save_ui_to_current_page(w->document(), w->form());
    QCOMPARE(w->document().screens_cache.size(), std::size_t(3));
    QCOMPARE(w->document().screens_cache.back().first, 1);
}

void TestPages::store_no_selection_is_null() {
    FakePorts ports;
    auto w = quiet_window(ports);
    w->block_all_pid_combos();
    save_ui_to_current_page(w->document(), w->form());
    QCOMPARE(QString::fromStdString(w->document().screens_cache.at(0).dump()),
             full_record({-1, -1, -1, -1, -1, -1}));
}

// A whole number, with or without sign and surrounding blanks, is brought within 1 to 8. Anything
// else counts as the present count.
void TestPages::pages_field_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("count");

    // The present count is 3.
    QTest::newRow("12") << "12" << 8;
    QTest::newRow("8") << "8" << 8;
    QTest::newRow("5") << "5" << 5;
    QTest::newRow("1") << "1" << 1;
    QTest::newRow("0") << "0" << 1;
    QTest::newRow("-3") << "-3" << 1;
    QTest::newRow("abc") << "abc" << 3;
    QTest::newRow("2.5") << "2.5" << 3;
    QTest::newRow("empty") << "" << 3;
    QTest::newRow("blank") << "   " << 3;
    QTest::newRow("sign alone") << "-" << 3;
    QTest::newRow("blanks around") << " 5 " << 5;
    QTest::newRow("plus sign") << "+4" << 4;
    // Too large for any built-in integer type, yet still a number: it goes to the bound on its
    // side, 8 or 1. A conversion that merely failed would give the present count, 3.
    QTest::newRow("huge") << "99999999999999999999999" << 8;
    QTest::newRow("huge negative") << "-99999999999999999999999" << 1;
    QTest::newRow("digits then text") << "4x" << 3;
}

void TestPages::pages_field() {
    QFETCH(QString, typed);
    QFETCH(int, count);
    FakePorts ports;
    auto w = three_pages(ports);
    FormView(*w).lineEdit_PagesNumber->setText(typed);
    on_pages_number_changed(w->document(), w->form());
    QCOMPARE(FormView(*w).lineEdit_PagesNumber->text(), QString::number(count));
    QCOMPARE(w->document().page_qtd, count);
    QCOMPARE(static_cast<int>(w->document().screens_cache.size()), count);
    for (int i = 0; i < count; ++i)
        QVERIFY(w->document().screens_cache.find(i) != w->document().screens_cache.end());
    QCOMPARE(FormView(*w).label_SelectedPage->text(), QStringLiteral("Página 1 de %1").arg(count));
}

void TestPages::pages_field_from_start_up_non_number_gives_one() {
    FakePorts ports;
    auto w = quiet_window(ports);
    FormView(*w).lineEdit_PagesNumber->setText("abc");
    on_pages_number_changed(w->document(), w->form());
    QCOMPARE(FormView(*w).lineEdit_PagesNumber->text(), QStringLiteral("1"));
    QCOMPARE(w->document().page_qtd, 1);
    QCOMPARE(cache_text(w->document().screens_cache), QStringLiteral("0:{}"));
    QCOMPARE(FormView(*w).label_SelectedPage->text(), QStringLiteral("Página 1 de 1"));
}

void TestPages::pages_field_three_to_two_on_third_page() {
    FakePorts ports;
    auto w = three_pages(ports);
    FormView(*w).pushButton_NextPage->click();
    FormView(*w).pushButton_NextPage->click();
    QCOMPARE(w->document().current_page, 2);
    const std::string page1 = w->document().screens_cache.at(1).dump();
    FormView(*w).lineEdit_PagesNumber->setText("2");
    on_pages_number_changed(w->document(), w->form());
    QCOMPARE(w->document().page_qtd, 2);
    QCOMPARE(w->document().current_page, 1);
    QVERIFY(w->document().screens_cache.find(2) == w->document().screens_cache.end());
    QCOMPARE(w->document().screens_cache.size(), std::size_t(2));
    QCOMPARE(FormView(*w).label_SelectedPage->text(), QStringLiteral("Página 2 de 2"));
    // Page 1's record (stored when leaving it) is on show.
    const auto combos = FormView(*w).slot_combos();
    const Json record = Json::parse(page1);
    for (int k = 0; k < 6; ++k)
        QCOMPARE(current_pid(combos[k]), std::optional<int>(record.at(SLOT_KEYS[k]).get<int>()));
}

void TestPages::pages_field_same_count_rewrites_field_only() {
    FakePorts ports;
    auto w = three_pages(ports);
    select(*w, {11, 11, 14, 14, 14, 14});
    FormView(*w).label_SelectedPage->setText("x");
    const QString before = cache_text(w->document().screens_cache);
    FormView(*w).lineEdit_PagesNumber->setText(" 3");
    on_pages_number_changed(w->document(), w->form());
    QCOMPARE(FormView(*w).lineEdit_PagesNumber->text(), QStringLiteral("3"));
    QCOMPARE(cache_text(w->document().screens_cache), before);
    QCOMPARE(FormView(*w).label_SelectedPage->text(), QStringLiteral("x"));
    QCOMPARE(shown(*w), (QList<int>{11, 11, 14, 14, 14, 14}));
}

void TestPages::pages_field_unstored_choice_replaced_by_cached_record() {
    FakePorts ports;
    auto w = three_pages(ports);
    select(*w, {11, 11, 14, 14, 14, 14});
    FormView(*w).lineEdit_PagesNumber->setText("5");
    on_pages_number_changed(w->document(), w->form());
    // Page 0's cached record names ExternArc 12, MainQuadrant 20 and
    // LeftSuperiorQuadrant 5; the rest stay as chosen.
    QCOMPARE(shown(*w), (QList<int>{12, 20, 5, 14, 14, 14}));
    QCOMPARE(cache_text(w->document().screens_cache).count("|"), 4);
}

void TestPages::pages_field_return_key_applies_it() {
    FakePorts ports;
    auto w = three_pages(ports);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QLineEdit* field = FormView(*w).lineEdit_PagesNumber;
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "12");
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(field->text(), QStringLiteral("8"));
    QCOMPARE(w->document().page_qtd, 8);
    QCOMPARE(w->document().screens_cache.size(), std::size_t(8));
}

void TestPages::normalize_fills_cuts_and_keeps_order() {
    FakePorts ports;
    auto w = quiet_window(ports);
    w->document().screens_cache[5] = Json{{"a", 5}};
    w->document().screens_cache[1] = Json{{"a", 1}};
    w->document().screens_cache[-1] = Json{{"a", -1}};
    w->document().screens_cache[3] = Json{{"a", 3}};
    w->document().page_qtd = 4;
    w->document().current_page = 6;
    w->document().normalize_pages();
    QCOMPARE(cache_text(w->document().screens_cache),
             QStringLiteral(R"(1:{"a":1} | 3:{"a":3} | 0:{} | 2:{})"));
    QCOMPARE(w->document().current_page, 3);
}

void TestPages::current_page_beyond_count_is_tolerated() {
    FakePorts ports;
    auto w = quiet_window(ports);
    // As an opened file can leave it: two pages, the current page at 5.
    w->document().page_qtd = 2;
    w->document().current_page = 5;
    w->document().screens_cache[0] = Json{{"ExternArc", 12}};
    w->document().screens_cache[1] = Json{{"ExternArc", 20}};
    update_page_label(w->document(), w->form());
    QVERIFY(!FormView(*w).pushButton_NextPage->isEnabled());
    FormView(*w).pushButton_NextPage->click();
    go_next_page(w->document(), w->form());
    QCOMPARE(w->document().current_page, 5);
    QCOMPARE(w->document().screens_cache.size(), std::size_t(2));
    FormView(*w).pushButton_PrevPage->click();
    QCOMPARE(w->document().current_page, 4);
    QVERIFY(w->document().screens_cache.find(5) != w->document().screens_cache.end());
    QCOMPARE(FormView(*w).label_SelectedPage->text(), QStringLiteral("Página 5 de 2"));
    FormView(*w).lineEdit_PagesNumber->setText("3");
    on_pages_number_changed(w->document(), w->form());
    QCOMPARE(w->document().current_page, 2);
    QCOMPARE(cache_text(w->document().screens_cache),
             QStringLiteral(R"(0:{"ExternArc":12} | 1:{"ExternArc":20} | 2:{})"));
    QCOMPARE(FormView(*w).label_SelectedPage->text(), QStringLiteral("Página 3 de 3"));
}

void TestPages::page_label_data() {
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("label");
    QTest::newRow("second of three") << 1 << 3 << "Página 2 de 3";
    QTest::newRow("count zero") << 0 << 0 << "Página 1 de 0";
    // The label adds 1 to the page, so 2147483646 is the highest page it can show without
    // overflowing an int. The lowest int is written as a subtraction because 2147483648 alone is a
    // literal of a wider type, which wouldn't match the int column.
    QTest::newRow("extremes") << 2147483646 << -2147483647 - 1
                              << "Página 2147483647 de -2147483648";
}

void TestPages::page_label() {
    QFETCH(int, current);
    QFETCH(int, count);
    QFETCH(QString, label);
    FakePorts ports;
    auto w = quiet_window(ports);
    w->document().current_page = current;
    w->document().page_qtd = count;
    update_page_label(w->document(), w->form());
    QCOMPARE(FormView(*w).label_SelectedPage->text(), label);
}

// Supplies main with the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestPages)
#include "test_pages.moc"
