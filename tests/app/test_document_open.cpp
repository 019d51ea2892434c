// Open in a real main window through the real file dialog: what a file puts
// into the form and the pages and what the window shows after, files saved
// and opened again (also with records as a gauge sends them), and every file
// Open refuses or abandons (told to the user in an "Erro" box, the document
// it had left as it was). Last, the setup file named on the command line,
// opened at start as Open opens it.
#include "app/startup.h"
#include "app/zorvex_read_handler.h"
#include "files/zvcf_file.h"
#include "support/console_capture.h"
#include "support/document_fixture.h"
#include "support/pipe_rescuer.h"
#include "support/unprivileged_run.h"
#include "support/zvcf_example.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRadioButton>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

using Json = nlohmann::ordered_json;

// Most tests here write bytes into a temporary folder, open that file in the window and compare
// the page cache, the form and the title with what they expect. Functions ending in _data fill
// tables, and QtTest runs the function of the same base name once for each row. The fixture
// supplies the window, its form, the simulated gauge and a queue of dialog answers. An answer has
// to be queued before the action that shows its dialog, since the action returns after the dialog
// is gone. Console text is caught from the moment a ConsoleCapture exists, so it is created ahead
// of the step it watches.
class TestDocumentOpen : public QObject, DocumentFixture {
    Q_OBJECT

private slots:
    void initTestCase() { init_test_case(); }
    // QtTest runs this before every test function and again before every data row, and cleanup()
    // after each, while initTestCase() runs once at the start. A row can therefore leave the
    // window edited, bound or linked without the next row depending on it.
    void init() { set_up(); }
    void cleanup() { tear_down(); }

    void round_trip_keeps_every_field_and_page();
    void open_defaults_data();
    void open_defaults();
    void open_flex_and_boost_data();
    void open_flex_and_boost();
    void open_with_supported_set_flex_before_rebuild();
    void open_screens_shapes();
    void open_many_page_members_bounded_work();
    void open_record_values_kept_as_they_came_data();
    void open_record_values_kept_as_they_came();
    void gauge_records_save_and_reopen();
    void device_read_what_enters_the_cache_saves_and_opens_again_data();
    void device_read_what_enters_the_cache_saves_and_opens_again();
    void open_huge_page_count_stays_bounded();
    void open_refused_data();
    void open_refused();
    void open_not_a_regular_file_refused_data();
    void open_not_a_regular_file_refused();
    void open_unreadable_file_refused();
    void open_abandoned_midway_changes_nothing();
    void open_dialog_cancelled_changes_nothing();
    void setup_file_on_the_command_line_data();
    void setup_file_on_the_command_line();
    void opened_at_start_as_abrir_opens_data();
    void opened_at_start_as_abrir_opens();
};

// Takes a snapshot of the collected setup, saves it, empties the window with New, opens the file
// and compares with the snapshot. The values are picked so that a change of format, key order or
// page order on the way would show.
void TestDocumentOpen::round_trip_keeps_every_field_and_page() {
    // Three pages: one stored from the selectors, one in a foreign key order
    // as a gauge may send it, and one empty.
    ui().lineEdit_TurboPressAlert->setText(QStringLiteral("2.5"));
    // The spaces are part of the test: " 7000 " is collected as a number, so it comes back from
    // the file as "7000". In the same way the alert typed as 2.5 comes back as "2.50", because the
    // alert is shown with two decimals, while 1e-05 keeps its short form.
    ui().lineEdit_RpmShiftlight->setText(QStringLiteral(" 7000 "));
    ui().lineEdit_HallmeterLeanValue->setText(QStringLiteral("1e-05"));
    ui().lineEdit_HallmeterRichValue->setText(QStringLiteral("1.5"));
    ui().checkBox_ZeroPeakTurbo->setChecked(false);
    ui().checkBox_BlinkShiftlight->setChecked(true);
    ui().checkBox_FlexSensorPresent->setChecked(false);
    ui().checkBox_BoostSensorPresent->setChecked(true);
    ui().radioButton_BoostX300Option->setChecked(true);
    Json foreign = Json::object();
    // An ordered_json object keeps the order in which its keys were added, so the record begins
    // with RightInferiorQuadrant. The null is a slot that is present without a PID, which is
    // different from a key that is missing.
    foreign["RightInferiorQuadrant"] = 47;
    foreign["ExternArc"] = 20;
    foreign["MainQuadrant"] = nullptr;
    w().document().screens_cache = PageCache{};
    // Pages enter as 2, 0, 1 on purpose. A container or a file writer that sorted by page number
    // would give 0, 1, 2 and fail the order check after the file is opened.
    w().document().screens_cache[2] = record6(12, 11, 5, 15, 13, std::nullopt);
    w().document().screens_cache[0] = foreign;
    w().document().screens_cache[1] = Json::object();
    w().document().page_qtd = 3;
    const Json saved = w().collect_zvcf_data();

    const QString file = path(QStringLiteral("ida_e_volta.zvcf"));
    // The name is queued first because action_save_as() does not return until the dialog has been
    // answered.
    answerer_->push_file(file);
    w().action_save_as();
    QVERIFY(QFileInfo::exists(file));

    // New empties the pages and the form, so whatever the checks after open_file() find must have
    // come from the file and cannot be left over from the edits above.
    w().action_new();
    QVERIFY(w().document().screens_cache.empty());
    QCOMPARE(ui().lineEdit_TurboPressAlert->text(), QString());

    open_file(file);
    QCOMPARE(errors_seen(), 0);
    QCOMPARE(w().collect_zvcf_data(), saved);
    QCOMPARE(w().document().page_qtd, 3);
    // Pages in the order they entered the cache, records in their own order.
    std::vector<int> order;
    for (const auto& [index, record] : w().document().screens_cache)
        order.push_back(index);
    QCOMPARE(order, (std::vector<int>{2, 0, 1}));
    QCOMPARE(w().document().screens_cache[0].begin().key(), std::string("RightInferiorQuadrant"));
    QCOMPARE(ui().lineEdit_TurboPressAlert->text(), QStringLiteral("2.50"));
    QCOMPARE(ui().lineEdit_RpmShiftlight->text(), QStringLiteral("7000"));
    QCOMPARE(ui().lineEdit_HallmeterLeanValue->text(), QStringLiteral("1e-05"));
    QCOMPARE(ui().lineEdit_HallmeterRichValue->text(), QStringLiteral("1.5"));
    QVERIFY(!ui().checkBox_ZeroPeakTurbo->isChecked());
    QVERIFY(ui().checkBox_BlinkShiftlight->isChecked());
    QVERIFY(!ui().checkBox_FlexSensorPresent->isChecked());
    QVERIFY(ui().checkBox_BoostSensorPresent->isChecked());
    QVERIFY(ui().radioButton_BoostX300Option->isChecked());
    QVERIFY(ui().radioButton_BoostX300Option->isEnabled());
    // Open shows page 1 of the opened count, in the field, label and selectors.
    QCOMPARE(w().document().current_page, 0);
    QCOMPARE(ui().lineEdit_PagesNumber->text(), QStringLiteral("3"));
    QCOMPARE(ui().label_SelectedPage->text(), QStringLiteral("Página 1 de 3"));
    // Page 1 on the label is index 0 in the cache, the record with the foreign key order. Its arc
    // 20 and its right inferior 47 reach the right selectors because slots are matched by key and
    // not by position.
    QCOMPARE(current_pid(ui().comboBox_ExternArc), std::optional<int>(20));
    QCOMPARE(current_pid(ui().comboBox_RightInferiorQuadrant), std::optional<int>(47));
    // Bound and clean although opening changed every field.
    QCOMPARE(w().document().current_zvcf_path, std::optional<QString>(file));
    QVERIFY(!w().document().is_dirty);
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect - ida_e_volta.zvcf"));
    // And the file written again is the same file.
    w().action_save();
    QCOMPARE(load_zvcf(file), saved);
}

