// The JSON writer: exact bytes of both layouts, numbers, strings and the
// two-decimals display.
#include "common/json_writer.h"

#include <QtTest>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

using Json = nlohmann::ordered_json;

// Pins the text the JSON formatting functions return against literal strings, so that one changed
// character fails a test. Qt Test runs a slot ending in _data first, then its namesake once for
// each row, where QFETCH picks the columns by name. Trees are parsed from text or built in place,
// then go through write_json_compact or write_json_indented; numbers and strings are also given
// straight to their formatters. The tests share no data, only the process locale, which the last
// one switches. The metatype declaration lets std::string be a column type, which the rows with
// raw bytes depend on.
Q_DECLARE_METATYPE(std::string)

class TestJsonWriter : public QObject {
    Q_OBJECT

private slots:
    void doubles_data();
    void doubles();
    void doubles_read_back_data();
    void doubles_read_back();
    void non_finite_is_null();
    void strings_data();
    void strings();
    void compact_data();
    void compact();
    void indented_layout();
    void indented_empty_and_scalar();
    void integers_plain();
    void insertion_order_kept();
    void deep_nesting_does_not_overflow();
    void two_decimals_data();
    void two_decimals();
    void two_decimals_ignores_locale();
};

// The expected text has the fewest digits that still identify the double. A whole value keeps
// ".0", so it reads back as a floating-point number and not as an integer. The rows on either side
// of 1e-4 and 1e16 mark where fixed notation gives way to an exponent, which has a sign and at
// least two digits.
void TestJsonWriter::doubles_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("one") << 1.0 << "1.0";
    QTest::newRow("6500") << 6500.0 << "6500.0";
    QTest::newRow("1.5") << 1.5 << "1.5";
    QTest::newRow("0.2") << 0.2 << "0.2";
    QTest::newRow("0.45") << 0.45 << "0.45";
    QTest::newRow("0.1+0.2") << (0.1 + 0.2) << "0.30000000000000004";
    QTest::newRow("zero") << 0.0 << "0.0";
    QTest::newRow("minus zero") << -0.0 << "-0.0";
    QTest::newRow("negative") << -2.25 << "-2.25";
    QTest::newRow("1e-4 fixed") << 0.0001 << "0.0001";
    QTest::newRow("1e-5") << 0.00001 << "1e-05";
    QTest::newRow("1.5e-7") << 1.5e-7 << "1.5e-07";
    QTest::newRow("1e15 fixed") << 1e15 << "1000000000000000.0";
    // Doubles of this size are 2 apart, so this is the last one below 1e16 and the largest still
    // written in fixed notation.
    QTest::newRow("below 1e16") << 9999999999999998.0 << "9999999999999998.0";
    QTest::newRow("1e16") << 1e16 << "1e+16";
    QTest::newRow("1.5e16") << 1.5e16 << "1.5e+16";
    QTest::newRow("-1.5e16") << -1.5e16 << "-1.5e+16";
    QTest::newRow("1.2345678901234568e+17") << 123456789012345678.0 << "1.2345678901234568e+17";
    QTest::newRow("1e100") << 1e100 << "1e+100";
    QTest::newRow("max") << std::numeric_limits<double>::max() << "1.7976931348623157e+308";
    QTest::newRow("min subnormal") << std::numeric_limits<double>::denorm_min() << "5e-324";
    QTest::newRow("123.456") << 123.456 << "123.456";
    QTest::newRow("0.001234") << 0.001234 << "0.001234";
}

void TestJsonWriter::doubles() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(format_json_double(value)), text);
    // The same value as a tree node must give the same text, so the writer and the formatter can't
    // drift apart.
    QCOMPARE(QString::fromStdString(write_json_compact(Json(value))), text);
}

void TestJsonWriter::doubles_read_back_data() {
    QTest::addColumn<double>("value");
    for (double v : {0.1, 1.0 / 3.0, 2.675, 1e-300, 6.02214076e23, 299792458.0, 1e16 - 2, 0.3})
        QTest::newRow(std::to_string(v).c_str()) << v;
}

void TestJsonWriter::doubles_read_back() {
    QFETCH(double, value);
    const std::string text = format_json_double(value);
    QCOMPARE(Json::parse(text).get<double>(), value);
}

// JSON has no literal for NaN or the infinities; null keeps the output parseable, at the price of
// losing which of them it was.
void TestJsonWriter::non_finite_is_null() {
    QCOMPARE(format_json_double(std::numeric_limits<double>::quiet_NaN()), std::string("null"));
    QCOMPARE(format_json_double(std::numeric_limits<double>::infinity()), std::string("null"));
    QCOMPARE(format_json_double(-std::numeric_limits<double>::infinity()), std::string("null"));
}

