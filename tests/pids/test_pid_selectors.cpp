// The six slot selectors: the list operations on one selector, the rebuild
// rules of the window (arc and main keep their own choice, quadrants follow
// the page record and the vehicle's support), the flex sensor, and the PID
// masks box with and without a link to the gauge.
#include "app/zorvex_connect.h"
#include "app/zorvex_page_view.h"
#include "app/zorvex_pid_ui.h"
#include "pids/zorvex_pids.h"
#include "simulator/fake_ports.h"
#include "simulator/gauge_simulator.h"
#include "support/dialog_answerer.h"
#include "support/form_view.h"
#include "support/window_fixtures.h"

#include <QStandardItemModel>
#include <QtTest>

#include <set>

// addColumn and QFETCH pass each cell through Qt's meta type system, so a column type Qt doesn't
// know has to be declared first. The macro must stand at global scope, outside the unnamed
// namespace below.
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::optional<std::set<int>>)

namespace {

using Json = nlohmann::ordered_json;

// Texts in list order, disabled items included, so a comparison covers content and order at once.
QStringList item_texts(const QComboBox* c) {
    QStringList t;
    for (int i = 0; i < c->count(); ++i)
        t << c->itemText(i);
    return t;
}

// The PID of an item lives in its Qt::UserRole data. An item without such data would show up here
// as 0, because toInt() turns an invalid variant into 0.
QList<int> item_pids(const QComboBox* c) {
    QList<int> p;
    for (int i = 0; i < c->count(); ++i)
        p << c->itemData(i, Qt::UserRole).toInt();
    return p;
}

// Reaches the model item, since QComboBox itself has no getter for an item's enabled flag. This
// relies on the combo box still having its default QStandardItemModel and on i being a valid row;
// with another model the cast gives null.
QStandardItem* item(const QComboBox* c, int i) {
    return qobject_cast<QStandardItemModel*>(c->model())->item(i);
}

// PIDs whose items are enabled, in list order.
QList<int> enabled_pids(const QComboBox* c) {
    QList<int> p;
    for (int i = 0; i < c->count(); ++i)
        if (item(c, i)->isEnabled())
            p << c->itemData(i, Qt::UserRole).toInt();
    return p;
}

// Returns the first row holding the PID, or -1. Passing that -1 on to setCurrentIndex() would
// clear the selection, so callers ask only for PIDs the list holds.
int index_of_pid(const QComboBox* c, int pid) {
    for (int i = 0; i < c->count(); ++i)
        if (c->itemData(i, Qt::UserRole).toInt() == pid)
            return i;
    return -1;
}

// Expected PIDs are read from PIDS itself, so the full-list checks follow the catalogue when it
// changes. Tests that name fixed rows, such as 10 for PID 12, do not.
QList<int> catalogue_pids() {
    QList<int> p;
    for (const PIDInfo& info : PIDS)
        p << info.pid;
    return p;
}

// The labels in the same order as catalogue_pids(), so row i of both lists describes the same
// entry.
QStringList catalogue_names() {
    QStringList n;
    for (const PIDInfo& info : PIDS)
        n << info.text();
    return n;
}

// Labels of PIDs 11, 12 and 20, in the order the arc and main selectors list them. Rows 0, 1 and 2
// in the tests below refer to this order.
const QStringList ARC_NAMES = {"Pressão de Admissão", "Rotação do Motor",
                               "Sonda Lambda / Oxigênio"};

// Slots 0 and 1 are the arc and main selectors; the other four come back as left superior, left
// inferior, right superior, right inferior. slot_combos_in_slot_order() guards the order these
// fixed indices depend on.
std::array<QComboBox*, 4> quadrants(MainWindow& w) {
    const auto all = FormView(w).slot_combos();
    return {all[2], all[3], all[4], all[5]};
}

} // namespace

// Qt Test runs each private slot as a test of its own; a slot ending in _data fills the table for
// the slot of the same name, which then runs once per row. Tests on one selector use a bare
// QComboBox, while the window tests build a new window each time, so no selection, page record or
// PID set passes from one to the next. In those, ports is declared before the window and so is
// still alive when the window variable goes out of scope.
class TestPidSelectors : public QObject {
    Q_OBJECT

private slots:
    // One selector.
    void populate_full_lists_catalogue_enabled_first_current();
    void populate_filtered_data();
    void populate_filtered();
    void populate_with_opacity_absent_set_all_enabled_no_tooltips();
    void populate_with_opacity_greys_out_unsupported();
    void set_by_pid_data();
    void set_by_pid();
    void restore_or_fallback_keeps_the_old_pid_or_takes_the_first_enabled_data();
    void restore_or_fallback_keeps_the_old_pid_or_takes_the_first_enabled();
    void current_pid_no_current_item_is_absent();

    // The window's six selectors.
    void startup_state();
    void slot_combos_in_slot_order();
    void rebuild_arc_and_main_keep_own_choice_data();
    void rebuild_arc_and_main_keep_own_choice();
    void rebuild_quadrants_from_page_record();
    void rebuild_first_supported_fallback();
    void rebuild_writes_nothing_to_the_cache();
    void rebuild_empty_set_nineteen_disabled_no_selection();
    void rebuild_bad_record_values_count_as_no_pid_data();
    void rebuild_bad_record_values_count_as_no_pid();
    void rebuild_current_page_beyond_cache_is_empty_record();
    void rebuild_replaces_an_unsupported_pid_made_current_by_program();
    void block_empties_all_six();
    void clear_available_pids_empty_set_and_blocked();
    void flex_toggle_before_masks_changes_no_list();
    void flex_toggle_after_masks_adds_and_removes_ethanol();
    void flex_toggle_after_block_rebuilds_disabled_lists();