// The rows fix what stands in for a missing value: a page count of 1, an alert of "0.00", and
// empty text for the shift light and the lean value. An empty block counts the same as a block
// that is not there.
void TestDocumentOpen::open_defaults_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("page_qtd");
    QTest::addColumn<QString>("alert");
    QTest::addColumn<QString>("shift");
    QTest::addColumn<QString>("lean");
    QTest::newRow("empty object") << QByteArray("{}") << 1 << "0.00"
                                  << ""
                                  << "";
    // Numbers and booleans both work for the check boxes, here 1 for ZeroPowerOn and true for
    // BlinkMode. The whole number 1 for the lean value is shown as "1.0", and 6500 stays without
    // decimals.
    QTest::newRow("without pages")
        << QByteArray(R"({"parameters": {"Turbo": {"Alert": 1.5, "ZeroPowerOn": 1},
             "Shift": {"ShiftLightThrs": 6500, "BlinkMode": true},
             "Oxygen": {"HallmeterLeanValue": 1, "HallmeterRichValue": 0.8}}})")
        << 1 << "1.50"
        << "6500"
        << "1.0";
    QTest::newRow("without parameters")
        << QByteArray(R"({"app": "Outro", "pages": {"page_qtd": 4, "screens": {}}})") << 4 << "0.00"
        << ""
        << "";
    QTest::newRow("empty blocks")
        << QByteArray(R"({"pages": {}, "parameters": {"Turbo": {}, "Shift": {}, "Oxygen": {}}})")
        << 1 << "0.00"
        << ""
        << "";
    // Open keeps a count of 12 as it stands, although the page-count field brings a count back to
    // 8 at most when it is edited. The whole number 2 is shown as "2.00".
    QTest::newRow("integer alert, count above 8")
        << QByteArray(R"({"pages": {"page_qtd": 12}, "parameters": {"Turbo": {"Alert": 2}}})") << 12
        << "2.00"
        << ""
        << "";
    QTest::newRow("count of a byte")
        << QByteArray(R"({"pages": {"page_qtd": 255}})") << 255 << "0.00"
        << ""
        << "";
    // 256 is more than the gauge can hold, but that limit belongs to the save to the device.
    // Opening the file still takes the count unchanged.
    QTest::newRow("count beyond a byte")
        << QByteArray(R"({"pages": {"page_qtd": 256}})") << 256 << "0.00"
        << ""
        << "";
    QTest::newRow("negative count") << QByteArray(R"({"pages": {"page_qtd": -1}})") << -1 << "0.00"
                                    << ""
                                    << "";
    // This row and the next are the two ends of what an int holds. One step further, 2147483648 or
    // -2147483649, is among the refused files in open_refused_data().
    QTest::newRow("largest int count")
        << QByteArray(R"({"pages": {"page_qtd": 2147483647}})") << 2147483647 << "0.00"
        << ""
        << "";
    // The lowest int is written as a subtraction because the literal 2147483648 does not fit an
    // int. With a plain minus sign the expression would have a wider type, and QtTest requires the
    // value to have the exact type of its column.
    QTest::newRow("smallest int count")
        << QByteArray(R"({"pages": {"page_qtd": -2147483648}})") << (-2147483647 - 1) << "0.00"
        << ""
        << "";
}

// The form, the boxes and the cache are filled first, so a default that was not applied would
// leave an old value behind and be noticed.
void TestDocumentOpen::open_defaults() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, page_qtd);
    QFETCH(QString, alert);
    QFETCH(QString, shift);
    QFETCH(QString, lean);
    // A form full of values that the file must replace.
    ui().lineEdit_TurboPressAlert->setText(QStringLiteral("9.99"));
    ui().lineEdit_RpmShiftlight->setText(QStringLiteral("1234"));
    ui().lineEdit_HallmeterLeanValue->setText(QStringLiteral("0.1"));
    ui().lineEdit_HallmeterRichValue->setText(QStringLiteral("0.2"));
    ui().checkBox_ZeroPeakTurbo->setChecked(true);
    ui().checkBox_BlinkShiftlight->setChecked(true);
    ui().checkBox_FlexSensorPresent->setChecked(true);
    w().document().screens_cache[0] = record6(12, 11, 5, 15, 13, 47);
    w().document().page_qtd = 1;
    const QString file = path(QStringLiteral("padrao.zvcf"));
    QVERIFY(write_all(file, bytes));
    open_file(file);
    QCOMPARE(errors_seen(), 0);
    QCOMPARE(w().document().page_qtd, page_qtd);
    QVERIFY(w().document().screens_cache.empty());
    QCOMPARE(ui().lineEdit_TurboPressAlert->text(), alert);
    QCOMPARE(ui().lineEdit_RpmShiftlight->text(), shift);
    QCOMPARE(ui().lineEdit_HallmeterLeanValue->text(), lean);
    // Just one row, "without pages", contains the text ZeroPowerOn, and it turns both boxes on. In
    // the other rows both boxes were checked before the open and have to end unchecked, which
    // shows that a missing key clears them.
    const bool has_parameters = bytes.contains("ZeroPowerOn");
    QCOMPARE(ui().checkBox_ZeroPeakTurbo->isChecked(), has_parameters);
    QCOMPARE(ui().checkBox_BlinkShiftlight->isChecked(), has_parameters);
    // A file that doesn't carry the sensors leaves them alone.
    QVERIFY(ui().checkBox_FlexSensorPresent->isChecked());
    QCOMPARE(w().document().current_zvcf_path, std::optional<QString>(file));
    QVERIFY(!w().document().is_dirty);
}

// The option column is the BoostSensorType of the file: 1 selects 3 bar, 2 selects 5 bar, 3
// selects X300, and 0 means no sensor, with the box unchecked and no option selected. The flex
// value may be 0, 1 or a JSON boolean.
void TestDocumentOpen::open_flex_and_boost_data() {
    QTest::addColumn<QByteArray>("sensors");
    QTest::addColumn<bool>("flex");
    QTest::addColumn<bool>("box");
    QTest::addColumn<int>("option"); // 0 none, 1..3
    QTest::newRow("5 bar") << QByteArray(R"("FlexSensorType": 1, "BoostSensorType": 2)") << true
                           << true << 2;
    QTest::newRow("3 bar") << QByteArray(R"("FlexSensorType": 0, "BoostSensorType": 1)") << false
                           << true << 1;
    QTest::newRow("X300") << QByteArray(R"("FlexSensorType": true, "BoostSensorType": 3)") << true
                          << true << 3;
    QTest::newRow("no sensor") << QByteArray(R"("FlexSensorType": 0, "BoostSensorType": 0)")
                               << false << false << 0;
}

