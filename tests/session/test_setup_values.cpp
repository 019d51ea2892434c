// The setup's values compared without a window: which items of the form and
// the pages differ (numbers as numbers, the decimal fields at two decimals,
// the boost sensor as Configurar sends it), and what a Read or an opened
// file would put in place of the values on show.
#include "files/zvcf_document.h"
#include "session/setup_values.h"

#include <QtTest>

#include <functional>

namespace {

using Change = std::function<void(SetupValues&)>;

// A setup as a window shows one after the gauge's Read: two pages.
SetupValues base() {
    // Both sides of a comparison start from these values, so a row in the table states only what
    // it changes. A test that expects a value to stay also leans on them, so a change here can
    // alter what other tests prove.
    SetupValues v;
    v.form.turbo_press_alert = QStringLiteral("1.50");
    v.form.zero_peak_turbo = true;
    v.form.rpm_shiftlight = QStringLiteral("6500");
    v.form.hallmeter_lean_value = QStringLiteral("0.20");
    v.form.hallmeter_rich_value = QStringLiteral("1.00");
    v.form.boost_sensor_present = true;
    v.form.boost_3bar_option = true;
    v.page_count = QStringLiteral("2");
    v.pages = {PageSlots{12, 11, 5, 13, 15, 4}, PageSlots{20, 12, 14, 17, 16, 6}};
    return v;
}

SetupValues changed(const Change& change) {
    SetupValues v = base();
    // An empty Change stands for "as in base()". It has to be tested first, because calling an
    // empty std::function throws.
    if (change)
        change(v);
    return v;
}

// Turns differences into short texts that a table can list. The item's enum value is the index
// into the array, so the names must follow the order of SetupItem; a page slot has no name there
// and is written with its page and slot, both counted from 0.
QStringList names(const std::vector<SetupDifference>& differences) {
    // In the order of SetupItem.
    static const char* const items[] = {"alert", "zero", "rpm",   "blink", "lean",
                                        "rich",  "flex", "boost", "pages"};
    QStringList out;
    for (const SetupDifference& d : differences)
        out << (d.item == SetupItem::PageSlot
                    ? QStringLiteral("page %1 slot %2").arg(d.page).arg(d.slot)
                    : QString::fromLatin1(items[static_cast<int>(d.item)]));
    return out;
}

} // namespace

// Needed for the columns that hold a Change. The row keeps the function, and differences() calls
// it later on a fresh setup.
Q_DECLARE_METATYPE(Change)

class TestSetupValues : public QObject {
    Q_OBJECT

private slots:
    void differences_data();
    void differences();
    void read_over_the_window();
    void later_read_joins_the_earlier();
    void file_over_the_window();
};

