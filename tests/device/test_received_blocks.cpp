// The blocks of a received "Read" message as values, without a window: what
// each parser makes of a block, and the failure it names for a block of the
// wrong kind. The order of the blocks and what the form shows of them are the
// read handler's (app tests).
#include "device/zorvex_blocks.h"

#include <QtTest>

#include <functional>

using Json = nlohmann::ordered_json;

namespace {

// Takes block text written in a test; malformed text throws the parser's own exception, not a
// BlockError.
Json parsed(const char* text) {
    return Json::parse(text);
}

// The failure text of a parser on `block`, or empty when it accepts it.
QString failure_of(const std::function<void(const Json&)>& parser, const Json& block) {
    // Only BlockError is turned into text. Another exception type leaves this function and fails
    // the test, so a parser cannot pass by letting a JSON library error through.
    try {
        parser(block);
    } catch (const BlockError& e) {
        return QString::fromUtf8(e.what());
    }
    // A row that expects a failure text fails on this empty string when the parser accepts the
    // block.
    return QString();
}

QString flag(bool on) {
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

// One parser's result as a single comparable text.
QString described(const QString& block_name, const Json& block) {
    // The block name from the data row selects the parser. A name that matches none ends in the
    // text "no parser", so a misspelled row fails its comparison instead of passing unnoticed.
    if (block_name == QLatin1String("TurboParameters")) {
        // The alert is optional, and "(none)" keeps a missing value apart from an empty text in
        // the comparison.
        const TurboBlock b = parse_turbo(block);
        return QStringLiteral("alert=%1 zero=%2")
            .arg(b.alert ? *b.alert : QStringLiteral("(none)"))
            .arg(flag(b.zero_power_on));
    }
    if (block_name == QLatin1String("ShiftParameters")) {
        const ShiftBlock b = parse_shift(block);
        return QStringLiteral("threshold=%1 blink=%2").arg(b.threshold, flag(b.blink));
    }
    if (block_name == QLatin1String("OxygenParameters")) {
        const OxygenBlock b = parse_oxygen(block);
        return QStringLiteral("lean=%1 rich=%2").arg(b.lean, b.rich);
    }
    if (block_name == QLatin1String("FlexSensorType"))
        return QStringLiteral("present=%1").arg(flag(parse_flex(block).present));
    if (block_name == QLatin1String("BoostSensorType"))
        return QStringLiteral("type=%1").arg(parse_boost(block).type);
    if (block_name == QLatin1String("DeviceParameters")) {
        const DeviceBlock b = parse_device(block);
        return QStringLiteral("version=%1 serial=%2").arg(b.soft_version, b.chip_serial);
    }
    if (block_name == QLatin1String("ScreenParameters")) {
        const ScreenBlock b = parse_screen(block);
        QStringList pages;
        // dump() without arguments gives compact JSON without blanks, which is why the expected
        // page texts read {"ExternArc":12}. The bar separates the pages, and an empty list leaves
        // nothing after "pages=".
        for (const PageRecord& page : b.pages)
            pages << QString::fromStdString(page.dump());
        return QStringLiteral("qtd=%1 pages=%2").arg(b.page_qtd).arg(pages.join(u'|'));
    }
    if (block_name == QLatin1String("PIDsAvailables")) {
        const PidsBlock b = parse_pids(block);
        QStringList masks;
        for (std::uint32_t mask : b.masks)
            masks << pid_mask_hex(mask);
        return masks.join(u' ');
    }
    return QStringLiteral("no parser");
}

} // namespace

class TestReceivedBlocks : public QObject {
    Q_OBJECT

private slots:
    void parser_reads_block_data();
    void parser_reads_block();
    void parser_refuses_wrong_kind_data();
    void parser_refuses_wrong_kind();
    void supported_pids_from_masks();
    void received_line_kinds_data();
    void received_line_kinds();
};

// Each row gives a block name, the block as JSON text and the text that described() must return
// for it. The rows also cover missing members, which the parsers accept and replace with a
// default.
void TestReceivedBlocks::parser_reads_block_data() {
    QTest::addColumn<QString>("block_name");
    QTest::addColumn<QString>("block");
    QTest::addColumn<QString>("expected");
    const auto row = [](const char* name, const char* block_name, const char* block,
                        const QString& expected) {
        QTest::newRow(name) << QString::fromLatin1(block_name) << QString::fromUtf8(block)
                            << expected;
    };
    row("turbo, two decimals", "TurboParameters", R"({"Alert": 1.5, "ZeroPowerOn": 1})",
        QStringLiteral("alert=1.50 zero=true"));
    // The double nearest to 2.675 lies slightly below it, so two decimals give 2.67 and not 2.68.
    // The missing "ZeroPowerOn" counts as false.
    row("turbo, exact-value rounding", "TurboParameters", R"({"Alert": 2.675})",
        QStringLiteral("alert=2.67 zero=false"));
    // Flags accept any JSON kind here: the non-empty text "x" counts as true, just as the
    // non-empty list [1] does for "BlinkMode" below.
    row("turbo, null alert keeps the field", "TurboParameters",
        R"({"Alert": null, "ZeroPowerOn": "x"})", QStringLiteral("alert=(none) zero=true"));
    row("shift, integer", "ShiftParameters", R"({"ShiftLightThrs": 6500, "BlinkMode": 0})",
        QStringLiteral("threshold=6500 blink=false"));
    row("shift, text unchanged", "ShiftParameters",
        R"({"ShiftLightThrs": "7 000", "BlinkMode": [1]})",
        QStringLiteral("threshold=7 000 blink=true"));
    // The threshold is not rounded to two decimals as the alert is: 6.5 stays "6.5", not "6.50".
    row("shift, float in its JSON form", "ShiftParameters", R"({"ShiftLightThrs": 6.5})",
        QStringLiteral("threshold=6.5 blink=false"));
    row("shift, missing is empty", "ShiftParameters", "{}",
        QStringLiteral("threshold= blink=false"));
    // 0.125 is exact in binary and lies midway between 0.12 and 0.13; the expected result is the
    // even neighbour, 0.12.
    row("oxygen", "OxygenParameters", R"({"HallmeterLeanValue": 0.2, "HallmeterRichValue": 0.125})",
        QStringLiteral("lean=0.20 rich=0.12"));
    // The null lean value and the absent rich value give the same empty text.
    row("oxygen, null is empty", "OxygenParameters", R"({"HallmeterLeanValue": null})",
        QStringLiteral("lean= rich="));
    row("flex", "FlexSensorType", R"({"FlexType": 1})", QStringLiteral("present=true"));
    row("flex, empty text is off", "FlexSensorType", R"({"FlexType": ""})",
        QStringLiteral("present=false"));
    // A float with a whole value is accepted for the boost type, and numbers above 3 fall back to
    // 0 without an error.
    row("boost 2.0 is 2", "BoostSensorType", R"({"BoostType": 2.0})", QStringLiteral("type=2"));
    row("boost beyond 3 is none", "BoostSensorType", R"({"BoostType": 4})",
        QStringLiteral("type=0"));
    row("boost missing is none", "BoostSensorType", "{}", QStringLiteral("type=0"));
    row("device", "DeviceParameters", R"({"SoftVersion": "1.9.0", "ChipSerial": "ABC"})",
        QStringLiteral("version=1.9.0 serial=ABC"));
    row("device, null is empty", "DeviceParameters", R"({"SoftVersion": null})",
        QStringLiteral("version= serial="));
    // The entry that says "Page" 5 comes first in the list and so becomes page 0; its "Page"
    // member is not consulted. The second entry has no "PIDs" and yields an empty record.
    row("screen, position names the page", "ScreenParameters",
        R"({"PageQtd": 2, "ScreensPIDs": [{"Page": 5, "PIDs": {"ExternArc": 12}}, {"Page": 0}]})",
        QStringLiteral(R"(qtd=2 pages={"ExternArc":12}|{})"));
    row("screen, count alone", "ScreenParameters", R"({"PageQtd": 3})",
        QStringLiteral("qtd=3 pages="));
    // 3189745683 is 0xBE1FA813. The value -1 has all its low 32 bits set, 4294967296 is 2 to the
    // power 32 and keeps none of them, and both the null and the absent fifth mask give zero.
    row("masks, low 32 bits of any integer", "PIDsAvailables",
        R"({"PIDs_01_20": 3189745683, "PIDs_21_40": -1, "PIDs_41_60": 4294967296, "PIDs_61_80": null})",
        QStringLiteral("0xBE1FA813 0xFFFFFFFF 0x00000000 0x00000000 0x00000000"));
}

void TestReceivedBlocks::parser_reads_block() {
    QFETCH(QString, block_name);
    QFETCH(QString, block);
    QFETCH(QString, expected);
    QCOMPARE(described(block_name, Json::parse(block.toStdString())), expected);
}

void TestReceivedBlocks::parser_refuses_wrong_kind_data() {
    QTest::addColumn<int>("parser");
    QTest::addColumn<QString>("block");
    QTest::addColumn<QString>("error");
    // These values index the parsers array in parser_refuses_wrong_kind, so both lists must keep
    // the same order.
    enum { Turbo, Shift, Oxygen, Screen, Flex, Boost, Device, Pids };
    const auto row = [](const char* name, int parser, const char* block, const char* error) {
        QTest::newRow(name) << parser << QString::fromUtf8(block) << QString::fromUtf8(error);
    };
    row("turbo not an object", Turbo, "[]", R"(o bloco "TurboParameters" não é um objeto)");
    // Texts are not converted, even when they spell a number, and the next row shows that true
    // does not pass for 1 either.
    row("alert a text", Turbo, R"({"Alert": "1.5"})",
        R"("Alert" de "TurboParameters" não é um número)");
    row("alert true", Turbo, R"({"Alert": true})",
        R"("Alert" de "TurboParameters" não é um número)");
    row("shift not an object", Shift, "7", R"(o bloco "ShiftParameters" não é um objeto)");
    row("lean a text", Oxygen, R"({"HallmeterLeanValue": "0.2"})",
        R"("HallmeterLeanValue" de "OxygenParameters" não é um número)");
    row("page count a text", Screen, R"({"PageQtd": "2"})",
        R"("PageQtd" de "ScreenParameters" não é um número inteiro)");
    // 2147483648 is one more than a 32-bit int can hold. It is refused with the same message as a
    // value that is not an integer, not wrapped to a negative count.
    row("page count beyond int", Screen, R"({"PageQtd": 2147483648})",
        R"("PageQtd" de "ScreenParameters" não é um número inteiro)");
    row("page list an object", Screen, R"({"ScreensPIDs": {}})",
        R"("ScreensPIDs" de "ScreenParameters" não é uma lista)");
    // Entries are numbered from 0 in the message. The empty object at position 0 is accepted, so
    // the error names entry 1.
    row("page entry a number", Screen, R"({"ScreensPIDs": [{}, 3]})",
        R"(a entrada 1 de "ScreensPIDs" não é um objeto)");
    row("page record a list", Screen, R"({"ScreensPIDs": [{"PIDs": []}]})",
        R"("PIDs" da entrada 0 de "ScreensPIDs" não é um objeto)");
    // A null is refused as a whole block, although several parsers accept it as the value of a
    // member.
    row("flex not an object", Flex, "null", R"(o bloco "FlexSensorType" não é um objeto)");
    row("boost a text", Boost, R"({"BoostType": "2"})",
        R"("BoostType" de "BoostSensorType" não é um número)");
    row("version a number", Device, R"({"SoftVersion": 1})",
        R"("SoftVersion" de "DeviceParameters" não é um texto)");
    row("mask a float", Pids, R"({"PIDs_21_40": 1.5})",
        R"("PIDs_21_40" de "PIDsAvailables" não é um número inteiro)");
}

void TestReceivedBlocks::parser_refuses_wrong_kind() {
    QFETCH(int, parser);
    QFETCH(QString, block);
    QFETCH(QString, error);
    const std::function<void(const Json&)> parsers[] = {
        [](const Json& b) { parse_turbo(b); },  [](const Json& b) { parse_shift(b); },
        [](const Json& b) { parse_oxygen(b); }, [](const Json& b) { parse_screen(b); },
        [](const Json& b) { parse_flex(b); },   [](const Json& b) { parse_boost(b); },
        [](const Json& b) { parse_device(b); }, [](const Json& b) { parse_pids(b); }};
    // The whole message is compared, so both the wording and the member and block it names are
    // fixed.
    QCOMPARE(failure_of(parsers[parser], Json::parse(block.toStdString())), error);
}

void TestReceivedBlocks::supported_pids_from_masks() {
    // Bit 31 of each mask is its first PID.
    const PidsBlock block = parse_pids(parsed(R"({"PIDs_01_20": 2147483648, "PIDs_81_A0": 1})"));
    // 2147483648 has only bit 31 set and gives the first PID, 0x01. The value 1 has only bit 0 set
    // and gives the last PID of its range, 0x81 + 31 = 0xA0.
    QCOMPARE(supported_pids(block), (std::set<int>{0x01, 0x81 + 31}));
    QCOMPARE(supported_pids(parse_pids(parsed("{}"))), std::set<int>{});
}

void TestReceivedBlocks::received_line_kinds_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("console_start");
    QTest::newRow("a Read message")
        << R"({"Type": "Read", "TurboParameters": {}})" << int(ReceivedLine::Read) << QString();
    // Valid JSON that is not a Read message is dropped silently; this includes a "Type" that is
    // not a text and a line that is not an object. Only a line that fails to parse gives console
    // output.
    QTest::newRow("another type") << R"({"Type": "Save"})" << int(ReceivedLine::Ignored)
                                  << QString();
    QTest::newRow("type not a text") << R"({"Type": 1})" << int(ReceivedLine::Ignored) << QString();
    QTest::newRow("a list") << "[1, 2]" << int(ReceivedLine::Ignored) << QString();
    QTest::newRow("not JSON") << "Read" << int(ReceivedLine::Refused)
                              << QStringLiteral("JSON parse error: ");
    // The brackets balance, so this is valid JSON and is refused for its depth alone, under the
    // same console prefix as a syntax error.
    QTest::newRow("nested too deep")
        << QString(100, u'[') + QString(100, u']') << int(ReceivedLine::Refused)
        << QStringLiteral("JSON parse error: ");
}

void TestReceivedBlocks::received_line_kinds() {
    QFETCH(QString, line);
    QFETCH(int, kind);
    QFETCH(QString, console_start);
    const ReceivedLine received = parse_received_line(line);
    QCOMPARE(int(received.kind), kind);
    // An empty expected start means that the console must stay silent, not that its text goes
    // unchecked.
    if (console_start.isEmpty())
        QVERIFY(received.console_line.isEmpty());
    else
        QVERIFY2(received.console_line.startsWith(console_start),
                 qPrintable(received.console_line));
    // The parsed message is checked only for a Read line, the one kind whose content is expected
    // to be used here.
    if (kind == ReceivedLine::Read)
        QVERIFY(received.message.contains("TurboParameters"));
}

QTEST_APPLESS_MAIN(TestReceivedBlocks)
#include "test_received_blocks.moc"