void TestDocumentOpen::open_flex_and_boost() {
    QFETCH(QByteArray, sensors);
    QFETCH(bool, flex);
    QFETCH(bool, box);
    QFETCH(int, option);
    // Start from the opposite state: 5 bar selected with the box checked.
    ui().checkBox_BoostSensorPresent->setChecked(true);
    ui().radioButton_Boost5barOption->setChecked(true);
    // The flex box starts at the reverse of what the file says, so a value that Open ignored would
    // fail the check below.
    ui().checkBox_FlexSensorPresent->setChecked(!flex);
    const QString file = path(QStringLiteral("sensores.zvcf"));
    // The row holds just the two members, and this line wraps them in the braces of a full file.
    // No other parameter is present, so the sensors are read without help from the other blocks.
    QVERIFY(write_all(file, "{\"parameters\": {" + sensors + "}}"));
    open_file(file);
    QCOMPARE(errors_seen(), 0);
    QCOMPARE(ui().checkBox_FlexSensorPresent->isChecked(), flex);
    QCOMPARE(ui().checkBox_BoostSensorPresent->isChecked(), box);
    QRadioButton* options[] = {ui().radioButton_Boost3barOption, ui().radioButton_Boost5barOption,
                               ui().radioButton_BoostX300Option};
    // Index k stands for option k + 1. With option 2 the loop expects the buttons to be off, on,
    // off; with option 0 no k matches, so all three must be off, and disabled too because the box
    // is unchecked.
    for (int k = 0; k < 3; ++k) {
        QCOMPARE(options[k]->isChecked(), option == k + 1);
        QCOMPARE(options[k]->isEnabled(), box);
    }
    // What was opened saves back as it came.
    ui().lineEdit_RpmShiftlight->setText(QStringLiteral("1"));
    // The file carried no shift light or oxygen values, so numbers are typed into these fields
    // before the setup is collected.
    ui().lineEdit_HallmeterLeanValue->setText(QStringLiteral("1"));
    ui().lineEdit_HallmeterRichValue->setText(QStringLiteral("1"));
    QCOMPARE(w().collect_zvcf_data()["parameters"]["BoostSensorType"], Json(option));
    // The group is exclusive again after "no sensor".
    options[0]->setChecked(true);
    // Qt does not let the checked button of an exclusive group be unchecked by itself, so showing
    // no option at all needs the exclusivity lifted for a moment. Checking a second button must
    // turn the first one off again, or two sensor types could be selected together.
    options[1]->setChecked(true);
    QVERIFY(!options[0]->isChecked());
}

// The order of steps inside Open is what counts here. The vehicle's set lacks 82 and the file
// turns the flex sensor on, which adds 82 to the set. If the selectors were rebuilt before that,
// the left superior slot could not show the 82 that the file asks for.
void TestDocumentOpen::open_with_supported_set_flex_before_rebuild() {
    w().session().available_pids = std::set<int>{5, 12, 13};
    ui().checkBox_FlexSensorPresent->setChecked(false);
    const QString file = path(QStringLiteral("flex.zvcf"));
    // The four slots cover different cases: 82 becomes supported through the flex sensor, 13 was
    // supported already, 60 is not supported, and the arc's 20 is outside the set and is still
    // shown.
    QVERIFY(write_all(file, R"({"pages": {"page_qtd": 1, "screens": {"0": {
        "ExternArc": 20, "LeftSuperiorQuadrant": 82, "LeftInferiorQuadrant": 13,
        "RightSuperiorQuadrant": 60}}}, "parameters": {"FlexSensorType": 1}})"));
    open_file(file);
    QCOMPARE(errors_seen(), 0);
    QCOMPARE(w().session().available_pids,
             (std::optional<std::set<int>>(std::set<int>{5, 12, 13, 82})));
    QCOMPARE(current_pid(ui().comboBox_ExternArc), std::optional<int>(20));
    QCOMPARE(current_pid(ui().comboBox_LeftSuperiorQuadrant), std::optional<int>(82));
    QCOMPARE(current_pid(ui().comboBox_LeftInferiorQuadrant), std::optional<int>(13));
    // Not supported by the vehicle: the first supported entry in catalogue
    // order, while the cache keeps the file's PID.
    QCOMPARE(current_pid(ui().comboBox_RightSuperiorQuadrant), std::optional<int>(82));
    // What a selector shows and what the document holds may differ. The slot falls back to 82, but
    // the record keeps 60, so the limits of the connected vehicle do not rewrite the setup.
    QCOMPARE(w().document().screens_cache[0]["RightSuperiorQuadrant"], Json(60));
}

// A member of "screens" whose name is not a page number is skipped with a console line, and the
// rest of the file still opens. This is milder than a bad record under a good page name, which
// gets the whole file refused.
void TestDocumentOpen::open_screens_shapes() {
    ConsoleCapture console;
    const QString file = path(QStringLiteral("paginas.zvcf"));
    QVERIFY(write_all(file, R"({"pages": {"page_qtd": 2, "screens": {
        "1": {"ExternArc": 12},
        "abc": {"ExternArc": "lixo"},
        "-1": {}, "1.0": {}, " 2": {}, "99999999999": {}, "": {},
        "0": {"MainQuadrant": 12, "ExternArc": null}}}})"));
    open_file(file);
    QCOMPARE(errors_seen(), 0);
    std::vector<int> order;
    for (const auto& [index, record] : w().document().screens_cache)
        order.push_back(index);
    // The cache follows the order in the file, page 1 before page 0, and the skipped members
    // between them leave no gap and no entry.
    QCOMPARE(order, (std::vector<int>{1, 0}));
    QCOMPARE(w().document().screens_cache[0],
             Json::parse(R"({"MainQuadrant": 12, "ExternArc": null})"));
    // One line is expected for each skipped member. "-1", "1.0" and " 2" are among them, so a
    // sign, a decimal point or a leading space is enough to make a name invalid.
    QCOMPARE(console.starting_with(QStringLiteral("Página ignorada no arquivo")).size(), 6);
    QVERIFY(console.contains(
        QStringLiteral("Página ignorada no arquivo: o nome \"abc\" não é um número de página")));
    QCOMPARE(current_pid(ui().comboBox_MainQuadrant), std::optional<int>(12));

    // An empty array is an empty cache.
    QVERIFY(write_all(file, R"({"pages": {"page_qtd": 1, "screens": []}})"));
    // The two pages opened a moment ago have to disappear as well, because an empty array replaces
    // the cache. An array with something in it is refused, as open_refused_data() shows.
    open_file(file);
    QCOMPARE(errors_seen(), 0);
    QVERIFY(w().document().screens_cache.empty());
}