    // The PID masks box.
    void masks_box_no_link_is_error_warning();
    void masks_box_no_link_even_after_earlier_masks();
    void masks_box_link_without_masks_data();
    void masks_box_link_without_masks();
    void masks_box_link_with_masks_five_lines();
    void masks_box_link_with_some_masks_only_those_lines();
};

// --- one selector -------------------------------------------------------

void TestPidSelectors::populate_full_lists_catalogue_enabled_first_current() {
    QComboBox c;
    // A leftover item shows that filling replaces the old content: if it were kept, both the text
    // and the PID comparison would fail.
    c.addItem("stale", 999);
    populate_pid_combobox(&c);
    QCOMPARE(item_texts(&c), catalogue_names());
    QCOMPARE(item_pids(&c), catalogue_pids());
    QCOMPARE(enabled_pids(&c), catalogue_pids());
    QCOMPARE(c.currentIndex(), 0);
    QCOMPARE(current_pid(&c), std::optional<int>(14));
}

void TestPidSelectors::populate_filtered_data() {
    QTest::addColumn<std::optional<std::set<int>>>("allowed");
    QTest::addColumn<QList<int>>("pids");

    // An allowed set leaves the other entries out of the list altogether, unlike the opacity
    // variant, which keeps them as disabled items.
    QTest::newRow("arc list") << std::optional<std::set<int>>(ARC_ONLY_PIDS)
                              << QList<int>{11, 12, 20};
    QTest::newRow("empty set") << std::optional<std::set<int>>(std::set<int>{}) << QList<int>{};
    // std::set iterates as 5, 13, 14, 16, while the expected list starts with 14. The fill
    // therefore has to walk the catalogue and look each PID up in the set, not walk the set.
    QTest::newRow("order is the catalogue's, not the set's")
        << std::optional<std::set<int>>(std::set<int>{5, 13, 14, 16}) << QList<int>{14, 5, 13, 16};
    // Only 12 of these five has a catalogue entry, so one item remains.
    QTest::newRow("PIDs outside the catalogue add nothing")
        << std::optional<std::set<int>>(std::set<int>{1, 2, 3, 12, 200}) << QList<int>{12};
}

void TestPidSelectors::populate_filtered() {
    QFETCH(std::optional<std::set<int>>, allowed);
    QFETCH(QList<int>, pids);
    QComboBox c;
    populate_pid_combobox(&c);
    // The second fill works on a list that is already full, so entries that are no longer allowed
    // must disappear. With an empty result there is nothing to select and the index becomes -1.
    populate_pid_combobox(&c, allowed);
    QCOMPARE(item_pids(&c), pids);
    QCOMPARE(enabled_pids(&c), pids);
    QCOMPARE(c.currentIndex(), pids.isEmpty() ? -1 : 0);
}

void TestPidSelectors::populate_with_opacity_absent_set_all_enabled_no_tooltips() {
    QComboBox c;
    // nullopt means that support is not known, and then everything stays selectable. An empty set
    // is a different case: support is known and nothing is supported.
    populate_pid_combobox_with_opacity(&c, std::nullopt);
    QCOMPARE(item_pids(&c), catalogue_pids());
    QCOMPARE(enabled_pids(&c), catalogue_pids());
    for (int i = 0; i < c.count(); ++i)
        QCOMPARE(item(&c, i)->toolTip(), QString());
    QCOMPARE(c.currentIndex(), 0);
}

void TestPidSelectors::populate_with_opacity_greys_out_unsupported() {
    QComboBox c;
    // 12 and 13 are in the catalogue; 1 and 200 are not and must neither add an item nor enable
    // one.
    populate_pid_combobox_with_opacity(&c, std::set<int>{12, 13, 1, 200});
    QCOMPARE(item_texts(&c), catalogue_names());
    QCOMPARE(enabled_pids(&c), (QList<int>{12, 13}));
    for (int i = 0; i < c.count(); ++i) {
        const bool supported = item(&c, i)->isEnabled();
        QCOMPARE(item(&c, i)->toolTip(),
                 supported ? QString() : QStringLiteral("PID não suportado pela ECU"));
        // The item's tooltip and the combo box's Qt::ToolTipRole data are the same value seen from
        // two sides, so the popup shows what was set on the item.
        QCOMPARE(c.itemData(i, Qt::ToolTipRole).toString(), item(&c, i)->toolTip());
    }
    // A list filled while empty makes its first item current, disabled or not.
    QCOMPARE(c.currentIndex(), 0);
    QVERIFY(!item(&c, 0)->isEnabled());
}

