// The field converters behind the Save command: the window's line edits and
// check boxes read as the numbers the Save message carries.
#include "app/field_readers.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QtTest>

#include <limits>

// Feeds texts through real line edits, and the two states of a check box, to the converters and
// compares the numbers they return. Each table passes a fallback of its own, -1.0, 7 or 9, so a
// row expecting that number says the text was refused, while clamped rows expect the end of the
// range instead. The float converter refuses what is too large for a double, whereas the integer
// ones clamp.
class TestFieldReaders : public QObject {
    Q_OBJECT

private slots:
    void float_converter_data();
    void float_converter();
    void uint32_converter_data();
    void uint32_converter();
    void uint8_converter_data();
    void uint8_converter();
    void converters_without_widget();
    void checkbox_converter();
};

void TestFieldReaders::float_converter_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("comma") << "1,5" << 1.5;
    QTest::newRow("point") << "1.5" << 1.5;
    QTest::newRow("integer") << "7" << 7.0;
    QTest::newRow("blanks") << " \t2.25  " << 2.25;
    QTest::newRow("empty") << "" << -1.0;
    QTest::newRow("only blanks") << "   " << -1.0;
    QTest::newRow("letters") << "abc" << -1.0;
    // The comma counts as a decimal point, so this text holds two of them and is refused; grouping
    // by thousands is not understood.
    QTest::newRow("two points after comma") << "1.234,5" << -1.0;
    QTest::newRow("two points") << "1.2.3" << -1.0;
    QTest::newRow("leading point") << ".5" << 0.5;
    QTest::newRow("trailing point") << "5." << 5.0;
    QTest::newRow("lone point") << "." << -1.0;
    QTest::newRow("sign only") << "-" << -1.0;
    QTest::newRow("plus sign") << "+3" << 3.0;
    QTest::newRow("negative") << "-0,25" << -0.25;
    QTest::newRow("exponent") << "1e3" << 1000.0;
    QTest::newRow("exponent E with sign") << "2.5E-2" << 0.025;
    QTest::newRow("exponent without digits") << "1e" << -1.0;
    QTest::newRow("inner blank") << "1 5" << -1.0;
    QTest::newRow("inf word") << "inf" << -1.0;
    QTest::newRow("nan word") << "nan" << -1.0;
    QTest::newRow("hex") << "0x10" << -1.0;
    // Digits outside ASCII are refused, though Unicode classes them as decimal digits.
    QTest::newRow("arabic-indic digits") << QString::fromUtf8("١٢") << -1.0;
    QTest::newRow("too large") << "1e400" << -1.0;
    QTest::newRow("too large by digits") << QString(400, '9') << -1.0;
    // Too small is not an error: the value rounds to 0.0, while 1e400 above yields the fallback.
    QTest::newRow("too small") << "1e-400" << 0.0;
    QTest::newRow("too small by digits") << "0." + QString(400, '0') + "1" << 0.0;
    QTest::newRow("subnormal") << "5e-324" << std::numeric_limits<double>::denorm_min();
}

void TestFieldReaders::float_converter() {
    QFETCH(QString, text);
    QFETCH(double, value);
    QLineEdit edit;
    edit.setText(text);
    // QCOMPARE compares doubles with a relative tolerance, which shrinks to nothing around zero,
    // so the subnormal row still fails if the converter returns 0.0.
    QCOMPARE(get_float_from_lineedit(&edit, -1.0), value);
    if (value == -1.0)
        QCOMPARE(get_float_from_lineedit(&edit), 0.0); // the default default
}

void TestFieldReaders::uint32_converter_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint32>("value");
    QTest::newRow("6500") << "6500" << 6500u;
    QTest::newRow("blanks") << "  42 " << 42u;
    // A point makes the text unreadable as an integer, so neither 6500 nor 6 comes back but the
    // fallback 7.
    QTest::newRow("point") << "6.500" << 7u;
    QTest::newRow("decimal") << "6500.0" << 7u;
    QTest::newRow("negative") << "-10" << 0u;
    QTest::newRow("minus one") << "-1" << 0u;
    // This is below the range of a signed 64-bit integer as well, and still clamps to 0 instead of
    // giving the fallback.
    QTest::newRow("huge negative") << "-99999999999999999999" << 0u;
    QTest::newRow("above 32 bits") << "5000000000" << 4294967295u;
    QTest::newRow("99999999999") << "99999999999" << 4294967295u;
    QTest::newRow("max") << "4294967295" << 4294967295u;
    QTest::newRow("leading zeros") << "000000000000012" << 12u;
    QTest::newRow("plus") << "+8" << 8u;
    QTest::newRow("empty") << "" << 7u;
    QTest::newRow("sign only") << "+" << 7u;
    QTest::newRow("exponent") << "1e3" << 7u;
    QTest::newRow("letters") << "12a" << 7u;
}

void TestFieldReaders::uint32_converter() {
    QFETCH(QString, text);
    QFETCH(quint32, value);
    QLineEdit edit;
    edit.setText(text);
    QCOMPARE(get_uint32_from_lineedit(&edit, 7), value);
}

void TestFieldReaders::uint8_converter_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("200") << "200" << 200;
    QTest::newRow("255") << "255" << 255;
    // 256 gives 255; a plain cast to eight bits would wrap to 0.
    QTest::newRow("256 clamped") << "256" << 255;
    QTest::newRow("huge clamped") << "99999999999" << 255;
    QTest::newRow("negative") << "-4" << 0;
    QTest::newRow("unreadable") << "x" << 9;
}

void TestFieldReaders::uint8_converter() {
    QFETCH(QString, text);
    QFETCH(int, value);
    QLineEdit edit;
    edit.setText(text);
    QCOMPARE(int(get_uint8_from_lineedit(&edit, 9)), value);
}

// Without a widget the line edit converters return the caller's fallback, or 0 when none is given;
// the check box one gives 0, the same as unticked.
void TestFieldReaders::converters_without_widget() {
    QCOMPARE(get_float_from_lineedit(nullptr), 0.0);
    QCOMPARE(get_float_from_lineedit(nullptr, 2.5), 2.5);
    QCOMPARE(get_uint32_from_lineedit(nullptr), 0u);
    QCOMPARE(get_uint32_from_lineedit(nullptr, 33), 33u);
    QCOMPARE(int(get_uint8_from_lineedit(nullptr, 4)), 4);
    QCOMPARE(get_uint8_from_checkbox(nullptr), 0);
}

void TestFieldReaders::checkbox_converter() {
    QCheckBox box;
    QCOMPARE(get_uint8_from_checkbox(&box), 0);
    box.setChecked(true);
    QCOMPARE(get_uint8_from_checkbox(&box), 1);
}

QTEST_MAIN(TestFieldReaders)
#include "test_field_readers.moc"