void TestDocumentOpen::open_many_page_members_bounded_work() {
    // A file at the size limit made of page members that no setup has:
    // thousands of pages named 256 and up, beside two real ones, one of them
    // named twice.
    QByteArray bytes = R"({"pages": {"page_qtd": 2, "screens": {"1": {"ExternArc": 12}, )";
    // The name "01" reads as page 1, the same page as "1". As texts the two names differ, so the
    // JSON parser keeps both members and it is the page reader that has to deal with the double
    // page.
    const QByteArray tail = R"("01": {"ExternArc": 20}, "0": {"MainQuadrant": 12}}}})";
    int ignored = 0;
    // The loop has no end of its own and stops at the size limit. A member such as "256": {} with
    // its comma and spaces takes 11 bytes, and the names grow longer as the numbers rise.
    for (int name = 256;; ++name) {
        const QByteArray member = "\"" + QByteArray::number(name) + "\": {}, ";
        // The room for the tail is counted before the member is added. The finished file therefore
        // stays within the limit, and ignored counts just the members that were really written.
        if (bytes.size() + member.size() + tail.size() > ZVCF_MAX_FILE_SIZE)
            break;
        bytes += member;
        ++ignored;
    }
    bytes += tail;
    QVERIFY(bytes.size() <= ZVCF_MAX_FILE_SIZE);
    // Guards the test itself: if the size limit were lowered a lot, the file would hold too few
    // members to say anything about a large number of them.
    QVERIFY(ignored > 4000);
    const QString file = path(QStringLiteral("muitas.zvcf"));
    QVERIFY(write_all(file, bytes));

    ConsoleCapture console;
    open_file(file);
    QCOMPARE(errors_seen(), 0);
    QCOMPARE(w().document().current_zvcf_path, std::optional<QString>(file));
    std::vector<int> order;
    for (const auto& [index, record] : w().document().screens_cache)
        order.push_back(index);
    QCOMPARE(order, (std::vector<int>{1, 0}));
    // Named twice: the first place, the last record.
    QCOMPARE(w().document().screens_cache[1].dump(), std::string(R"({"ExternArc":20})"));
    // The count must match exactly, so no skipped page is passed over in silence and none is
    // reported twice. It also shows that the doubled page 1 is not reported as ignored.
    QCOMPARE(console.starting_with(QStringLiteral("Página ignorada no arquivo")).size(), ignored);
    QVERIFY(console.contains(
        QStringLiteral("Página ignorada no arquivo: o número de página \"256\" passa de 255")));

    // Saved again, the file holds the two pages and nothing of the rest.
    ui().lineEdit_RpmShiftlight->setText(QStringLiteral("6500"));
    ui().lineEdit_HallmeterLeanValue->setText(QStringLiteral("0.4"));
    ui().lineEdit_HallmeterRichValue->setText(QStringLiteral("0.9"));
    w().action_save();
    QCOMPARE(errors_seen(), 0);
    const Json saved = load_zvcf(file);
    QCOMPARE(saved["pages"]["screens"].size(), std::size_t(2));
    // The page is written under its number, "1", whichever of its two names supplied the record,
    // and it is still first because the second mention did not move it.
    QCOMPARE(saved["pages"]["screens"].begin().key(), std::string("1"));

    // The highest page a setup can name is taken.
    QVERIFY(
        write_all(file, R"({"pages": {"page_qtd": 1, "screens": {"255": {"ExternArc": 12}}}})"));
    open_file(file);
    QCOMPARE(errors_seen(), 0);
    QCOMPARE(w().document().screens_cache.size(), std::size_t(1));
    // 255 is the upper edge: this page is taken, while 256 was skipped in the file above. A page
    // may lie beyond the page count, which is 1 here, and still enter the cache.
    QCOMPARE(w().document().screens_cache.begin()->first, 255);
}

// In these rows the arc's value is valid JSON but is not a PID. None of them makes Open refuse the
// file: the value stays in the record, and the selector simply does not use it.
void TestDocumentOpen::open_record_values_kept_as_they_came_data() {
    QTest::addColumn<QByteArray>("value"); // the value of "ExternArc" in page 0's record
    QTest::newRow("text") << QByteArray(R"("12")");
    QTest::newRow("fraction") << QByteArray("12.5");
    // 12.0 is whole, but JSON reads it as a floating-point number, and a PID has to be an integer.
    // The row also checks that saving does not shorten it to 12.
    QTest::newRow("whole as fraction") << QByteArray("12.0");
    QTest::newRow("beyond int") << QByteArray("99999999999");
    QTest::newRow("negative beyond int") << QByteArray("-99999999999");
    QTest::newRow("object") << QByteArray(R"({"a": 1})");
    QTest::newRow("array") << QByteArray("[12]");
    QTest::newRow("true") << QByteArray("true");
}

void TestDocumentOpen::open_record_values_kept_as_they_came() {
    QFETCH(QByteArray, value);
    // Arc on 20 before: a value that is no PID leaves it there.
    set_combobox_by_pid(ui().comboBox_ExternArc, 20);
    // The main quadrant holds a proper PID next to the odd value, which shows that one unusable
    // slot does not stop the others in the same record from being applied.
    const QByteArray record = "{\"ExternArc\": " + value + ", \"MainQuadrant\": 11}";
    const QString file = path(QStringLiteral("valores.zvcf"));
    QVERIFY(
        write_all(file, "{\"pages\": {\"page_qtd\": 1, \"screens\": {\"0\": " + record + "}}}"));
    open_file(file);
    QCOMPARE(errors_seen(), 0);
    QCOMPARE(w().document().current_zvcf_path, std::optional<QString>(file));
    QCOMPARE(w().document().screens_cache.size(), std::size_t(1));
    // The texts are compared, not the JSON values. As values 12.0 and 12 are equal in this
    // library, so a number that changed its type would pass a plain comparison; as text they
    // differ.
    QCOMPARE(w().document().screens_cache[0].dump(), Json::parse(record).dump());
    QCOMPARE(current_pid(ui().comboBox_ExternArc), std::optional<int>(20));
    QCOMPARE(current_pid(ui().comboBox_MainQuadrant), std::optional<int>(11));
    QCOMPARE(record_pid(w().document().screens_cache[0], "ExternArc"), std::optional<int>());

    // Saved as it is, and that file opens again to the same record.
    ui().lineEdit_RpmShiftlight->setText(QStringLiteral("6500"));
    ui().lineEdit_HallmeterLeanValue->setText(QStringLiteral("0.4"));
    ui().lineEdit_HallmeterRichValue->setText(QStringLiteral("0.9"));
    // No file name is queued for this save. The document is bound to the file it was opened from,
    // so the save writes there without showing a dialog.
    w().action_save();
    QCOMPARE(errors_seen(), 0);
    w().action_new();
    open_file(file);
    QCOMPARE(errors_seen(), 0);
    QCOMPARE(w().document().screens_cache[0].dump(), Json::parse(record).dump());
}

// Follows odd records along the whole path: from the gauge's answer into the cache, out to a file,
// back through Open, and out to the file again. The text has to be the same at each stop.
void TestDocumentOpen::gauge_records_save_and_reopen() {
    // Records as a gauge may send them: values that are no PID, keys out of
    // slot order, and a page that is not all there.
    const Json page0 = Json::parse(
        R"({"ExternArc": 12.0, "MainQuadrant": "11", "LeftSuperiorQuadrant": 5,
            "RightInferiorQuadrant": [4], "LeftInferiorQuadrant": null, "Extra": {"a": 1}})");
    const Json page1 = Json::parse(R"({"RightSuperiorQuadrant": 99999999999, "ExternArc": 20})");
    // Starts from the simulator's usual answer and replaces just the screen block, so the
    // remaining blocks stay as the simulator normally sends them.
    Json answer = Json::parse(GaugeSimulator::default_read_answer().toStdString());
    answer["ScreenParameters"] = {{"PageQtd", 2},
                                  {"ScreensPIDs", Json::array({{{"Page", 0}, {"PIDs", page0}},
                                                               {{"Page", 1}, {"PIDs", page1}}})}};
    // The answer is set before the waits below, during which the window finds the gauge and reads
    // it. The first read then already brings these records.
    sim_ = std::make_unique<GaugeSimulator>(ports_.get());
    sim_->set_read_answer(QByteArray::fromStdString(answer.dump()));
    QVERIFY(GaugeSimulator::wait_until([this] { return w().session().serial != nullptr; }, 5000));
    // An open link does not yet mean that the pages have arrived. This second wait is for the read
    // to fill the cache; without it the checks could run on an empty one.
    QVERIFY(GaugeSimulator::wait_until([this] { return w().document().screens_cache.size() == 2; },
                                       5000));
    QCOMPARE(w().document().screens_cache[0].dump(), page0.dump());

    const QString file = path(QStringLiteral("do_aparelho.zvcf"));
    answerer_->push_file(file);
    w().action_save_as();
    QCOMPARE(errors_seen(), 0);
    const QByteArray written = read_all(file);
    // The bytes of the file are searched, because parsing it first could hide whether 12.0 kept
    // its decimal or "11" its quotes.
    QVERIFY(written.contains("\"ExternArc\": 12.0"));
    QVERIFY(written.contains("\"MainQuadrant\": \"11\""));

    w().action_new();
    QVERIFY(w().document().screens_cache.empty());
    open_file(file);
    QCOMPARE(errors_seen(), 0);
    QCOMPARE(w().document().current_zvcf_path, std::optional<QString>(file));
    QVERIFY(!w().document().is_dirty);
    QCOMPARE(w().document().page_qtd, 2);
    QCOMPARE(w().document().screens_cache.size(), std::size_t(2));
    QCOMPARE(w().document().screens_cache[0].dump(), page0.dump());
    QCOMPARE(w().document().screens_cache[1].dump(), page1.dump());
    // The selectors show what is a PID and keep the rest as it was.
    QCOMPARE(current_pid(ui().comboBox_LeftSuperiorQuadrant), std::optional<int>(5));
    // And saving the opened file writes the same bytes.
    w().action_save();
    QCOMPARE(errors_seen(), 0);
    QCOMPARE(read_all(file), written);
}