void TestPidSelectors::set_by_pid_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<std::optional<int>>("pid");
    QTest::addColumn<int>("expected");

    // List: the availability list for {12, 13}; index 10 is 12, 15 is 5.
    QTest::newRow("supported PID") << 3 << std::optional<int>(12) << 10;
    // Selecting by program does not look at the enabled flag: 5 is greyed out in this list, yet
    // row 15 becomes current. restore_or_fallback() is the one that insists on an enabled item.
    QTest::newRow("unsupported PID is made current too") << 3 << std::optional<int>(5) << 15;
    // An unknown PID must not clear the selection. The start row 3 differs from both 0 and -1, so
    // a reset to either would be noticed.
    QTest::newRow("PID not listed leaves it") << 3 << std::optional<int>(99) << 3;
    QTest::newRow("negative PID leaves it") << 3 << std::optional<int>(-5) << 3;
    QTest::newRow("null leaves it") << 3 << std::optional<int>() << 3;
    QTest::newRow("null with no current item") << -1 << std::optional<int>() << -1;
    // PID 16 is the last of the 19 entries, hence row 18. It is disabled here as well.
    QTest::newRow("from no current item") << -1 << std::optional<int>(16) << 18;
}

void TestPidSelectors::set_by_pid() {
    QFETCH(int, start);
    QFETCH(std::optional<int>, pid);
    QFETCH(int, expected);
    QComboBox c;
    populate_pid_combobox_with_opacity(&c, std::set<int>{12, 13});
    // The fill leaves row 0 current, so the start has to be set afterwards; -1 gives a list with
    // no current item.
    c.setCurrentIndex(start);
    set_combobox_by_pid(&c, pid);
    QCOMPARE(c.currentIndex(), expected);
}

void TestPidSelectors::restore_or_fallback_keeps_the_old_pid_or_takes_the_first_enabled_data() {
    QTest::addColumn<std::optional<std::set<int>>>("supported");
    QTest::addColumn<std::optional<int>>("old_pid");
    QTest::addColumn<std::optional<int>>("expected");

    // Wraps a set as a present optional. set({}) is thus a known but empty support set, while the
    // default-constructed optional in the last row is an absent one.
    const auto set = [](std::set<int> s) { return std::optional<std::set<int>>(std::move(s)); };
    QTest::newRow("old PID enabled")
        << set({5, 12, 13}) << std::optional<int>(5) << std::optional<int>(5);
    QTest::newRow("old PID disabled: first enabled")
        << set({12, 13}) << std::optional<int>(5) << std::optional<int>(12);
    QTest::newRow("old PID not listed: first enabled")
        << set({13, 16}) << std::optional<int>(999) << std::optional<int>(13);
    // 92 is expected although 16 is the smaller number: "first" means first in catalogue order,
    // and 92 is listed before 16.
    QTest::newRow("null: first enabled")
        << set({92, 16}) << std::optional<int>() << std::optional<int>(92);
    // 14 is in the list at row 0 but disabled. With no enabled item to fall back to, the selection
    // is cleared instead of resting on a disabled entry.
    QTest::newRow("nothing enabled: no item")
        << set({}) << std::optional<int>(14) << std::optional<int>();
    QTest::newRow("full list, null: first entry")
        << std::optional<std::set<int>>() << std::optional<int>() << std::optional<int>(14);
}

void TestPidSelectors::restore_or_fallback_keeps_the_old_pid_or_takes_the_first_enabled() {
    QFETCH(std::optional<std::set<int>>, supported);
    QFETCH(std::optional<int>, old_pid);
    QFETCH(std::optional<int>, expected);
    QComboBox c;
    populate_pid_combobox_with_opacity(&c, supported);
    // Starts away from row 0, so the result has to come from restore_or_fallback() and not from
    // the selection the fill left behind. In the last row, for example, the index must move from 7
    // back to 0.
    c.setCurrentIndex(7);
    restore_or_fallback(&c, old_pid);
    QCOMPARE(current_pid(&c), expected);
    // An absent PID must mean that there is no current item, not an item that merely lacks a PID.
    QCOMPARE(c.currentIndex() < 0, !expected.has_value());
}

void TestPidSelectors::current_pid_no_current_item_is_absent() {
    QComboBox c;
    QCOMPARE(current_pid(&c), std::optional<int>());
    populate_pid_combobox(&c, ARC_ONLY_PIDS);
    QCOMPARE(current_pid(&c), std::optional<int>(11));
    c.setCurrentIndex(-1);
    QCOMPARE(current_pid(&c), std::optional<int>());
    // An item without a PID (not one of ours) has none either.
    c.addItem("other");
    // The three arc entries take rows 0 to 2, so the appended item is row 3. Its missing user data
    // would read as 0 through toInt(), so current_pid() has to tell "no data" apart from a number.
    c.setCurrentIndex(3);
    QCOMPARE(current_pid(&c), std::optional<int>());
}

// --- the window ------------------------------------------------------------

void TestPidSelectors::startup_state() {
    FakePorts ports;
    auto w = quiet_window(ports);
    // The casts give the braced list a single element type, which the range loop needs.
    for (QComboBox* c : {static_cast<QComboBox*>(FormView(*w).comboBox_ExternArc),
                         static_cast<QComboBox*>(FormView(*w).comboBox_MainQuadrant)}) {
        QCOMPARE(item_texts(c), ARC_NAMES);
        QCOMPARE(enabled_pids(c), (QList<int>{11, 12, 20}));
        QCOMPARE(c->currentText(), QStringLiteral("Pressão de Admissão"));
    }
    for (QComboBox* c : quadrants(*w)) {
        QCOMPARE(item_texts(c), catalogue_names());
        // No masks have arrived yet, so the PID set is absent and every quadrant entry is enabled.
        // The first of them, PID 14, is current.
        QCOMPARE(enabled_pids(c), catalogue_pids());
        QCOMPARE(c->currentText(), QStringLiteral("Avanço de Ignição"));
    }
    // Filling the lists at construction is not an edit.
    QVERIFY(!w->document().is_dirty);
    QVERIFY(w->document().screens_cache.empty());
}