void TestJsonWriter::strings_data() {
    QTest::addColumn<std::string>("input");
    QTest::addColumn<std::string>("written");
    QTest::newRow("plain") << std::string("Read") << std::string("\"Read\"");
    QTest::newRow("empty") << std::string() << std::string("\"\"");
    QTest::newRow("quote and backslash")
        << std::string("a\"b\\c") << std::string("\"a\\\"b\\\\c\"");
    QTest::newRow("named escapes")
        << std::string("\n\r\t\b\f") << std::string("\"\\n\\r\\t\\b\\f\"");
    // The explicit length 3 carries the NUL into the string; without it the constructor would stop
    // after "a".
    QTest::newRow("NUL") << std::string("a\0b", 3) << std::string("\"a\\u0000b\"");
    QTest::newRow("other control") << std::string("\x01\x1f") << std::string("\"\\u0001\\u001f\"");
    QTest::newRow("DEL") << std::string("\x7f") << std::string("\"\\u007f\"");
    QTest::newRow("slash kept") << std::string("a/b") << std::string("\"a/b\"");
    QTest::newRow("latin") << std::string("memória") << std::string("\"mem\\u00f3ria\"");
    QTest::newRow("BMP") << std::string("€") << std::string("\"\\u20ac\"");
    // Code points above U+FFFF need a surrogate pair. U+1F600 less 0x10000 is 0xF600: its upper
    // ten bits, 0x3D, give d83d and its lower ten, 0x200, give de00.
    QTest::newRow("astral") << std::string("😀") << std::string("\"\\ud83d\\ude00\"");
    QTest::newRow("U+10FFFF") << std::string("\xf4\x8f\xbf\xbf")
                              << std::string("\"\\udbff\\udfff\"");
    // The literal is split because "\xffb" would be read as one hex escape. The valid "b" after
    // the bad byte must survive.
    QTest::newRow("bad byte") << std::string("a\xff"
                                             "b")
                              << std::string("\"a\\ufffdb\"");
    QTest::newRow("cut sequence") << std::string("\xc3") << std::string("\"\\ufffd\"");
    QTest::newRow("encoded surrogate")
        << std::string("\xed\xa0\x80") << std::string("\"\\ufffd\\ufffd\\ufffd\"");
}

void TestJsonWriter::strings() {
    QFETCH(std::string, input);
    QFETCH(std::string, written);
    QCOMPARE(format_json_string(input), written);
}

void TestJsonWriter::compact_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("written");
    QTest::newRow("empty object") << "{}"
                                  << "{}";
    QTest::newRow("empty array") << "[]"
                                 << "[]";
    QTest::newRow("members") << R"({"a":1,"b":[1,2]})"
                             << R"({"a": 1, "b": [1, 2]})";
    QTest::newRow("nested empties") << R"({"a":{},"b":[],"c":[{}]})"
                                    << R"({"a": {}, "b": [], "c": [{}]})";
    QTest::newRow("literals") << "[true,false,null]"
                              << "[true, false, null]";
    // The integers are the largest unsigned and the smallest signed 64-bit values, and must not
    // pass through a double. 1E3 is parsed as a double, so its spelling is lost and it comes out
    // as 1000.0.
    QTest::newRow("numbers") << "[-7,18446744073709551615,-9223372036854775808,7.0,1E3]"
                             << "[-7, 18446744073709551615, -9223372036854775808, 7.0, 1000.0]";
    // Keys are escaped like values: the parser turns the escapes into é and a line feed, and the
    // writer has to produce them again.
    QTest::newRow("key escapes") << "{\"k\\u00e9\\n\":\"v\"}"
                                 << "{\"k\\u00e9\\n\": \"v\"}";
    QTest::newRow("scalar") << "\"x\""
                            << "\"x\"";
}

void TestJsonWriter::compact() {
    QFETCH(QString, input);
    QFETCH(QString, written);
    const Json value = Json::parse(input.toStdString());
    QCOMPARE(QString::fromStdString(write_json_compact(value)), written);
}

// Each level indents by two spaces, empty containers stay on one line at any depth, and no newline
// follows the last brace.
void TestJsonWriter::indented_layout() {
    const Json value = Json::parse(
        R"({"app":"ZorvexConnect","pages":{"page_qtd":2,"screens":{"0":{"ExternArc":12,)"
        R"("RightInferiorQuadrant":null}}},"list":[1,[2,3],{}],"empty":[],"f":0.45,"t":true})");
    const std::string expected = "{\r\n"
                                 "  \"app\": \"ZorvexConnect\",\r\n"
                                 "  \"pages\": {\r\n"
                                 "    \"page_qtd\": 2,\r\n"
                                 "    \"screens\": {\r\n"
                                 "      \"0\": {\r\n"
                                 "        \"ExternArc\": 12,\r\n"
                                 "        \"RightInferiorQuadrant\": null\r\n"
                                 "      }\r\n"
                                 "    }\r\n"
                                 "  },\r\n"
                                 "  \"list\": [\r\n"
                                 "    1,\r\n"
                                 "    [\r\n"
                                 "      2,\r\n"
                                 "      3\r\n"
                                 "    ],\r\n"
                                 "    {}\r\n"
                                 "  ],\r\n"
                                 "  \"empty\": [],\r\n"
                                 "  \"f\": 0.45,\r\n"
                                 "  \"t\": true\r\n"
                                 "}";
    QCOMPARE(write_json_indented(value, "\r\n"), expected);
    // Only the line ending differs with another newline.
    std::string lf = expected;
    // The search restarts at the beginning each time and ends because every replacement removes
    // one "\r\n".
    for (std::size_t at; (at = lf.find("\r\n")) != std::string::npos;)
        lf.replace(at, 2, "\n");
    QCOMPARE(write_json_indented(value, "\n"), lf);
}