void TestDocumentOpen::device_read_what_enters_the_cache_saves_and_opens_again_data() {
    QTest::addColumn<QByteArray>("screen"); // the "ScreenParameters" block
    QTest::addColumn<int>("pages");         // records in the cache after the read; -1: refused
    // Repeats one record count times as a JSON list, with a comma in front of every entry but the
    // first. For a count of 2 and the record {} it gives [{"PIDs": {}}, {"PIDs": {}}]. The entries
    // carry no page number.
    const auto records = [](int count, const QByteArray& record) {
        QByteArray list;
        for (int i = 0; i < count; ++i)
            list += (i ? ", {\"PIDs\": " : "{\"PIDs\": ") + record + "}";
        return "[" + list + "]";
    };
    // The text starts with one zero and the loop adds 19999 more, which makes 20000.
    QByteArray zeros = "{\"ExternArc\": [0";
    for (int i = 1; i < 20000; ++i)
        zeros += ", 0";
    zeros += "]}";
    // The record's own braces are one level and the 39 brackets add the rest, 40 in total. The
    // next row has 1 + 28 = 29 levels and is accepted, so the two rows hold the depth limit
    // between them.
    QTest::newRow("a record nested 40 deep")
        << "{\"PageQtd\": 1, \"ScreensPIDs\": " +
               records(1, "{\"ExternArc\": " + QByteArray(39, '[') + QByteArray(39, ']') + "}") +
               "}"
        << -1;
    QTest::newRow("a record nested 29 deep")
        << "{\"PageQtd\": 1, \"ScreensPIDs\": " +
               records(1, "{\"ExternArc\": " + QByteArray(28, '[') + QByteArray(28, ']') + "}") +
               "}"
        << 1;
    QTest::newRow("a record of 20000 zeros")
        << "{\"PageQtd\": 1, \"ScreensPIDs\": " + records(1, zeros) + "}" << -1;
    // Of the 300 pages sent, 256 enter the cache. Page names from 0 to 255 are the ones Open
    // accepts, so a longer cache would save pages that could not be opened again.
    QTest::newRow("300 pages") << "{\"PageQtd\": 300, \"ScreensPIDs\": " +
                                      records(300, "{\"ExternArc\": 12}") + "}"
                               << 256;
    // The page block is as large as ordinary records make it, 256 pages with their slots filled.
    // It has to be accepted, and the file saved from it must still be small enough for Open.
    QTest::newRow("256 full pages")
        << "{\"PageQtd\": 256, \"ScreensPIDs\": " +
               records(256, R"({"ExternArc": 160, "MainQuadrant": 160, "LeftSuperiorQuadrant": 160,
                   "LeftInferiorQuadrant": 160, "RightSuperiorQuadrant": 160,
                   "RightInferiorQuadrant": null})") +
               "}"
        << 256;
}

// Calls the read handler directly, without a link, and then saves and opens what the cache holds.
// The rule under test is that the handler lets nothing into the cache that would make a saved file
// impossible to open.
void TestDocumentOpen::device_read_what_enters_the_cache_saves_and_opens_again() {
    QFETCH(QByteArray, screen);
    QFETCH(int, pages);
    // This page tells the outcomes apart. A refused read must leave it in place with its count of
    // 1, and an accepted read must replace it.
    w().document().screens_cache[0] = record6(12, 11, 5, 15, 13, 47);
    w().document().page_qtd = 1;
    ConsoleCapture console;
    // The other blocks hold good values in every row, so the screen block alone decides whether
    // the pages are taken. The closing brace added after it ends the whole message.
    handle_read_response({w().form(), w().document(), w().session()},
                         QString::fromUtf8(R"({"Type": "Read", "TurboParameters": {"Alert": 1.5},
            "ShiftParameters": {"ShiftLightThrs": 6500}, "OxygenParameters":
            {"HallmeterLeanValue": 0.4, "HallmeterRichValue": 0.9}, "ScreenParameters": )" +
                                           screen + "}"));
    if (pages < 0) {
        // Refused as a block the gauge got wrong; the pages stay as they were.
        QCOMPARE(console.starting_with(QStringLiteral("Erro na mensagem recebida: ")).size(), 1);
        QCOMPARE(w().document().screens_cache.size(), std::size_t(1));
        QCOMPARE(w().document().page_qtd, 1);
    } else {
        QCOMPARE(w().document().screens_cache.size(), std::size_t(pages));
    }
    // Page number and record are joined as text, for example 0{"ExternArc":12}. Comparing the two
    // lists then covers the numbers, the order of the pages and the exact form of the values at
    // once.
    std::vector<std::string> before;
    for (const auto& [index, record] : w().document().screens_cache)
        before.push_back(std::to_string(index) + record.dump());

    const QString file = path(QStringLiteral("lido.zvcf"));
    answerer_->push_file(file);
    w().action_save_as();
    QCOMPARE(errors_seen(), 0);
    w().action_new();
    open_file(file);
    QCOMPARE(errors_seen(), 0);
    QCOMPARE(w().document().current_zvcf_path, std::optional<QString>(file));
    std::vector<std::string> after;
    for (const auto& [index, record] : w().document().screens_cache)
        after.push_back(std::to_string(index) + record.dump());
    // This holds for the refused rows too: there the list has the single page that was in the
    // cache before the read, and that page makes the same trip.
    QCOMPARE(after, before);
}