void TestPidSelectors::slot_combos_in_slot_order() {
    FakePorts ports;
    auto w = quiet_window(ports);
    const auto combos = FormView(*w).slot_combos();
    // The position in slot_combos() must match the position in SLOT_KEYS, the names also used as
    // keys in a page record. Reordering one without the other would pair a selector with another
    // slot's value.
    for (std::size_t k = 0; k < combos.size(); ++k)
        QCOMPARE(combos[k]->objectName(), QStringLiteral("comboBox_") + SLOT_KEYS[k]);
}

void TestPidSelectors::rebuild_arc_and_main_keep_own_choice_data() {
    QTest::addColumn<int>("arc_before"); // index; -1 = no current item
    QTest::addColumn<int>("main_before");
    QTest::addColumn<QString>("arc_after");
    QTest::addColumn<QString>("main_after");

    // Rows index the arc list: 2 is PID 20 and 1 is PID 12. The page record set in the test names
    // 12 and 11 for these slots, so reading it would give different texts.
    QTest::newRow("kept") << 2 << 1 << "Sonda Lambda / Oxigênio"
                          << "Rotação do Motor";
    QTest::newRow("no current item gives the first") << -1 << 2 << "Pressão de Admissão"
                                                     << "Sonda Lambda / Oxigênio";
}

void TestPidSelectors::rebuild_arc_and_main_keep_own_choice() {
    QFETCH(int, arc_before);
    QFETCH(int, main_before);
    QFETCH(QString, arc_after);
    QFETCH(QString, main_after);
    FakePorts ports;
    auto w = quiet_window(ports);
    FormView(*w).comboBox_ExternArc->setCurrentIndex(arc_before);
    FormView(*w).comboBox_MainQuadrant->setCurrentIndex(main_before);
    // The page record names other arc values: they don't count here.
    w->document().screens_cache[0] = Json{{"ExternArc", 12}, {"MainQuadrant", 11}};
    // Absent, empty, and a set with none of the arc PIDs: the three entries stay listed and
    // enabled in each case, as these two selectors ignore the vehicle's support. The passes share
    // one window, so a choice must also survive repeated rebuilds. With a start of -1 the first
    // pass selects row 0 and the later ones keep it.
    for (const auto& set : {std::optional<std::set<int>>(), std::optional(std::set<int>{}),
                            std::optional(std::set<int>{14})}) {
        w->session().available_pids = set;
        w->setup_pid_combos();
        QCOMPARE(item_texts(FormView(*w).comboBox_ExternArc), ARC_NAMES);
        QCOMPARE(enabled_pids(FormView(*w).comboBox_MainQuadrant), (QList<int>{11, 12, 20}));
        QCOMPARE(FormView(*w).comboBox_ExternArc->currentText(), arc_after);
        QCOMPARE(FormView(*w).comboBox_MainQuadrant->currentText(), main_after);
    }
}

void TestPidSelectors::rebuild_quadrants_from_page_record() {
    FakePorts ports;
    auto w = quiet_window(ports);
    // Page 1 is current while page 0 holds 16, a supported PID, for the same slot. If the rebuild
    // read the wrong page, the first quadrant would show 16 instead of 5.
    w->document().current_page = 1;
    w->document().page_qtd = 2;
    w->document().screens_cache[0] = Json{{"LeftSuperiorQuadrant", 16}};
    w->document().screens_cache[1] = Json{{"ExternArc", 20},
                                          {"LeftSuperiorQuadrant", 5},
                                          {"LeftInferiorQuadrant", 13},
                                          {"RightSuperiorQuadrant", 82},
                                          {"Unknown", 12}};
    // 82 is left out on purpose: the right superior quadrant has a valid value in the record that
    // the vehicle doesn't support, and it must fall back to 12, the first supported entry.
    w->session().available_pids = std::set<int>{5, 12, 13, 16};
    w->setup_pid_combos();
    const auto q = quadrants(*w);
    QCOMPARE(q[0]->currentText(), QStringLiteral("Temperatura do Líquido de Arrefecimento"));
    QCOMPARE(q[1]->currentText(), QStringLiteral("Velocidade do Veículo"));
    QCOMPARE(q[2]->currentText(), QStringLiteral("Rotação do Motor")); // 82 unsupported
    QCOMPARE(q[3]->currentText(), QStringLiteral("Rotação do Motor")); // key missing
    for (QComboBox* c : q) {
        QCOMPARE(item_pids(c), catalogue_pids());
        // Catalogue order again: 12 at row 10 comes before 5 at row 15, and both come before 13
        // and 16.
        QCOMPARE(enabled_pids(c), (QList<int>{12, 5, 13, 16}));
    }
    // The arc selector is restored from its own choice, not the record.
    QCOMPARE(FormView(*w).comboBox_ExternArc->currentText(), QStringLiteral("Pressão de Admissão"));
}