void TestJsonWriter::indented_empty_and_scalar() {
    QCOMPARE(write_json_indented(Json::object(), "\n"), std::string("{}"));
    QCOMPARE(write_json_indented(Json::array(), "\n"), std::string("[]"));
    QCOMPARE(write_json_indented(Json(1.0), "\n"), std::string("1.0"));
    QCOMPARE(write_json_indented(Json("é"), "\n"), std::string("\"\\u00e9\""));
}

void TestJsonWriter::integers_plain() {
    QCOMPARE(write_json_compact(Json(std::int64_t{-42})), std::string("-42"));
    // This value would come out as -1 if it were narrowed to a signed 32-bit integer.
    QCOMPARE(write_json_compact(Json(std::uint32_t{4294967295u})), std::string("4294967295"));
    QCOMPARE(write_json_compact(Json(0)), std::string("0"));
    // The smallest int64 has no positive counterpart in its type, so a writer that negates first
    // and then prints digits would overflow here.
    QCOMPARE(write_json_compact(Json(std::numeric_limits<std::int64_t>::min())),
             std::string("-9223372036854775808"));
}

// The keys are deliberately out of alphabetical order: a sorting map would write Alpha, Type,
// Zeta.
void TestJsonWriter::insertion_order_kept() {
    Json value = Json::object();
    value["Type"] = "Save";
    value["Zeta"] = 1;
    value["Alpha"] = 2;
    QCOMPARE(write_json_compact(value), std::string(R"({"Type": "Save", "Zeta": 1, "Alpha": 2})"));
}

void TestJsonWriter::deep_nesting_does_not_overflow() {
    // nlohmann parses and destroys deep trees without recursion; the writer
    // must not recurse either.
    constexpr int depth = 200000;
    const std::string text = std::string(depth, '[') + std::string(depth, ']');
    const Json value = Json::parse(text);
    // A lone element takes no separator, so the compact text equals the input, and comparing
    // strings avoids walking two deep trees.
    QCOMPARE(write_json_compact(value), text);
    // Indentation grows with the square of the depth: a shallower tree here.
    constexpr int shallow = 1000;
    const Json nested = Json::parse(std::string(shallow, '[') + std::string(shallow, ']'));
    const std::string indented = write_json_indented(nested, "\n");
    QCOMPARE(indented.substr(indented.size() - 2), std::string("\n]"));
    QCOMPARE(Json::parse(indented), nested);
}

// Rounding works on the exact binary value. 0.125 and 0.375 are true ties and go to the even
// digit, 0.12 and 0.38; 2.675 is stored slightly below its decimal form and so gives 2.67.
void TestJsonWriter::two_decimals_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("2") << 2.0 << "2.00";
    QTest::newRow("0.125 tie to even") << 0.125 << "0.12";
    QTest::newRow("0.375 tie to even") << 0.375 << "0.38";
    QTest::newRow("2.675 below the tie") << 2.675 << "2.67";
    QTest::newRow("1.005 below the tie") << 1.005 << "1.00";
    QTest::newRow("1.5") << 1.5 << "1.50";
    QTest::newRow("0.8") << 0.8 << "0.80";
    QTest::newRow("negative") << -1.255 << "-1.25";
    // The sign survives rounding to zero.
    QTest::newRow("negative small") << -0.001 << "-0.00";
    QTest::newRow("zero") << 0.0 << "0.00";
    QTest::newRow("large no exponent") << 1e20 << "100000000000000000000.00";
    QTest::newRow("tiny") << 1e-20 << "0.00";
    QTest::newRow("6500") << 6500.0 << "6500.00";
}

void TestJsonWriter::two_decimals() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(format_two_decimals(value)), text);
}

void TestJsonWriter::two_decimals_ignores_locale() {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied because a later setlocale call may overwrite the string the pointer refers to.
    const std::string saved = previous ? previous : "C";
    // A comma-decimal locale, where one is installed; C otherwise.
    const bool switched =
        std::setlocale(LC_ALL, "pt_BR.UTF-8") || std::setlocale(LC_ALL, "de_DE.UTF-8");
    // Formatting that followed the locale would give "1234,50" here, and a comma inside a JSON
    // number breaks the document.
    QCOMPARE(format_two_decimals(1234.5), std::string("1234.50"));
    QCOMPARE(format_json_double(1234.5), std::string("1234.5"));
    std::setlocale(LC_ALL, saved.c_str());
    if (!switched)
        qInfo("no comma-decimal locale installed; checked under C only");
}

// No application object is created, as nothing here needs an event loop or a window.
QTEST_APPLESS_MAIN(TestJsonWriter)
#include "test_json_writer.moc"