void TestSetupValues::differences_data() {
    QTest::addColumn<Change>("window");
    QTest::addColumn<Change>("gauge");
    QTest::addColumn<QStringList>("differ");
    // The lambda keeps only the pointer to the text and runs after this function has returned.
    // That holds for string literals, which last as long as the program; a pointer into a
    // temporary string would not do.
    const auto alert = [](const char* text) {
        return Change(
            [text](SetupValues& v) { v.form.turbo_press_alert = QString::fromUtf8(text); });
    };
    QTest::newRow("the same") << Change{} << Change{} << QStringList{};
    QTest::newRow("1.5 is 1.50") << alert("1.5") << Change{} << QStringList{};
    QTest::newRow("a comma and blanks, as the Save reads")
        << alert(" 1,5 ") << Change{} << QStringList{};
    // 1.504 rounds to 1.50, the base value, so there is no difference; 1.51 in the next row is
    // still another number at two decimals.
    QTest::newRow("at the two decimals shown") << alert("1.504") << Change{} << QStringList{};
    QTest::newRow("another alert") << alert("1.51") << Change{} << QStringList{"alert"};
    QTest::newRow("empty against a number") << alert("") << Change{} << QStringList{"alert"};
    // Neither side can be read as a number, so the texts are compared without their outer blanks:
    // both are "abc".
    QTest::newRow("no number: the trimmed texts")
        << alert("abc ") << alert(" abc") << QStringList{};
    QTest::newRow("6500 is 6500.0") << Change{} << Change([](SetupValues& v) {
        v.form.rpm_shiftlight = QStringLiteral("6500.0");
    }) << QStringList{};
    QTest::newRow("0.8 is 0.80") << Change([](SetupValues& v) {
        v.form.hallmeter_rich_value = QStringLiteral("0.8");
    }) << Change([](SetupValues& v) { v.form.hallmeter_rich_value = QStringLiteral("0.80"); })
                                 << QStringList{};
    QTest::newRow("boxes") << Change([](SetupValues& v) {
        v.form.zero_peak_turbo = false;
        v.form.flex_sensor_present = true;
    }) << Change{} << QStringList{"zero", "flex"};
    // The options differ, 3 bar against 5 bar, but with the box unticked on both sides each setup
    // amounts to no sensor, and the options no longer count.
    QTest::newRow("3 bar under an unticked box is no sensor") << Change([](SetupValues& v) {
        v.form.boost_sensor_present = false;
    }) << Change([](SetupValues& v) {
        v.form.boost_sensor_present = false;
        v.form.boost_3bar_option = false;
        v.form.boost_5bar_option = true;
    }) << QStringList{};
    QTest::newRow("3 bar against 5 bar") << Change{} << Change([](SetupValues& v) {
        v.form.boost_3bar_option = false;
        v.form.boost_5bar_option = true;
    }) << QStringList{"boost"};
    // The added page is empty, so it shows up only through the count. Slot 2 of page 0 holds 5 on
    // one side and nothing on the other, which is a difference too.
    QTest::newRow("a third page, a slot of the first") << Change{} << Change([](SetupValues& v) {
        v.page_count = QStringLiteral("3");
        v.pages.push_back(PageSlots{});
        v.pages[0][2] = std::nullopt;
    }) << QStringList{"pages", "page 0 slot 2"};
    QTest::newRow("a count with blanks")
        << Change([](SetupValues& v) { v.page_count = QStringLiteral(" 2 "); }) << Change{}
        << QStringList{};
    // The changes are made in the reverse of the expected order, so the list can only come out
    // right if the comparison sets the order itself: form items first, then the count, then the
    // slots.
    QTest::newRow("in the message's order") << Change([](SetupValues& v) {
        v.pages[1][5] = 5;
        v.page_count = QString();
        v.form.rpm_shiftlight = QStringLiteral("7000");
        v.form.turbo_press_alert = QStringLiteral("2");
    }) << Change{} << QStringList{"alert", "rpm", "pages", "page 1 slot 5"};
}

void TestSetupValues::differences() {
    QFETCH(Change, window);
    QFETCH(Change, gauge);
    QFETCH(QStringList, differ);
    // Compared both ways round, since which side is the window and which the gauge must not change
    // the items found. Each call builds its setups anew from base().
    QCOMPARE(names(setup_differences(changed(window), changed(gauge))), differ);
    QCOMPARE(names(setup_differences(changed(gauge), changed(window))), differ);
}