void TestPidSelectors::rebuild_first_supported_fallback() {
    FakePorts ports;
    auto w = quiet_window(ports);
    w->document().page_qtd = 1;
    w->document().screens_cache[0] = Json{{"LeftSuperiorQuadrant", 5},
                                          {"LeftInferiorQuadrant", 5},
                                          {"RightSuperiorQuadrant", 5},
                                          {"RightInferiorQuadrant", 5}};
    // The record asks for 5 in all four quadrants, but only 12 and 13 are supported. Each selector
    // falls back by itself, so all four may end up on the same PID.
    w->session().available_pids = std::set<int>{12, 13};
    w->setup_pid_combos();
    for (QComboBox* c : quadrants(*w)) {
        QCOMPARE(c->currentText(), QStringLiteral("Rotação do Motor"));
        QCOMPARE(current_pid(c), std::optional<int>(12));
    }
}

void TestPidSelectors::rebuild_writes_nothing_to_the_cache() {
    FakePorts ports;
    auto w = quiet_window(ports);
    w->document().page_qtd = 2;
    // Both values differ from what the selectors will show: 5 is unsupported, so that quadrant
    // falls back to 12, and 14 is not in the arc list at all. Neither shown value may flow back
    // into the record.
    w->document().screens_cache[0] = Json{{"RightInferiorQuadrant", 5}, {"ExternArc", 14}};
    const PageCache before = w->document().screens_cache;
    w->session().available_pids = std::set<int>{12, 13};
    w->setup_pid_combos();
    QCOMPARE(w->document().screens_cache.size(), before.size());
    // ordered_json keeps insertion order, so comparing the dumps also catches keys that were added
    // or moved.
    QCOMPARE(w->document().screens_cache.at(0).dump(), before.at(0).dump());
    // Page 1 exists by page count but has no record. It is looked up with find(), because reading
    // a map through [] would itself create the entry.
    QVERIFY(w->document().screens_cache.find(1) == w->document().screens_cache.end());
}

void TestPidSelectors::rebuild_empty_set_nineteen_disabled_no_selection() {
    FakePorts ports;
    auto w = quiet_window(ports);
    w->document().screens_cache[0] = Json{{"LeftSuperiorQuadrant", 14}};
    // An empty set disables every quadrant entry, where an absent one would enable them all. The
    // record's 14 is listed but disabled, so it isn't restored either.
    w->session().available_pids = std::set<int>{};
    w->setup_pid_combos();
    for (QComboBox* c : quadrants(*w)) {
        QCOMPARE(c->count(), 19);
        QCOMPARE(enabled_pids(c), QList<int>{});
        QCOMPARE(c->currentIndex(), -1);
        QCOMPARE(c->currentText(), QString());
        for (int i = 0; i < c->count(); ++i)
            QCOMPARE(item(c, i)->toolTip(), QStringLiteral("PID não suportado pela ECU"));
    }
    QCOMPARE(item_texts(FormView(*w).comboBox_ExternArc), ARC_NAMES);
    QCOMPARE(enabled_pids(FormView(*w).comboBox_MainQuadrant), (QList<int>{11, 12, 20}));
    // The main selector doesn't depend on support, so it keeps its first entry while the quadrants
    // have none.
    QCOMPARE(FormView(*w).comboBox_MainQuadrant->currentIndex(), 0);
}

void TestPidSelectors::rebuild_bad_record_values_count_as_no_pid_data() {
    QTest::addColumn<QString>("record"); // JSON of the page record

    QTest::newRow("text") << R"({"LeftSuperiorQuadrant": "5"})";
    // A float is refused even when it is a whole number; only JSON integers that fit an int count
    // as a PID.
    QTest::newRow("float") << R"({"LeftSuperiorQuadrant": 5.0})";
    QTest::newRow("true") << R"({"LeftSuperiorQuadrant": true})";
    QTest::newRow("object") << R"({"LeftSuperiorQuadrant": {"pid": 5}})";
    QTest::newRow("array") << R"({"LeftSuperiorQuadrant": [5]})";
    QTest::newRow("null") << R"({"LeftSuperiorQuadrant": null})";
    QTest::newRow("beyond int, unsigned") << R"({"LeftSuperiorQuadrant": 18446744073709551615})";
    // 4294967301 is 2^32 + 5, so cutting it down to 32 bits would leave 5, a supported PID. The
    // range has to be checked before the conversion.
    QTest::newRow("int + 2^32 (would wrap to 5)") << R"({"LeftSuperiorQuadrant": 4294967301})";
    // -4294967291 is -2^32 + 5, which would wrap to 5 in the same way from the negative side.
    QTest::newRow("negative") << R"({"LeftSuperiorQuadrant": -4294967291})";
    // From here on the record itself is not an object, or lacks the slot keys. Reading a key must
    // cope with any JSON type, and the key match is case-sensitive.
    QTest::newRow("record is an array") << R"([5, 5, 5, 5, 5, 5])";
    QTest::newRow("record is a number") << R"(5)";
    QTest::newRow("record is null") << R"(null)";
    QTest::newRow("only unknown keys") << R"({"leftsuperiorquadrant": 5, "X": 5})";
}

