// The messages the configurator writes, byte for byte (the field converters
// behind the Save command are the window's: tests/app/test_field_readers.cpp).
#include "device/form_state.h"
#include "device/zorvex_params.h"
#include "pages/zorvex_pages.h"

#include <QtTest>

using Json = nlohmann::ordered_json;

namespace {

// Pairs the values with the SLOT_KEYS names in order, so the first value becomes "ExternArc" and
// the sixth "RightInferiorQuadrant". A shorter list leaves the remaining members out, while a
// nullptr keeps its member with a JSON null. The record keeps insertion order, which makes the key
// order part of the expected bytes.
PageRecord record(std::initializer_list<Json> pids) {
    PageRecord r = PageRecord::object();
    std::size_t i = 0;
    for (const Json& pid : pids)
        r[SLOT_KEYS.at(i++)] = pid;
    return r;
}

QByteArray save_line(const FormState& form, const PageCache& cache, int page_qtd) {
    return build_save_parameters(form, cache, page_qtd).toUtf8();
}

// Parsing lets a test read one value without spelling out the whole line. The newline that ends
// the message is plain whitespace to the parser; text that is not JSON throws and fails the
// calling test.
Json save_json(const FormState& form, const PageCache& cache, int page_qtd) {
    const QByteArray line = save_line(form, cache, page_qtd);
    return Json::parse(line.cbegin(), line.cend());
}

} // namespace

// Qt Test runs the private slots in declaration order and calls a test once for each row that the
// slot of the same name plus "_data" adds. The save tests build their own form and cache, so no
// row depends on an earlier one.
class TestDeviceMessages : public QObject {
    Q_OBJECT

private slots:
    void read_request();
    void fixed_lines_data();
    void fixed_lines();
    void save_worked_example();
    void save_empty_form();
    void save_page_entries_data();
    void save_page_entries();
    void save_records_written_as_stored();
    void save_fields_data();
    void save_fields();
    void boost_rule_data();
    void boost_rule();
};

void TestDeviceMessages::read_request() {
    const QByteArray line = build_read_parameters().toUtf8();
    QCOMPARE(
        line,
        QByteArray("{\"Type\": \"Read\", \"TurboParameters\": {}, \"ShiftParameters\": {}, "
                   "\"OxygenParameters\": {}, \"ScreenParameters\": {}, \"FlexSensorType\": {}, "
                   "\"BoostSensorType\": {}, \"DeviceParameters\": {}, \"PIDsAvailables\": {}}\n"));
    // The length includes the closing newline. Because it is stated apart from the text, a change
    // made to both the builder and the literal above still fails here when it alters the size.
    QCOMPARE(line.size(), 202);
    // A second call must give the same text, so the builder may not carry anything over from one
    // call to the next.
    QCOMPARE(build_read_parameters(), build_read_parameters());
}

// The spacing differs between the rows: the PID reset and DFU boot lines have no blank after the
// colon, the others do. The rows therefore hold literal bytes, since a comparison of parsed JSON
// would treat both forms as equal.
void TestDeviceMessages::fixed_lines_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("bytes");
    // A Save message whose only block is an empty "PIDsAvailables". The full message of
    // build_save_parameters does not carry that block at all.
    QTest::newRow("PID reset") << QByteArray(CMD_RESET_PIDS)
                               << QByteArray("{\"Type\":\"Save\",\"PIDsAvailables\":{}}\n") << 36;
    QTest::newRow("memory format")
        << QByteArray(CMD_FORMAT_MEMORY) << QByteArray("{\"Type\": \"FORMAT_MEMORY\"}\n") << 26;
    QTest::newRow("owner logo") << QByteArray(CMD_WRITE_OWNERLOGO)
                                << QByteArray("{\"Type\": \"WRITE_OWNERLOGO\"}\n") << 28;
    QTest::newRow("firmware") << QByteArray(CMD_WRITE_INTERNAL_FLASH)
                              << QByteArray("{\"Type\": \"WRITE_INTERNAL_FLASH\"}\n") << 33;
    QTest::newRow("DFU boot") << QByteArray(CMD_WRITE_IN_DFU_BOOT)
                              << QByteArray("{\"Type\":\"WRITE_IN_DFU_BOOT\"}\n") << 29;
}

void TestDeviceMessages::fixed_lines() {
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, expected);
    QFETCH(int, bytes);
    QCOMPARE(line, expected);
    QCOMPARE(line.size(), bytes);
}