void TestSetupValues::read_over_the_window() {
    ReadValues read;
    read.turbo = TurboBlock{std::nullopt, false};
    read.boost = BoostBlock{0};
    // The count says 3 but only one record comes with it. Its ExternArc fills slot 0 with 20, and
    // a null member leaves its slot empty; the page is replaced whole, so the 11, 5, 13, 15 and 4
    // of base() go as well.
    read.screen = ScreenBlock{3, {PageRecord{{"ExternArc", 20}, {"MainQuadrant", nullptr}}}};
    const SetupValues v = with_read(base(), read);
    // No alert: the field keeps its text; the rest of the block counts.
    QCOMPARE(v.form.turbo_press_alert, QStringLiteral("1.50"));
    QVERIFY(!v.form.zero_peak_turbo);
    // "No sensor" unticks the box and leaves the option.
    QVERIFY(!v.form.boost_sensor_present);
    QVERIFY(v.form.boost_3bar_option);
    // Blocks the Read doesn't carry stay.
    QCOMPARE(v.form.rpm_shiftlight, QStringLiteral("6500"));
    QCOMPARE(v.page_count, QStringLiteral("3"));
    QCOMPARE(v.pages.size(), std::size_t{3});
    QCOMPARE(v.pages[0],
             (PageSlots{20, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
    QCOMPARE(v.pages[2], PageSlots{});
    // A wild count shows no more pages than a file holds.
    read.screen->page_qtd = 2000000000;
    QCOMPARE(with_read(base(), read).pages.size(), std::size_t{256});
}

void TestSetupValues::later_read_joins_the_earlier() {
    ReadValues earlier;
    earlier.turbo = TurboBlock{QStringLiteral("2.00"), true};
    earlier.shift = ShiftBlock{QStringLiteral("7000"), false};
    ReadValues later;
    // This block has no alert but does carry the flag. The join therefore works inside a block:
    // the 2.00 of the earlier Read stays and the flag becomes false, while shift, absent here, is
    // kept whole and flex is added.
    later.turbo = TurboBlock{std::nullopt, false};
    later.flex = FlexBlock{true};
    earlier.take_later(later);
    QCOMPARE(earlier.turbo->alert, std::optional<QString>(QStringLiteral("2.00")));
    QVERIFY(!earlier.turbo->zero_power_on);
    QCOMPARE(earlier.shift->threshold, QStringLiteral("7000"));
    QVERIFY(earlier.flex && earlier.flex->present);
    QVERIFY(earlier.any());
    QVERIFY(!ReadValues{}.any());
    // All of the setup only with every block, the alert included.
    QVERIFY(!earlier.complete());
    // A copy takes the three blocks that were still missing; default ones are enough, as being
    // there is what counts. Turbo is the exception: once its alert is reset the setup is
    // incomplete again, though the block itself remains.
    ReadValues all = earlier;
    all.oxygen = OxygenBlock{};
    all.screen = ScreenBlock{};
    all.boost = BoostBlock{};
    QVERIFY(all.complete());
    all.turbo->alert.reset();
    QVERIFY(!all.complete());
}

void TestSetupValues::file_over_the_window() {
    ZvcfDocument file;
    // The file gives the alert as a number, and the form shows it with two decimals, so 1.0
    // becomes "1.00". The other values come as texts.
    file.alert = 1.0;
    file.shift_text = QStringLiteral("6500");
    file.lean_text = QStringLiteral("0.2");
    file.rich_text = QStringLiteral("1.0");
    file.boost = 0;
    file.pages.page_qtd = 1;
    file.pages.cache.emplace_back(0, PageRecord{{"ExternArc", 12}});
    const SetupValues v = with_file(base(), file);
    QCOMPARE(v.form.turbo_press_alert, QStringLiteral("1.00"));
    QVERIFY(!v.form.zero_peak_turbo);
    // "No sensor": no option stays selected; without a flex member the box
    // stays as it is.
    QVERIFY(!v.form.boost_sensor_present);
    // Here a file differs from a Read: with_read leaves the 3 bar option selected when the boost
    // value is 0, with_file clears it.
    QVERIFY(!v.form.boost_3bar_option);
    QVERIFY(!v.form.flex_sensor_present);
    QCOMPARE(v.page_count, QStringLiteral("1"));
    QCOMPARE(v.pages.size(), std::size_t{1});
    QCOMPARE(v.pages[0][0], std::optional<int>(12));
    // Putting the same file over its own result changes nothing more, so a setup just opened
    // doesn't count as different from its file.
    QCOMPARE(names(setup_differences(v, with_file(v, file))), QStringList{});
}

// No application object is created, as the tests work on plain values and need no event loop.
QTEST_APPLESS_MAIN(TestSetupValues)
#include "test_setup_values.moc"