void TestPidSelectors::rebuild_bad_record_values_count_as_no_pid() {
    QFETCH(QString, record);
    FakePorts ports;
    auto w = quiet_window(ports);
    w->document().page_qtd = 1;
    // Parsing the text puts the row's JSON type into the cache as it is, including the records
    // that aren't objects.
    w->document().screens_cache[0] = Json::parse(record.toStdString());
    w->session().available_pids = std::set<int>{5, 13};
    w->setup_pid_combos();
    // No PID: the first supported entry, 5 comes before 13 in the catalogue.
    QCOMPARE(current_pid(FormView(*w).comboBox_LeftSuperiorQuadrant), std::optional<int>(5));
    // Applying the page leaves every selector as it was, also one moved by
    // hand away from the entry the rebuild chose.
    FormView(*w).comboBox_LeftSuperiorQuadrant->setCurrentIndex(
        index_of_pid(FormView(*w).comboBox_LeftSuperiorQuadrant, 13));
    QList<int> before;
    for (QComboBox* c : FormView(*w).slot_combos())
        before << c->currentIndex();
    // With a current item in all six selectors, the comparison below also notices one that gets
    // cleared.
    QVERIFY(!before.contains(-1));
    // The check after the rebuild can't separate a fallback to 5 from a bad value misread as 5.
    // Starting from 13 can: a misread value would move the selector to 5 here, while "no PID"
    // leaves it on 13.
    apply_current_page(w->document(), w->form());
    QList<int> after;
    for (QComboBox* c : FormView(*w).slot_combos())
        after << c->currentIndex();
    QCOMPARE(after, before);
    QCOMPARE(current_pid(FormView(*w).comboBox_LeftSuperiorQuadrant), std::optional<int>(13));
}

void TestPidSelectors::rebuild_current_page_beyond_cache_is_empty_record() {
    FakePorts ports;
    auto w = quiet_window(ports);
    w->document().page_qtd = 1;
    w->document().current_page = 5; // as an opened file can leave it
    // Page 0 holds 13, which is supported. A rebuild that fell back to page 0 would show 13 in the
    // first quadrant, whereas an empty record gives 12 in all four.
    w->document().screens_cache[0] = Json{{"LeftSuperiorQuadrant", 13}};
    w->session().available_pids = std::set<int>{12, 13};
    w->setup_pid_combos();
    for (QComboBox* c : quadrants(*w))
        QCOMPARE(current_pid(c), std::optional<int>(12));
    // Looking for page 5 must not create an entry for it.
    QCOMPARE(w->document().screens_cache.size(), std::size_t(1));
}

void TestPidSelectors::rebuild_replaces_an_unsupported_pid_made_current_by_program() {
    FakePorts ports;
    auto w = quiet_window(ports);
    w->document().page_qtd = 1;
    w->session().available_pids = std::set<int>{12, 13};
    w->document().screens_cache[0] = Json{{"LeftSuperiorQuadrant", 5}};
    w->setup_pid_combos();
    QComboBox* ls = FormView(*w).comboBox_LeftSuperiorQuadrant;
    // The first rebuild put the selector on 12. Applying the page selects the record's 5 although
    // it is disabled, since selecting by PID ignores support.
    apply_current_page(w->document(), w->form());
    QCOMPARE(current_pid(ls), std::optional<int>(5));
    QVERIFY(!item(ls, ls->currentIndex())->isEnabled());
    // A second rebuild checks the record's 5 against the supported set again and returns to 12.
    // The record keeps 5, so the stored choice isn't lost while the vehicle doesn't support it.
    w->setup_pid_combos();
    QCOMPARE(ls->currentText(), QStringLiteral("Rotação do Motor"));
    QCOMPARE(w->document().screens_cache.at(0).dump(), Json({{"LeftSuperiorQuadrant", 5}}).dump());
}

void TestPidSelectors::block_empties_all_six() {
    FakePorts ports;
    auto w = quiet_window(ports);
    w->session().available_pids = std::set<int>{12};
    w->block_all_pid_combos();
    for (QComboBox* c : FormView(*w).slot_combos()) {
        QCOMPARE(c->count(), 0);
        QCOMPARE(c->currentIndex(), -1);
        QCOMPARE(current_pid(c), std::optional<int>());
    }
    // Blocking only empties the lists. The known support stays in the session, ready for a later
    // rebuild.
    QCOMPARE(w->session().available_pids, std::optional(std::set<int>{12}));
}

void TestPidSelectors::clear_available_pids_empty_set_and_blocked() {
    FakePorts ports;
    auto w = quiet_window(ports);
    w->clear_available_pids();
    // The set becomes empty, not absent. With an absent one, the rebuild below would enable all
    // the quadrant entries instead of disabling them.
    QCOMPARE(w->session().available_pids, std::optional(std::set<int>{}));
    for (QComboBox* c : FormView(*w).slot_combos())
        QCOMPARE(c->count(), 0);
    // The next rebuild refills them.
    w->setup_pid_combos();
    // Blocking is no lasting state: setup_pid_combos() fills the lists anew. The quadrants still
    // have no selection, because with the empty set no entry is enabled.
    QCOMPARE(FormView(*w).comboBox_ExternArc->count(), 3);
    for (QComboBox* c : quadrants(*w)) {
        QCOMPARE(c->count(), 19);
        QCOMPARE(c->currentIndex(), -1);
    }
}