// The count is two billion while the file has a single page. The steps below have to work from the
// records that exist; one that looped over the count or made a record for each page would take far
// too long or run out of memory.
void TestDocumentOpen::open_huge_page_count_stays_bounded() {
    connect_gauge();
    // Further reads get no answer from here on, so the gauge's own setup cannot replace the opened
    // one while the test runs.
    sim_->set_answer_reads(false);
    const QString file = path(QStringLiteral("enorme.zvcf"));
    QVERIFY(
        write_all(file, R"({"pages": {"page_qtd": 2000000000, "screens": {"0": {"ExternArc": 20}}},
        "parameters": {"Turbo": {"Alert": 1}, "Shift": {"ShiftLightThrs": 6500},
        "Oxygen": {"HallmeterLeanValue": 0.4, "HallmeterRichValue": 0.9}}})"));
    open_file(file);
    QCOMPARE(errors_seen(), 0);
    QCOMPARE(w().document().page_qtd, 2000000000);
    QCOMPARE(w().document().screens_cache.size(), std::size_t(1));
    QCOMPARE(ui().lineEdit_PagesNumber->text(), QStringLiteral("2000000000"));
    QCOMPARE(ui().label_SelectedPage->text(), QStringLiteral("Página 1 de 2000000000"));

    // Each page move stores one record; the file save writes what there is.
    go_next_page(w().document(), w().form());
    go_next_page(w().document(), w().form());
    QCOMPARE(w().document().current_page, 2);
    // A move stores the page being left. Leaving index 0 updates the record from the file and
    // leaving index 1 adds a second one; index 2 is now shown but not stored yet, hence two
    // records.
    QCOMPARE(w().document().screens_cache.size(), std::size_t(2));
    const Json data = w().collect_zvcf_data();
    QCOMPARE(data["pages"]["page_qtd"], Json(2000000000));
    QCOMPARE(data["pages"]["screens"].size(), std::size_t(2));

    // The device Save refuses a count the gauge can't hold, and sends nothing.
    w().on_save_parameters();
    QCOMPARE(answerer_->last().title, QStringLiteral("Erro ao salvar parâmetros"));
    QVERIFY2(answerer_->last().text.contains(QStringLiteral("passa do máximo de 255")),
             qPrintable(answerer_->last().text));
    // The refusal has to come before anything is sent. A message box alone would not prove that,
    // so the simulator is asked whether it received a save.
    QVERIFY(!sim_->last_save());

    // Normalizing fills no more than the fill limit of empty records.
    w().document().normalize_pages();
    QCOMPARE(w().document().screens_cache.size(), std::size_t(PAGE_FILL_LIMIT));
    // Filling adds empty records for missing pages and leaves existing ones alone, so the arc of
    // page 0 is still 20.
    QCOMPARE(record_pid(w().document().screens_cache.at(0), "ExternArc"), std::optional<int>(20));
    QCOMPARE(w().document().current_page, 2);

    // The page-count field brings it back within 1 to 8.
    on_pages_number_changed(w().document(), w().form());
    // The field still shows 2000000000, which is brought down to 8, the nearest allowed count. The
    // cache is cut to match, so no records remain beyond the last page.
    QCOMPARE(w().document().page_qtd, 8);
    QCOMPARE(ui().lineEdit_PagesNumber->text(), QStringLiteral("8"));
    QCOMPARE(w().document().screens_cache.size(), std::size_t(8));
}

// The reason column is a piece of the expected message and not the whole of it. For structural
// errors it is the path inside the file, which makes sure that the right value was blamed.
void TestDocumentOpen::open_refused_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    // Behind the three bytes of the mark stands {}, which opens without trouble on its own, so the
    // mark is the one cause of the refusal.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{}") << "BOM";
    QTest::newRow("invalid UTF-8") << QByteArray("{\"app\": \"\xFF\"}") << "UTF-8";
    QTest::newRow("not JSON") << QByteArray("{\"pages\": ") << "JSON válido";
    // The limit is filled with letters and the surrounding JSON adds 11 more bytes. The text is
    // otherwise valid, so the size is what gets it refused.
    QTest::newRow("over the size limit")
        << (QByteArray(R"({"app": ")") + QByteArray(ZVCF_MAX_FILE_SIZE, 'a') + R"("})")
        << "grande demais";
    QTest::newRow("array") << QByteArray("[]") << "objeto JSON";
    QTest::newRow("pages not an object") << QByteArray(R"({"pages": []})") << "\"pages\"";
    QTest::newRow("page_qtd text")
        << QByteArray(R"({"pages": {"page_qtd": "2"}})") << "pages/page_qtd";
    QTest::newRow("page_qtd fraction")
        << QByteArray(R"({"pages": {"page_qtd": 2.5}})") << "pages/page_qtd";
    // The first value above the largest int. The next row, 4000000000, would still fit an unsigned
    // 32-bit number, so it catches a reader that goes through an unsigned type and wraps around.
    QTest::newRow("page_qtd beyond int")
        << QByteArray(R"({"pages": {"page_qtd": 2147483648}})") << "fora do intervalo";
    QTest::newRow("page_qtd huge")
        << QByteArray(R"({"pages": {"page_qtd": 4000000000}})") << "fora do intervalo";
    QTest::newRow("page_qtd below int")
        << QByteArray(R"({"pages": {"page_qtd": -2147483649}})") << "fora do intervalo";
    QTest::newRow("screens not empty array")
        << QByteArray(R"({"pages": {"screens": [{"ExternArc": 12}]}})") << "pages/screens";
    QTest::newRow("screens text") << QByteArray(R"({"pages": {"screens": "0"}})")
                                  << "pages/screens";
    QTest::newRow("record not an object")
        << QByteArray(R"({"pages": {"screens": {"0": 12}}})") << "pages/screens/0";
    // Page 1 is good and comes first, yet the null of page 0 refuses the file as a whole. A null
    // record is not treated as an empty one, which would be {}.
    QTest::newRow("record null") << QByteArray(R"({"pages": {"screens": {"1": {}, "0": null}}})")
                                 << "pages/screens/0";
    // 1e400 lies beyond the range of a double, which ends near 1.8e308. The message has to speak
    // of the number and not of the missing object, although the file is not an object either.
    QTest::newRow("number overflow") << QByteArray("1e400") << "número grande demais";
    // Compact in the file, 260 KB once saved: Open takes only what Save can
    // write back.
    QByteArray zeros = R"({"pages": {"screens": {"0": {"ExternArc": [0)";
    for (int i = 1; i < 20000; ++i)
        zeros += ",0";
    zeros += "]}}}}";
    QTest::newRow("a record that saves too large") << zeros << "não caberiam";
    QTest::newRow("parameters not an object")
        << QByteArray(R"({"parameters": 5})") << "\"parameters\"";
    // Good pages followed by a bad block: the pages are not taken either.
    QTest::newRow("good pages, parameters not an object")
        << QByteArray(R"({"pages": {"page_qtd": 3, "screens": {"0": {"ExternArc": 20}}},
                          "parameters": 5})")
        << "\"parameters\"";
    // Everything is usable until the last value, a boost type of 7 where 0 to 3 are allowed. Had
    // Open applied blocks as it read them, the pages, the alert and the flex box would have
    // changed by then.
    QTest::newRow("good pages and fields, boost 7")
        << QByteArray(R"({"pages": {"page_qtd": 2, "screens": {"0": {"ExternArc": 20}}},
                          "parameters": {"Turbo": {"Alert": 3, "ZeroPowerOn": false},
                          "Shift": {"ShiftLightThrs": 7000}, "FlexSensorType": 1,
                          "BoostSensorType": 7}})")
        << "fora do intervalo de 0 a 3";
    QTest::newRow("Turbo not an object")
        << QByteArray(R"({"parameters": {"Turbo": null}})") << "parameters/Turbo";
    QTest::newRow("Alert text") << QByteArray(R"({"parameters": {"Turbo": {"Alert": "1.5"}}})")
                                << "parameters/Turbo/Alert";
    // A null is not the same as a missing key. Without the key the alert becomes "0.00", as in
    // open_defaults_data(), but a null that is written out is refused.
    QTest::newRow("Alert null") << QByteArray(R"({"parameters": {"Turbo": {"Alert": null}}})")
                                << "parameters/Turbo/Alert";
    QTest::newRow("ZeroPowerOn text")
        << QByteArray(R"({"parameters": {"Turbo": {"ZeroPowerOn": "sim"}}})")
        << "parameters/Turbo/ZeroPowerOn";
    QTest::newRow("ShiftLightThrs fraction")
        << QByteArray(R"({"parameters": {"Shift": {"ShiftLightThrs": 6500.5}}})")
        << "parameters/Shift/ShiftLightThrs";
    // This is the largest unsigned 64-bit number. It parses as an integer but is above the signed
    // maximum of 9223372036854775807, so a plain conversion would turn it into -1.
    QTest::newRow("ShiftLightThrs beyond 64 bits")
        << QByteArray(R"({"parameters": {"Shift": {"ShiftLightThrs": 18446744073709551615}}})")
        << "parameters/Shift/ShiftLightThrs";
    QTest::newRow("lean text")
        << QByteArray(R"({"parameters": {"Oxygen": {"HallmeterLeanValue": "0.4"}}})")
        << "parameters/Oxygen/HallmeterLeanValue";
    QTest::newRow("rich text after good blocks")
        << QByteArray(R"({"parameters": {"Turbo": {"Alert": 3}, "Shift": {"BlinkMode": true},
                          "Oxygen": {"HallmeterLeanValue": 0.5, "HallmeterRichValue": "x"}}})")
        << "parameters/Oxygen/HallmeterRichValue";
    QTest::newRow("flex text") << QByteArray(R"({"parameters": {"FlexSensorType": "1"}})")
                               << "parameters/FlexSensorType";
    QTest::newRow("boost 7") << QByteArray(R"({"parameters": {"BoostSensorType": 7}})")
                             << "fora do intervalo";
    QTest::newRow("boost fraction") << QByteArray(R"({"parameters": {"BoostSensorType": 1.5}})")
                                    << "parameters/BoostSensorType";
}

