// The setup file's schema as values, without a window: the worked example
// read into a document and built back from the form's state, byte for byte,
// and the two readings of the boost sensor type side by side.
#include "device/form_state.h"
#include "files/zvcf_document.h"
#include "files/zvcf_file.h"
#include "support/zvcf_example.h"

#include <QtTest>

using Json = nlohmann::ordered_json;

namespace {

// The form as the worked example was filled in.
FormState worked_example_form() {
    // The numbers are texts here, just as they are typed into the fields. build_zvcf_data turns
    // them into numbers and refuses those it can't read.
    FormState form;
    form.turbo_press_alert = QStringLiteral("1.00");
    form.zero_peak_turbo = true;
    form.rpm_shiftlight = QStringLiteral("6500");
    form.blink_shiftlight = false;
    form.hallmeter_lean_value = QStringLiteral("0.45");
    form.hallmeter_rich_value = QStringLiteral("0.8");
    form.flex_sensor_present = true;
    form.boost_sensor_present = true;
    // This option comes out as sensor type 2, the value the reading test expects in doc.boost.
    form.boost_5bar_option = true;
    return form;
}

PageCache worked_example_pages() {
    // Parsed as ordered JSON, which keeps the members in the order of the text. With sorted keys
    // the page records would be written differently and the byte comparison would fail.
    const Json file = Json::parse(WORKED_EXAMPLE_TEXT);
    PageCache cache;
    // The file names its screens by the texts "0" and "1", while the cache uses the page numbers 0
    // and 1.
    cache.emplace_back(0, file["pages"]["screens"]["0"]);
    cache.emplace_back(1, file["pages"]["screens"]["1"]);
    return cache;
}

} // namespace

class TestZvcfDocument : public QObject {
    Q_OBJECT

private slots:
    void form_builds_the_worked_example();
    void worked_example_reads_into_a_document();
    void field_without_a_number_names_the_field_data();
    void field_without_a_number_names_the_field();
    void unticked_boost_box_is_no_sensor();
};

void TestZvcfDocument::form_builds_the_worked_example() {
    const Json data = build_zvcf_data(worked_example_form(), worked_example_pages(), 2);
    // The file's lines end in CR LF and the example's in LF alone, so the endings are made equal
    // before the texts are compared.
    QCOMPARE(QString::fromStdString(zvcf_text(data))
                 .replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
             QString::fromUtf8(WORKED_EXAMPLE_TEXT));
}

void TestZvcfDocument::worked_example_reads_into_a_document() {
    const ZvcfDocument doc = read_zvcf_document(Json::parse(WORKED_EXAMPLE_TEXT));
    QCOMPARE(doc.pages.page_qtd, 2);
    QCOMPARE(doc.pages.cache.size(), std::size_t{2});
    QCOMPARE(record_pid(page_record(doc.pages.cache, 1), "LeftSuperiorQuadrant"),
             std::optional<int>(82));
    // The alert is read as a number, while the shift light and the two mixture values stay texts,
    // so that "0.8" comes back as written and not as "0.80".
    QCOMPARE(doc.alert, 1.0);
    QVERIFY(doc.zero_on);
    QCOMPARE(doc.shift_text, QStringLiteral("6500"));
    QVERIFY(!doc.blink);
    QCOMPARE(doc.lean_text, QStringLiteral("0.45"));
    QCOMPARE(doc.rich_text, QStringLiteral("0.8"));
    QCOMPARE(doc.flex, std::optional<bool>(true));
    QCOMPARE(doc.boost, std::optional<int>(2));
}

void TestZvcfDocument::field_without_a_number_names_the_field_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    // The first column is the place of the field in the array that the test builds: 0 is the
    // alert, 1 the shift light, 2 the lean value.
    QTest::newRow("empty alert") << 0 << QString()
                                 << QStringLiteral(
                                        "o campo \"Alerta pressão de turbo\" está vazio");
    QTest::newRow("comma in the lean value")
        << 2 << QStringLiteral("0,45")
        << QStringLiteral(
               "o campo \"Hallmeter mistura pobre\" não contém um número válido (\"0,45\")");
    // 6500.0 is a whole number in value, yet it is refused: this field takes digits without a
    // fraction.
    QTest::newRow("fraction in the shift light")
        << 1 << QStringLiteral("6500.0")
        << QStringLiteral(
               "o campo \"RPM ShiftLight\" não contém um número inteiro válido (\"6500.0\")");
}

void TestZvcfDocument::field_without_a_number_names_the_field() {
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(QString, error);
    FormState form = worked_example_form();
    // The order must match the numbers in the rows above.
    QString* fields[] = {&form.turbo_press_alert, &form.rpm_shiftlight, &form.hallmeter_lean_value};
    *fields[field] = text;
    try {
        // The other fields keep their valid values, so the error can come from the changed one
        // alone. No pages are needed to reach it.
        build_zvcf_data(form, {}, 1);
        QFAIL("the form was written");
    } catch (const ZvcfError& e) {
        QCOMPARE(QString::fromUtf8(e.what()), error);
    }
}

void TestZvcfDocument::unticked_boost_box_is_no_sensor() {
    FormState form;
    // The option stays chosen while the box is unticked, and the box wins: the type is 0. Ticked
    // again further down, the same option gives 3.
    form.boost_x300_option = true;
    form.boost_sensor_present = false;
    // The gauge and the file both hear "no sensor".
    QCOMPARE(boost_sensor_type(form), 0);
    FormState unticked = worked_example_form();
    unticked.boost_sensor_present = false;
    // The same rule seen in the file, where the member is written as 0 and not left out.
    QCOMPARE(build_zvcf_data(unticked, {}, 1)["parameters"]["BoostSensorType"], Json(0));
    form.boost_sensor_present = true;
    QCOMPARE(boost_sensor_type(form), 3);
    form.boost_x300_option = false;
    QCOMPARE(boost_sensor_type(form), 0); // ticked, with no option chosen
    QCOMPARE(boost_sensor_type(FormState{}), 0);
}

// No application object is made, since nothing here needs a window or an event loop.
QTEST_APPLESS_MAIN(TestZvcfDocument)
#include "test_zvcf_document.moc"