void TestPidSelectors::flex_toggle_before_masks_changes_no_list() {
    FakePorts ports;
    auto w = quiet_window(ports);
    QComboBox* ls = FormView(*w).comboBox_LeftSuperiorQuadrant;
    ls->setCurrentIndex(index_of_pid(ls, 82));
    FormView(*w).comboBox_ExternArc->setCurrentIndex(2);
    // This value is here to reveal a rebuild: one would restore the quadrant from the record and
    // move it from 82 to 5. The selector staying on 82 shows that no rebuild took place.
    w->document().screens_cache[0] = Json{{"LeftSuperiorQuadrant", 5}};
    FormView(*w).checkBox_FlexSensorPresent->setChecked(true);
    // Toggling must not create a set. One holding only 82 would mean "known support" and grey out
    // every other quadrant entry at the next rebuild.
    QVERIFY(!w->session().available_pids);
    QCOMPARE(current_pid(ls), std::optional<int>(82));
    QCOMPARE(enabled_pids(ls), catalogue_pids());
    QCOMPARE(FormView(*w).comboBox_ExternArc->currentIndex(), 2);
    FormView(*w).checkBox_FlexSensorPresent->setChecked(false);
    QVERIFY(!w->session().available_pids);
    QCOMPARE(current_pid(ls), std::optional<int>(82));
}

void TestPidSelectors::flex_toggle_after_masks_adds_and_removes_ethanol() {
    FakePorts ports;
    auto w = quiet_window(ports);
    w->document().page_qtd = 1;
    w->document().screens_cache[0] =
        Json{{"LeftSuperiorQuadrant", 82}, {"RightInferiorQuadrant", 82}};
    // Support is known but lacks 82, so both quadrants whose record says 82 start on the fallback,
    // 12.
    w->session().available_pids = std::set<int>{12, 13};
    w->setup_pid_combos();
    QCOMPARE(FormView(*w).comboBox_LeftSuperiorQuadrant->currentText(),
             QStringLiteral("Rotação do Motor"));

    FormView(*w).checkBox_FlexSensorPresent->setChecked(true); // through the wired handler
    // Checking the box adds 82 to the set and rebuilds. Since the record was never overwritten by
    // the fallback, the two quadrants now return to 82 by themselves.
    QCOMPARE(w->session().available_pids, std::optional(std::set<int>{12, 13, 82}));
    // 82 comes before 12 in the catalogue, so it also becomes the new fallback. That is why the
    // left inferior quadrant, which has no key in the record, changes from 12 to 82.
    for (QComboBox* c : quadrants(*w))
        QCOMPARE(enabled_pids(c), (QList<int>{82, 12, 13}));
    QCOMPARE(FormView(*w).comboBox_LeftSuperiorQuadrant->currentText(),
             QStringLiteral("Percentual de Etanol"));
    QCOMPARE(FormView(*w).comboBox_RightInferiorQuadrant->currentText(),
             QStringLiteral("Percentual de Etanol"));
    QCOMPARE(FormView(*w).comboBox_LeftInferiorQuadrant->currentText(),
             QStringLiteral("Percentual de Etanol")); // the first supported entry now

    FormView(*w).checkBox_FlexSensorPresent->setChecked(false);
    // Unchecking takes out 82 alone, and each quadrant drops back to 12.
    QCOMPARE(w->session().available_pids, std::optional(std::set<int>{12, 13}));
    for (QComboBox* c : quadrants(*w)) {
        QCOMPARE(enabled_pids(c), (QList<int>{12, 13}));
        QCOMPARE(c->currentText(), QStringLiteral("Rotação do Motor"));
    }

    // Removing what isn't there is harmless.
    w->on_flex_sensor_toggled(false);
    // The handler was called directly because the box is already unchecked: setChecked(false)
    // would change nothing and emit no signal.
    QCOMPARE(w->session().available_pids, std::optional(std::set<int>{12, 13}));
}

void TestPidSelectors::flex_toggle_after_block_rebuilds_disabled_lists() {
    FakePorts ports;
    auto w = quiet_window(ports);
    // Checked first, so that unchecking it later is a real change and emits the signal. At this
    // point the set is still absent, so the toggle touches no list.
    FormView(*w).checkBox_FlexSensorPresent->setChecked(true);
    // Empty set plus blocked lists is the state clear_available_pids() leaves behind, built here
    // step by step.
    w->session().available_pids = std::set<int>{};
    w->block_all_pid_combos();
    // The form reset unchecks the box: a rebuild with the empty set.
    FormView(*w).checkBox_FlexSensorPresent->setChecked(false);
    // An empty set still counts as known support, so the toggle rebuilds the blocked lists, which
    // an absent set would not do. Removing 82 leaves the set empty, and so each entry is disabled.
    for (QComboBox* c : quadrants(*w)) {
        QCOMPARE(c->count(), 19);
        QCOMPARE(enabled_pids(c), QList<int>{});
        QCOMPARE(c->currentIndex(), -1);
    }
    // The arc and main lists fall back to their first entry; the form reset
    // takes their selection away in a later step of its own.
    QCOMPARE(FormView(*w).comboBox_ExternArc->count(), 3);
    QCOMPARE(FormView(*w).comboBox_ExternArc->currentIndex(), 0);
    QCOMPARE(FormView(*w).comboBox_MainQuadrant->currentIndex(), 0);
}

// --- the masks box ---------------------------------------------------------