// Builds a clean, bound document with known pages, sensors and selectors, records its state, opens
// the bad file and compares every part. The save at the end checks that the document still works
// and still belongs to its own file.
void TestDocumentOpen::open_refused() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const QString good = path(QStringLiteral("bom.zvcf"));
    bind_to_saved(good);
    ui().checkBox_FlexSensorPresent->setChecked(false);
    ui().checkBox_BoostSensorPresent->setChecked(true);
    ui().radioButton_Boost5barOption->setChecked(true);
    w().document().screens_cache[0] = record6(12, 11, 5, 15, 13, 47);
    w().document().page_qtd = 1;
    w().document().current_page = 0;
    ui().lineEdit_PagesNumber->setText(QStringLiteral("1"));
    // The document was changed directly, which does not refresh the form. The label and the
    // selectors are brought in line first, so a difference found later comes from the refused
    // file.
    update_page_label(w().document(), w().form());
    apply_current_page(w().document(), w().form());
    w().document().is_dirty = false;
    // Setting is_dirty by hand does not touch the title, so the title is renewed here. After that,
    // a mark or a changed title can come only from the attempt to open.
    w().update_window_title();
    const Json before = w().collect_zvcf_data();
    QList<int> selected;
    // The selector positions are recorded apart from the collected setup, because a selector can
    // show something other than the PID in its record.
    for (QComboBox* combo : ui().slot_combos())
        selected << combo->currentIndex();

    const QString bad = path(QStringLiteral("ruim.zvcf"));
    QVERIFY(write_all(bad, bytes));
    ConsoleCapture console;
    open_file(bad);
    QCOMPARE(errors_seen(), 1);
    const QString text = answerer_->last().text;
    QVERIFY2(text.startsWith(QStringLiteral("Não foi possível abrir o arquivo \"%1\": ")
                                 .arg(QDir::toNativeSeparators(bad))),
             qPrintable(text));
    QVERIFY2(text.contains(reason), qPrintable(text));
    QCOMPARE(console.starting_with(QStringLiteral("Erro ao abrir o arquivo ")).size(), 1);
    // Nothing of the file reached the window: same document, same binding,
    // still clean.
    QCOMPARE(w().document().current_zvcf_path, std::optional<QString>(good));
    QCOMPARE(w().collect_zvcf_data(), before);
    QVERIFY(!w().document().is_dirty);
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect - bom.zvcf"));
    QCOMPARE(w().document().current_page, 0);
    QCOMPARE(ui().lineEdit_PagesNumber->text(), QStringLiteral("1"));
    QCOMPARE(ui().label_SelectedPage->text(), QStringLiteral("Página 1 de 1"));
    QVERIFY(!ui().checkBox_FlexSensorPresent->isChecked());
    QVERIFY(ui().checkBox_BoostSensorPresent->isChecked());
    QVERIFY(ui().radioButton_Boost5barOption->isChecked());
    QList<int> selected_after;
    for (QComboBox* combo : ui().slot_combos())
        selected_after << combo->currentIndex();
    QCOMPARE(selected_after, selected);
    // The next Save writes the document it had, not a mix with the refused file.
    w().action_save();
    // The snapshot includes edits made after the file was first written, so equality shows that
    // this save really wrote and that it went to the earlier file.
    QCOMPARE(load_zvcf(good), before);
}

void TestDocumentOpen::open_not_a_regular_file_refused_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("named pipe") << "fifo";
    QTest::newRow("folder") << "folder";
}

void TestDocumentOpen::open_not_a_regular_file_refused() {
    QFETCH(QString, kind);
    const QString odd = path(QStringLiteral("x.zvcf"));
    // mkfifo() is a system call that takes a path in bytes, so the name is converted to the file
    // system's encoding. Qt's own calls take the QString as it is.
    const QByteArray native_odd = QFile::encodeName(odd);
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(native_odd.constData(), 0600), 0);
    else
        QVERIFY(QDir().mkdir(odd));
    // Opening a pipe for reading waits until somebody opens it for writing, so an Open that tried
    // it would hang here. The rescuer has to exist before the attempt, and asking it afterwards
    // tells whether the refusal came without its help.
    PipeRescuer rescuer(odd);
    w().document().is_dirty = false;
    w().update_window_title();
    ConsoleCapture console;
    open_file(odd);
    QVERIFY(!rescuer.stop());
    QCOMPARE(errors_seen(), 1);
    const QString text = answerer_->last().text;
    QVERIFY2(text.startsWith(QStringLiteral("Não foi possível abrir o arquivo \"%1\": ")
                                 .arg(QDir::toNativeSeparators(odd))),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("não é um arquivo comum")), qPrintable(text));
    QVERIFY(!w().document().current_zvcf_path);
    QVERIFY(!w().document().is_dirty);
}