void TestDeviceMessages::save_worked_example() {
    FormState form;
    // A decimal comma is accepted and comes out as a point: "1,5" is written as 1.5.
    form.turbo_press_alert = "1,5";
    form.zero_peak_turbo = true;
    form.rpm_shiftlight = "6500";
    form.blink_shiftlight = false;
    form.hallmeter_lean_value = "0.2";
    // A whole number in a decimal field still gets a fraction part, so "1" is written as 1.0.
    form.hallmeter_rich_value = "1";
    form.flex_sensor_present = false;
    form.boost_sensor_present = true;
    form.boost_3bar_option = true;
    PageCache cache;
    // Only page 0 is cached while the message is built for two pages. Page 1 therefore appears
    // with an empty "PIDs" object, and the unused sixth slot of page 0 stays in the message as
    // null.
    cache[0] = record({12, 11, 5, 13, 15, nullptr});

    const QByteArray line = save_line(form, cache, 2);
    const QByteArray expected =
        "{\"Type\": \"Save\", \"TurboParameters\": {\"Alert\": 1.5, \"ZeroPowerOn\": 1}, "
        "\"ShiftParameters\": {\"ShiftLightThrs\": 6500, \"BlinkMode\": 0}, "
        "\"OxygenParameters\": {\"HallmeterLeanValue\": 0.2, \"HallmeterRichValue\": 1.0}, "
        "\"ScreenParameters\": {\"PageQtd\": 2, \"ScreensPIDs\": [{\"Page\": 0, \"PIDs\": "
        "{\"ExternArc\": 12, \"MainQuadrant\": 11, \"LeftSuperiorQuadrant\": 5, "
        "\"LeftInferiorQuadrant\": 13, \"RightSuperiorQuadrant\": 15, "
        "\"RightInferiorQuadrant\": null}}, {\"Page\": 1, \"PIDs\": {}}]}, "
        "\"FlexSensorType\": {\"FlexType\": 0}, \"BoostSensorType\": {\"BoostType\": 1}}\n";
    QCOMPARE(line, expected);
    QCOMPARE(line.size(), 532);
}

// An untouched form still yields every block of the message. Blank decimal fields become 0.0, the
// blank shift field becomes 0 without a fraction, and unset flags become 0.
void TestDeviceMessages::save_empty_form() {
    FormState form;
    const QByteArray line = save_line(form, {}, 0);
    QCOMPARE(
        line,
        QByteArray(
            "{\"Type\": \"Save\", \"TurboParameters\": {\"Alert\": 0.0, \"ZeroPowerOn\": 0}, "
            "\"ShiftParameters\": {\"ShiftLightThrs\": 0, \"BlinkMode\": 0}, "
            "\"OxygenParameters\": {\"HallmeterLeanValue\": 0.0, \"HallmeterRichValue\": 0.0}, "
            "\"ScreenParameters\": {\"PageQtd\": 0, \"ScreensPIDs\": []}, "
            "\"FlexSensorType\": {\"FlexType\": 0}, \"BoostSensorType\": {\"BoostType\": 0}}\n"));
}

void TestDeviceMessages::save_page_entries_data() {
    QTest::addColumn<int>("page_qtd");
    QTest::addColumn<int>("cached_pages"); // pages 0..n-1 in the cache
    QTest::addColumn<QByteArray>("screen_block");
    QTest::newRow("0 pages, empty cache")
        << 0 << 0 << QByteArray("{\"PageQtd\": 0, \"ScreensPIDs\": []}");
    // The count is written as it is given, even below zero, but it yields no page entries although
    // two records are cached.
    QTest::newRow("negative count")
        << -3 << 2 << QByteArray("{\"PageQtd\": -3, \"ScreensPIDs\": []}");
    QTest::newRow("2 pages, empty cache")
        << 2 << 0
        << QByteArray("{\"PageQtd\": 2, \"ScreensPIDs\": [{\"Page\": 0, \"PIDs\": {}}, "
                      "{\"Page\": 1, \"PIDs\": {}}]}");
    // The count decides which pages are written: with a count of 1, the cached pages 1 and 2 are
    // left out.
    QTest::newRow("records beyond the count")
        << 1 << 3
        << QByteArray("{\"PageQtd\": 1, \"ScreensPIDs\": [{\"Page\": 0, \"PIDs\": {\"ExternArc\": "
                      "100}}]}");
    QTest::newRow("3 pages, 2 cached")
        << 3 << 2
        << QByteArray(
               "{\"PageQtd\": 3, \"ScreensPIDs\": [{\"Page\": 0, \"PIDs\": {\"ExternArc\": 100}}, "
               "{\"Page\": 1, \"PIDs\": {\"ExternArc\": 101}}, {\"Page\": 2, \"PIDs\": {}}]}");
}

void TestDeviceMessages::save_page_entries() {
    QFETCH(int, page_qtd);
    QFETCH(int, cached_pages);
    QFETCH(QByteArray, screen_block);
    FormState form;
    PageCache cache;
    // The value carries the page number, 100 for page 0 and 101 for page 1, so a record written
    // under the wrong page shows up in the comparison.
    for (int k = 0; k < cached_pages; ++k)
        cache[k] = PageRecord{{"ExternArc", 100 + k}};
    const QByteArray line = save_line(form, cache, page_qtd);
    // Including the key of the next block pins the end of the screen block too, so extra members
    // or entries after the expected text fail the test.
    QVERIFY2(line.contains("\"ScreenParameters\": " + screen_block + ", \"FlexSensorType\""), line);
}