void TestPidSelectors::masks_box_no_link_is_error_warning() {
    FakePorts ports;
    auto w = quiet_window(ports);
    // Created before the call, since the box is shown and answered during the call and its title,
    // text and icon are read back here afterwards.
    DialogAnswerer answerer;
    w->EstherEggPIDs();
    QCOMPARE(answerer.count(), 1);
    QCOMPARE(answerer.last().title, QStringLiteral("Erro"));
    QCOMPARE(answerer.last().text, QStringLiteral("Dispositivo não conectado."));
    QCOMPARE(answerer.last().icon, QMessageBox::Warning);
}

void TestPidSelectors::masks_box_no_link_even_after_earlier_masks() {
    FakePorts ports;
    auto w = quiet_window(ports);
    // All the masks have a text, yet the answer is still the error: the link is checked before the
    // masks, so values left from an earlier connection aren't shown.
    for (auto& [key, text] : w->session().pid_masks_hex)
        text = QStringLiteral("0x00000000");
    DialogAnswerer answerer;
    // Through the hidden button, as the user reaches it.
    FormView(*w).pushButton_PIDs->click();
    QCOMPARE(answerer.count(), 1);
    QCOMPARE(answerer.last().title, QStringLiteral("Erro"));
    QCOMPARE(answerer.last().text, QStringLiteral("Dispositivo não conectado."));
}

void TestPidSelectors::masks_box_link_without_masks_data() {
    // The same box must appear whether the method is called directly or through the button's click
    // signal, so one run covers the method and the other the wiring.
    QTest::addColumn<bool>("through_button");
    QTest::newRow("method") << false;
    QTest::newRow("hidden button") << true;
}

void TestPidSelectors::masks_box_link_without_masks() {
    QFETCH(bool, through_button);
    FakePorts ports;
    GaugeSimulator sim;
    auto w = quiet_window(ports);
    std::shared_ptr<SerialPort> port = make_system_port();
    port->open(sim.device(), 115200, 0.1);
    // The session's serial port is what counts as the link. It is opened on the simulator's device
    // before it is handed over, so the window sees a connected port.
    w->session().serial = port;
    DialogAnswerer answerer;
    if (through_button)
        FormView(*w).pushButton_PIDs->click();
    else
        w->EstherEggPIDs();
    QCOMPARE(answerer.count(), 1);
    QCOMPARE(answerer.last().title, QStringLiteral("PIDs Disponíveis"));
    QCOMPARE(answerer.last().text, QStringLiteral("Nenhuma máscara OBD recebida da ECU."));
    // Missing masks on a working link are information, not a fault, hence another icon than in the
    // case without a link.
    QCOMPARE(answerer.last().icon, QMessageBox::Information);
    // Closed while the simulator still exists: sim is declared before the window and the port, and
    // so is destroyed after them.
    w->session().serial->close();
}

void TestPidSelectors::masks_box_link_with_masks_five_lines() {
    FakePorts ports;
    GaugeSimulator sim;
    auto w = quiet_window(ports);
    std::shared_ptr<SerialPort> port = make_system_port();
    port->open(sim.device(), 115200, 0.1);
    w->session().serial = port;
    // An all-zero mask is still a received one and gets its line; what leaves a line out is a mask
    // that was never filled in.
    const QStringList texts = {"0xBE1FA813", "0x00000000", "0x00000000", "0x00000000",
                               "0x00000000"};
    // The texts are assigned by position, so there must be at least as many of them as there are
    // mask entries.
    for (std::size_t k = 0; k < w->session().pid_masks_hex.size(); ++k)
        w->session().pid_masks_hex[k].second = texts[int(k)];
    DialogAnswerer answerer;
    w->EstherEggPIDs();
    QCOMPARE(answerer.count(), 1);
    QCOMPARE(answerer.last().title, QStringLiteral("🧬 OBD-II PID Masks (HEX)"));
    QCOMPARE(answerer.last().icon, QMessageBox::Information);
    // One "key = text" line per mask in the order of the session's list, joined by line breaks
    // with none after the last.
    QCOMPARE(answerer.last().text, QStringLiteral("PIDs_01_20 = 0xBE1FA813\n"
                                                  "PIDs_21_40 = 0x00000000\n"
                                                  "PIDs_41_60 = 0x00000000\n"
                                                  "PIDs_61_80 = 0x00000000\n"
                                                  "PIDs_81_A0 = 0x00000000"));
    w->session().serial->close();
}

void TestPidSelectors::masks_box_link_with_some_masks_only_those_lines() {
    FakePorts ports;
    GaugeSimulator sim;
    auto w = quiet_window(ports);
    std::shared_ptr<SerialPort> port = make_system_port();
    port->open(sim.device(), 115200, 0.1);
    w->session().serial = port;
    // Entries 1 and 4 belong to PIDs_21_40 and PIDs_81_A0. The gaps before and between them show
    // that unfilled masks are skipped without leaving blank lines.
    w->session().pid_masks_hex[1].second = QStringLiteral("0x80000001");
    w->session().pid_masks_hex[4].second = QStringLiteral("0x00000001");
    DialogAnswerer answerer;
    w->EstherEggPIDs();
    QCOMPARE(answerer.count(), 1);
    QCOMPARE(answerer.last().text,
             QStringLiteral("PIDs_21_40 = 0x80000001\nPIDs_81_A0 = 0x00000001"));
    w->session().serial->close();
}

// Supplies main() with the application object that the widgets need before they can be created.
// The moc include after it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestPidSelectors)
#include "test_pid_selectors.moc"