// A file the user may not read (as root the check runs again as nobody).
void TestDocumentOpen::open_unreadable_file_refused() {
    // Root can read a file whatever its permission bits say, so the check would mean nothing under
    // that user. The test returns after the rerun because the checks below have then been done
    // there.
    if (geteuid() == 0) {
        RERUN_AS_NOBODY();
        return;
    }
    const QString file = path(QStringLiteral("alheio.zvcf"));
    QVERIFY(write_all(file, "{\"pages\": {\"page_qtd\": 3}}"));
    // Leaves the owner the right to write and takes away the right to read. The file exists and is
    // a regular file, so the failure has to come from reading it.
    QVERIFY(QFile::setPermissions(file, QFile::WriteOwner));
    w().document().is_dirty = false;
    w().update_window_title();
    open_file(file);
    QCOMPARE(errors_seen(), 1);
    const QString text = answerer_->last().text;
    QVERIFY2(text.startsWith(QStringLiteral("Não foi possível abrir o arquivo \"%1\": não foi "
                                            "possível ler o arquivo")
                                 .arg(QDir::toNativeSeparators(file))),
             qPrintable(text));
    // A new document has a count of 0 and the file says 3, so a 0 here shows that nothing of the
    // content got through.
    QCOMPARE(w().document().page_qtd, 0);
    QVERIFY(!w().document().current_zvcf_path);
    QVERIFY(!w().document().is_dirty);
}

// Unlike open_refused(), this starts from a new document without a file. The pages and the alert
// are good and the shift light value after them is not, so the whole file must be checked before
// the first value is applied.
void TestDocumentOpen::open_abandoned_midway_changes_nothing() {
    ui().lineEdit_RpmShiftlight->setText(QStringLiteral("1234"));
    w().document().is_dirty = false;
    w().update_window_title();
    const QString file = path(QStringLiteral("meio.zvcf"));
    QVERIFY(write_all(file, R"({"pages": {"page_qtd": 2, "screens": {"0": {"ExternArc": 20}}},
        "parameters": {"Turbo": {"Alert": 3}, "Shift": {"ShiftLightThrs": "x"}}})"));
    open_file(file);
    QCOMPARE(errors_seen(), 1);
    QCOMPARE(w().document().page_qtd, 0);
    QVERIFY(w().document().screens_cache.empty());
    QCOMPARE(ui().lineEdit_PagesNumber->text(), QString());
    // The selector is compared with the file's PID and not with a fixed one, since what it shows
    // in a new window is of no interest here.
    QVERIFY(current_pid(ui().comboBox_ExternArc) != std::optional<int>(20));
    QCOMPARE(ui().lineEdit_TurboPressAlert->text(), QString());
    QCOMPARE(ui().lineEdit_RpmShiftlight->text(), QStringLiteral("1234"));
    QVERIFY(!w().document().current_zvcf_path);
    QVERIFY(!w().document().is_dirty);
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect"));
}

void TestDocumentOpen::open_dialog_cancelled_changes_nothing() {
    ui().lineEdit_RpmShiftlight->setText(QStringLiteral("1234"));
    w().document().is_dirty = false;
    // An empty name stands for a cancelled dialog.
    answerer_->push_file(QString());
    w().action_open();
    // One dialog and nothing after it: cancelling is not an error, so no box may follow.
    QCOMPARE(answerer_->count(), 1);
    QCOMPARE(answerer_->last().title, QStringLiteral("Abrir arquivo"));
    QCOMPARE(answerer_->last().text, QStringLiteral("Configuração Zorvex (*.zvcf)"));
    QVERIFY(!w().document().current_zvcf_path);
    QVERIFY(!w().document().is_dirty);
    QCOMPARE(ui().lineEdit_RpmShiftlight->text(), QStringLiteral("1234"));
}

// What is left of the command line once Qt took its own options: the first
// argument that is no option names the file, made absolute.
void TestDocumentOpen::setup_file_on_the_command_line_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("file"); // relative to the working folder; empty: none
    // The first entry is the program's own name and is skipped, so a list with nothing else names
    // no file.
    QTest::newRow("no argument") << QStringList{"zorvex-connect"} << QString();
    QTest::newRow("options only") << QStringList{"zorvex-connect", "-x", "--sync"} << QString();
    QTest::newRow("absolute path")
        << QStringList{"zorvex-connect", "/srv/setups/carro.zvcf"} << "/srv/setups/carro.zvcf";
    QTest::newRow("relative path") << QStringList{"zorvex-connect", "carro.zvcf"} << "carro.zvcf";
    QTest::newRow("after an option Qt left")
        << QStringList{"zorvex-connect", "--nada", "setups/carro.zvcf"} << "setups/carro.zvcf";
    // The suffix plays no part in choosing the argument. Whether the content is a setup is decided
    // later, when the file is opened.
    QTest::newRow("another suffix") << QStringList{"zorvex-connect", "notas.txt"} << "notas.txt";
    QTest::newRow("the first of two")
        << QStringList{"zorvex-connect", "a.zvcf", "b.zvcf"} << "a.zvcf";
}

void TestDocumentOpen::setup_file_on_the_command_line() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, file);
    // absoluteFilePath() returns an absolute path unchanged and puts the working folder in front
    // of a relative one, so the same expression gives the expected value for both kinds of row.
    const std::optional<QString> expected =
        file.isEmpty() ? std::nullopt
                       : std::optional<QString>(QDir::current().absoluteFilePath(file));
    QCOMPARE(setup_file_argument(arguments), expected);
}

// Opened once the event loop runs, with Open's checks and its "Erro" box.
void TestDocumentOpen::opened_at_start_as_abrir_opens_data() {
    QTest::addColumn<QByteArray>("bytes"); // null: no file there
    QTest::addColumn<QString>("reason");   // in the box; empty: it opens
    QTest::newRow("the worked example") << with_platform_newlines(WORKED_EXAMPLE_TEXT) << QString();
    QTest::newRow("not JSON") << QByteArray("{\"pages\": ") << "JSON válido";
    QTest::newRow("no such file") << QByteArray() << "não foi possível ler o arquivo";
}

void TestDocumentOpen::opened_at_start_as_abrir_opens() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const QString file = path(QStringLiteral("carro.zvcf"));
    // A null array and an empty one are different here: null means that no file is written, so the
    // path leads nowhere, while an empty array would create an empty file.
    if (!bytes.isNull())
        QVERIFY(write_all(file, bytes));
    const bool opens = reason.isEmpty();

    open_at_start(w(), file);
    // Right after the call nothing is open yet, as the work waits for the event loop. This keeps
    // the window's start from being held up by a file or by an error box.
    QVERIFY(!w().document().current_zvcf_path);
    // The wait runs the event loop and ends on success or on an error box, whichever comes first.
    // A wrong outcome then fails in the checks below and does not use up the full ten seconds.
    QVERIFY(QTest::qWaitFor([&] { return w().document().current_zvcf_path || errors_seen() > 0; },
                            10000));
    if (opens) {
        QCOMPARE(answerer_->count(), 0);
        QCOMPARE(w().document().current_zvcf_path, std::optional<QString>(file));
        // The form is collected again and compared with the parsed file, so the example has to
        // pass through the window without losing or changing a value.
        QCOMPARE(w().collect_zvcf_data(), load_zvcf(file));
        QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect - carro.zvcf"));
        return;
    }
    QCOMPARE(errors_seen(), 1);
    const QString text = answerer_->last().text;
    QVERIFY2(text.startsWith(QStringLiteral("Não foi possível abrir o arquivo \"%1\": ")
                                 .arg(QDir::toNativeSeparators(file))),
             qPrintable(text));
    QVERIFY2(text.contains(reason), qPrintable(text));
    QVERIFY(!w().document().current_zvcf_path);
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect"));
}

// Provides main() with the application object that widgets need and runs the slots above. Since
// the class is declared in a .cpp file, the code that moc generates for it has to be included
// after it.
QTEST_MAIN(TestDocumentOpen)
#include "test_document_open.moc"