void TestDeviceMessages::save_records_written_as_stored() {
    // A record from the gauge or a file keeps its members, order and values.
    FormState form;
    // Page 1 is cached before page 0, yet the entries must come out in page order.
    PageCache cache;
    cache[1] = Json::parse(R"({"Zeta": "x", "MainQuadrant": 12.5, "ExternArc": [1, {}]})");
    cache[0] = Json::object();
    const QByteArray line = save_line(form, cache, 2);
    QVERIFY2(line.contains("[{\"Page\": 0, \"PIDs\": {}}, {\"Page\": 1, \"PIDs\": "
                           "{\"Zeta\": \"x\", \"MainQuadrant\": 12.5, \"ExternArc\": [1, {}]}}]"),
             line);
}

void TestDeviceMessages::save_fields_data() {
    QTest::addColumn<QString>("turbo");
    QTest::addColumn<QString>("shift");
    QTest::addColumn<QByteArray>("expected"); // the turbo and shift blocks
    QTest::newRow("blank turbo") << ""
                                 << "6500"
                                 << QByteArray(
                                        "\"Alert\": 0.0, \"ZeroPowerOn\": 0}, \"ShiftParameters\": "
                                        "{\"ShiftLightThrs\": 6500,");
    // Blanks around a number are dropped. The shift field takes whole numbers only, so "6.500"
    // becomes 0, neither 6 nor 6500.
    QTest::newRow("blanks around 2.25")
        << "  2.25 "
        << "6.500"
        << QByteArray("\"Alert\": 2.25, \"ZeroPowerOn\": 0}, "
                      "\"ShiftParameters\": {\"ShiftLightThrs\": 0,");
    QTest::newRow("comma") << "1,5"
                           << "-1"
                           << QByteArray(
                                  "\"Alert\": 1.5, \"ZeroPowerOn\": 0}, \"ShiftParameters\": "
                                  "{\"ShiftLightThrs\": 0,");
    // The shift threshold is capped at 4294967295, the largest unsigned 32-bit value, while a
    // negative one such as "-1" in the row above becomes 0.
    QTest::newRow("7 and clamped shift")
        << "7"
        << "99999999999"
        << QByteArray("\"Alert\": 7.0, \"ZeroPowerOn\": 0}, "
                      "\"ShiftParameters\": {\"ShiftLightThrs\": 4294967295,");
    // Small values are written in exponent form with a two-digit exponent, so 0.00001 comes out as
    // 1e-05.
    QTest::newRow("tiny alert")
        << "0.00001"
        << "0"
        << QByteArray("\"Alert\": 1e-05, \"ZeroPowerOn\": 0}, \"ShiftParameters\": "
                      "{\"ShiftLightThrs\": 0,");
}

void TestDeviceMessages::save_fields() {
    QFETCH(QString, turbo);
    QFETCH(QString, shift);
    QFETCH(QByteArray, expected);
    FormState form;
    form.turbo_press_alert = turbo;
    form.rpm_shiftlight = shift;
    const QByteArray line = save_line(form, {}, 0);
    // The expected text ends with the comma after the threshold. Without it, a row expecting 0
    // would also match a longer number that starts with 0.
    QVERIFY2(line.contains("{\"Type\": \"Save\", \"TurboParameters\": {" + expected), line);
}

void TestDeviceMessages::boost_rule_data() {
    QTest::addColumn<bool>("present");
    QTest::addColumn<int>("option"); // 0 none, 1 3bar, 2 5bar, 3 X300
    QTest::addColumn<int>("type");
    QTest::newRow("absent, nothing selected") << false << 0 << 0;
    // The sensor flag outranks the selected option: without a sensor the type is 0 even with X300
    // selected.
    QTest::newRow("absent, X300 selected") << false << 3 << 0;
    QTest::newRow("present, nothing selected") << true << 0 << 0;
    QTest::newRow("3bar") << true << 1 << 1;
    QTest::newRow("5bar") << true << 2 << 2;
    QTest::newRow("X300") << true << 3 << 3;
}

void TestDeviceMessages::boost_rule() {
    QFETCH(bool, present);
    QFETCH(int, option);
    QFETCH(int, type);
    FormState form;
    form.boost_sensor_present = present;
    // The option number from the row picks the flag to set. Index 0 stands for no selection and
    // holds a null pointer, which is why the write below is guarded.
    bool* options[] = {nullptr, &form.boost_3bar_option, &form.boost_5bar_option,
                       &form.boost_x300_option};
    if (option)
        *options[option] = true;
    QCOMPARE(save_json(form, {}, 0)["BoostSensorType"]["BoostType"].get<int>(), type);
}

QTEST_GUILESS_MAIN(TestDeviceMessages)
#include "test_device_messages.moc"
