// Received "Read" messages into the window: the fixed block order, the
// appliers, the PID step, bad input, the boost options and the form reset.
#include "app/zorvex_connect.h"
#include "app/zorvex_read_handler.h"
#include "app/zorvex_ui_apply.h"
#include "app/zorvex_ui_reset.h"
#include "device/zorvex_params.h"
#include "pids/zorvex_pids.h"
#include "simulator/fake_ports.h"
#include "support/console_capture.h"
#include "support/dialog_answerer.h"
#include "support/form_view.h"
#include "support/window_fixtures.h"

#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <functional>

using Json = nlohmann::ordered_json;

namespace {

// A quiet window, so that nothing but the handler writes to the console.
struct Window : QuietWindow {
    // Passes the line to the handler with the window's own form, document and session, so a test
    // can look at all three afterwards.
    void handle(const QString& line) {
        handle_read_response({w.form(), w.document(), w.session()}, line);
    }
    // Serialises the message and goes through the text version, so messages built in code are
    // parsed like received ones.
    void handle(const Json& message) { handle(QString::fromStdString(message.dump())); }
};

// Holds all eight blocks with values that change the form: Alert 2 shows as "2.00", BoostType 2
// selects the 5 bar option, and the mask 2147483648 has only bit 31 set. The order test and the
// wrong-kind test both rely on a fresh window showing none of these values.
const char* const FULL_MESSAGE =
    R"({"Type": "Read", "TurboParameters": {"Alert": 2, "ZeroPowerOn": 1},)"
    R"( "ShiftParameters": {"ShiftLightThrs": 6500, "BlinkMode": 1},)"
    R"( "OxygenParameters": {"HallmeterLeanValue": 0.2, "HallmeterRichValue": 1},)"
    R"( "ScreenParameters": {"PageQtd": 2, "ScreensPIDs": [{"Page": 0, "PIDs": {}}]},)"
    R"( "FlexSensorType": {"FlexType": 1}, "BoostSensorType": {"BoostType": 2},)"
    R"( "DeviceParameters": {"SoftVersion": "2.3.1", "ChipSerial": "ZX-1"},)"
    R"( "PIDsAvailables": {"PIDs_01_20": 2147483648}})";

// Builds the expected PID set as the union of the decoded ranges, plus ethanol if the flex sensor
// is on. It calls decode_pid_mask itself, so tests using it check how the handler combines masks
// and not how a single mask is decoded.
std::set<int> decoded(std::initializer_list<std::pair<std::uint32_t, int>> masks, bool flex) {
    std::set<int> pids;
    for (const auto& [mask, base] : masks) {
        const std::set<int> part = decode_pid_mask(mask, base);
        pids.insert(part.begin(), part.end());
    }
    if (flex)
        pids.insert(PID_ETHANOL);
    return pids;
}

// Flattens the stored masks to "key=text" in their stored order, with "-" where there is no text,
// so that one comparison covers keys, values and order.
QStringList masks_text(const MainWindow& w) {
    QStringList texts;
    for (const auto& [key, text] : w.session().pid_masks_hex)
        texts.append(key + QLatin1Char('=') + text.value_or(QStringLiteral("-")));
    return texts;
}

} // namespace

// Feeds one or more messages to a new window in each test and then checks the widgets, the
// document, the session and the console. The console tells the outcomes apart: text that does not
// parse gives one "JSON parse error" line, a block of the wrong kind gives one "Erro na mensagem
// recebida" line, and a message that is not a "Read" gives none. Fields are often preset to a
// marker such as "keep" or "old", so that an untouched field can be told from a rewritten one.
class TestReadHandler : public QObject {
    Q_OBJECT

private slots:
    void blocks_in_fixed_order();
    void confirmation_before_pid_step();
    void wrong_kind_stops_at_block_data();
    void wrong_kind_stops_at_block();
    void not_json_data();
    void not_json();
    void ignored_silently_data();
    void ignored_silently();
    void hostile_lines_data();
    void hostile_lines();
    void read_without_blocks_changes_nothing();
    void turbo_alert();
    void oxygen_values();
    void shift_text_data();
    void shift_text();
    void flag_truth_data();
    void flag_truth();
    void device_captions();
    void boost_x300_then_save();
    void boost_zero_keeps_selection();
    void boost_other_type();
    void boost_box_signals_blocked();
    void pid_step_empty_block();
    void pid_step_masks_data();
    void pid_step_masks();
    void pid_step_flex_adds_ethanol();
    void boost_options_disabled_keep_selection();
    void closing_the_link_clears_form_only();
};

// Records the order in which widgets change while a full message with its members reversed is
// handled.
void TestReadHandler::blocks_in_fixed_order() {
    Window win;
    QStringList order;
    // Makes a slot that appends its tag. The tag is kept as a pointer, which is fine for string
    // literals, and order outlives the window's signals in use here.
    const auto record = [&](const char* tag) { return [&order, tag] { order.append(tag); }; };
    // textChanged and toggled fire only on a real change, so a block shows up in the list only if
    // its value differs from what the fresh form holds.
    QObject::connect(win.ui.lineEdit_TurboPressAlert, &QLineEdit::textChanged, record("turbo"));
    QObject::connect(win.ui.lineEdit_RpmShiftlight, &QLineEdit::textChanged, record("shift"));
    QObject::connect(win.ui.lineEdit_HallmeterLeanValue, &QLineEdit::textChanged, record("oxygen"));
    QObject::connect(win.ui.lineEdit_PagesNumber, &QLineEdit::textChanged, record("screen"));
    QObject::connect(win.ui.checkBox_FlexSensorPresent, &QCheckBox::toggled, record("flex"));
    const QString caption = win.ui.label_FirmwareVersion->text();
    // The boost check box cannot serve here, because the handler blocks its signals. The 5 bar
    // option changes instead, as BoostType is 2.
    QObject::connect(win.ui.radioButton_Boost5barOption, &QRadioButton::toggled, [&] {
        order.append(QStringLiteral("boost"));
        // The device block comes later.
        QCOMPARE(win.ui.label_FirmwareVersion->text(), caption);
    });
    // A second slot on the flex box looks at the state in the middle of the message: no PIDs yet
    // and no boost option yet.
    QObject::connect(win.ui.checkBox_FlexSensorPresent, &QCheckBox::toggled, [&] {
        QVERIFY(!win.w.session().available_pids.has_value()); // the PID step comes last
        QVERIFY(!win.ui.radioButton_Boost5barOption->isChecked());
    });

    // Members in reverse order: the handler's order is its own.
    const Json full = Json::parse(FULL_MESSAGE);
    // ordered_json keeps insertion order, so filling it backwards really puts PIDsAvailables first
    // and Type last in the text that is sent.
    Json reversed = Json::object();
    std::vector<std::pair<std::string, Json>> members;
    for (const auto& [key, value] : full.items())
        members.emplace_back(key, value);
    for (auto it = members.rbegin(); it != members.rend(); ++it)
        reversed[it->first] = it->second;
    QVERIFY(reversed.begin().key() == "PIDsAvailables");

    ConsoleCapture console;
    win.handle(reversed);
    // Seven blocks come before the PID step but only six appear here. The device block writes
    // labels, which have no change signal, so its place is checked by the caption comparison in
    // the boost slot.
    QCOMPARE(order, QStringList({"turbo", "shift", "oxygen", "screen", "flex", "boost"}));
    QCOMPARE(win.ui.label_FirmwareVersion->text(), QStringLiteral("Software do aparelho: 2.3.1"));
    QCOMPARE(win.ui.label_SerialNumber->text(), QStringLiteral("Número de série: ZX-1"));
    QVERIFY(win.w.session().available_pids.has_value());
    QVERIFY(console.lines().isEmpty());
}

// Looks at the window while the success box is open: the firmware caption must already be there
// and the PIDs must not. The message lists its members the other way round, so the order has to
// come from the handler.
void TestReadHandler::confirmation_before_pid_step() {
    Window win;
    // A PID reset waits for the confirmation below.
    win.w.session().serial = std::make_shared<RecordingPort>();
    // Leaves memory_was_reset set, which the PID step at the end of the message has to clear.
    win.w.reset_pids();
    QVERIFY(win.w.session().memory_was_reset);
    // Starts as true so that the check below fails if the box never opened and the inspector never
    // ran.
    bool pids_at_box = true;
    QString version_at_box;
    DialogAnswerer watcher;
    watcher.set_inspector([&](QMessageBox* box) {
        QCOMPARE(box->windowTitle(), QStringLiteral("Sucesso"));
        QCOMPARE(box->text(), QStringLiteral("Parâmetros salvos com sucesso!"));
        pids_at_box = win.w.session().available_pids.has_value();
        version_at_box = win.ui.label_FirmwareVersion->text();
    });
    // The confirmation member is null here, so its presence alone must bring up the box.
    win.handle(QStringLiteral(R"({"PIDsAvailables": {}, "SaveConfirmationMessage": null,)"
                              R"( "DeviceParameters": {"SoftVersion": "9"}, "Type": "Read"})"));
    QCOMPARE(watcher.count(), 1);
    QVERIFY(!pids_at_box);
    QCOMPARE(version_at_box, QStringLiteral("Software do aparelho: 9"));
    QVERIFY(win.w.session().available_pids.has_value());
    QVERIFY(!win.w.session().memory_was_reset);
}

// A row spoils one block of the full message. applied is the index of that block, which is also
// the number of blocks that must have taken effect before the handler stops.
void TestReadHandler::wrong_kind_stops_at_block_data() {
    QTest::addColumn<QString>("block");
    QTest::addColumn<QString>("member"); // empty: replace the whole block
    QTest::addColumn<QString>("value");  // JSON text
    QTest::addColumn<int>("applied");    // blocks applied before the failing one
    // Blocks: 0 turbo, 1 shift, 2 oxygen, 3 screen, 4 flex, 5 boost, 6 device, 7 PIDs.
    QTest::newRow("turbo block a number") << "TurboParameters"
                                          << ""
                                          << "5" << 0;
    QTest::newRow("Alert a text") << "TurboParameters"
                                  << "Alert"
                                  << "\"1.5\"" << 0;
    QTest::newRow("Alert a boolean") << "TurboParameters"
                                     << "Alert"
                                     << "true" << 0;
    QTest::newRow("shift block an array") << "ShiftParameters"
                                          << ""
                                          << "[]" << 1;
    QTest::newRow("rich value a text") << "OxygenParameters"
                                       << "HallmeterRichValue"
                                       << "\"x\"" << 2;
    QTest::newRow("lean value an object") << "OxygenParameters"
                                          << "HallmeterLeanValue"
                                          << "{}" << 2;
    QTest::newRow("PageQtd a text") << "ScreenParameters"
                                    << "PageQtd"
                                    << "\"2\"" << 3;
    // 2.0 is a whole value but a floating-point number in JSON, and PageQtd must be refused unless
    // it is written as an integer.
    QTest::newRow("PageQtd fractional") << "ScreenParameters"
                                        << "PageQtd"
                                        << "2.0" << 3;
    QTest::newRow("PageQtd null") << "ScreenParameters"
                                  << "PageQtd"
                                  << "null" << 3;
    // 3000000000 is a valid JSON integer but above 2147483647, the largest 32-bit int, so it must
    // be refused and not wrapped.
    QTest::newRow("PageQtd beyond int") << "ScreenParameters"
                                        << "PageQtd"
                                        << "3000000000" << 3;
    QTest::newRow("ScreensPIDs an object") << "ScreenParameters"
                                           << "ScreensPIDs"
                                           << "{}" << 3;
    QTest::newRow("ScreensPIDs entry a number") << "ScreenParameters"
                                                << "ScreensPIDs"
                                                << "[5]" << 3;
    // The wrong kind sits two levels down, inside a page entry. Still the whole screen block must
    // stay unapplied, although PageQtd itself is valid.
    QTest::newRow("PIDs a number") << "ScreenParameters"
                                   << "ScreensPIDs"
                                   << R"([{"PIDs": 3}])" << 3;
    QTest::newRow("flex block a text") << "FlexSensorType"
                                       << ""
                                       << "\"on\"" << 4;
    QTest::newRow("BoostType a text") << "BoostSensorType"
                                      << "BoostType"
                                      << "\"2\"" << 5;
    QTest::newRow("SoftVersion a number") << "DeviceParameters"
                                          << "SoftVersion"
                                          << "2" << 6;
    QTest::newRow("ChipSerial an array") << "DeviceParameters"
                                         << "ChipSerial"
                                         << "[]" << 6;
    QTest::newRow("mask a text") << "PIDsAvailables"
                                 << "PIDs_21_40"
                                 << "\"1\"" << 7;
    // Only the third mask is wrong, yet the valid first one must not be stored either.
    QTest::newRow("mask fractional") << "PIDsAvailables"
                                     << "PIDs_41_60"
                                     << "1.5" << 7;
    QTest::newRow("masks an array") << "PIDsAvailables"
                                    << ""
                                    << "[1]" << 7;
}

// Spoils the full message, handles it, and checks that the blocks before the bad one were applied
// while the bad one and those after it were not.
void TestReadHandler::wrong_kind_stops_at_block() {
    QFETCH(QString, block);
    QFETCH(QString, member);
    QFETCH(QString, value);
    QFETCH(int, applied);
    Window win;
    // The flag and the mask text below are planted so that a PID step running by mistake would
    // show: it would clear the one and overwrite the other.
    win.w.session().memory_was_reset = true;
    win.w.session().pid_masks_hex.front().second = QStringLiteral("0x12345678");
    Json message = Json::parse(FULL_MESSAGE);
    const Json replacement = Json::parse(value.toStdString());
    // With no member named, the block itself is replaced. Otherwise only one member changes and
    // the rest of the block stays valid.
    if (member.isEmpty())
        message[block.toStdString()] = replacement;
    else
        message[block.toStdString()][member.toStdString()] = replacement;
    const QStringList masks_before = masks_text(win.w);

    ConsoleCapture console;
    win.handle(message);

    // One entry per block, in the handler's order. Oxygen and device are joined with "or", so a
    // single written field already counts as applied. With a bad rich value, for example, the
    // valid lean value 0.2 must not appear as "0.20": a block has to be read in full before it
    // touches the form.
    const bool done[] = {
        win.ui.lineEdit_TurboPressAlert->text() == QStringLiteral("2.00"),
        win.ui.lineEdit_RpmShiftlight->text() == QStringLiteral("6500"),
        win.ui.lineEdit_HallmeterLeanValue->text() == QStringLiteral("0.20") ||
            win.ui.lineEdit_HallmeterRichValue->text() == QStringLiteral("1.00"),
        win.w.document().page_qtd == 2 &&
            win.ui.lineEdit_PagesNumber->text() == QStringLiteral("2"),
        win.ui.checkBox_FlexSensorPresent->isChecked(),
        win.ui.radioButton_Boost5barOption->isChecked(),
        win.ui.label_FirmwareVersion->text() == QStringLiteral("Software do aparelho: 2.3.1") ||
            win.ui.label_SerialNumber->text() == QStringLiteral("Número de série: ZX-1"),
        win.w.session().available_pids.has_value(),
    };
    // For a row with applied = 3, entries 0 to 2 must be true and entries 3 to 7 false.
    for (int i = 0; i < 8; ++i)
        QVERIFY2(done[i] == (i < applied), qPrintable(QStringLiteral("block %1").arg(i)));
    if (applied <= 7) {
        QCOMPARE(masks_text(win.w), masks_before);
        QVERIFY(win.w.session().memory_was_reset);
    }
    // Exactly one line is expected: handling stops at the first bad block and does not go on to
    // report others.
    QCOMPARE(console.lines().size(), 1);
    QVERIFY2(console.lines().front().startsWith(QStringLiteral("Erro na mensagem recebida: ")),
             qPrintable(console.lines().front()));
}

// Lines that must be refused as a whole. Besides broken syntax there are two well-formed texts
// here, refused for their shape: 100 nested arrays and an object with over 60000 members.
void TestReadHandler::not_json_data() {
    QTest::addColumn<QString>("line");
    QTest::newRow("word") << "hello";
    QTest::newRow("cut object") << R"({"Type": "Read")";
    QTest::newRow("trailing comma") << R"({"Type": "Read",})";
    QTest::newRow("two values") << R"({"Type": "Read"} {})";
    // The length is given because fromUtf8 would otherwise stop at the NUL. The object has 16
    // characters and the NUL after it is the 17th.
    QTest::newRow("NUL outside a string") << QString::fromUtf8("{\"Type\": \"Read\"}\0", 17);
    QTest::newRow("NUL inside a string") << QString::fromUtf8("{\"Type\": \"Re\0ad\"}", 17);
    // Half of a surrogate pair in front of an otherwise valid message. It is no legal text on its
    // own, so the line must fail to parse.
    QTest::newRow("lone surrogate")
        << QString(QChar(0xD800)) + QStringLiteral(R"({"Type": "Read"})");
    // 200000 open brackets would exhaust the stack of a parser that recurses without a limit.
    QTest::newRow("deep nesting") << QString(200000, QLatin1Char('['));
    // Valid JSON, but refused for its depth. The 60 nested arrays among the hostile lines are
    // accepted, so the limit lies between the two.
    QTest::newRow("deep but closed")
        << QString(100, QLatin1Char('[')) + QString(100, QLatin1Char(']'));
    QTest::newRow("1 MB of garbage") << QString(1 << 20, QLatin1Char('x'));
    QTest::newRow("1 MB unterminated string")
        << QStringLiteral("{\"Type\": \"") + QString(1 << 20, QLatin1Char('a'));
    // Adds m0 to m59999 beside Type. The syntax is correct, so only the number of members can be
    // the reason for the refusal.
    QString wide = QStringLiteral("{\"Type\": \"Read\"");
    for (int i = 0; i < 60000; ++i)
        wide += QStringLiteral(", \"m%1\": 0").arg(i);
    QTest::newRow("60000 members in one object") << wide + QStringLiteral("}");
}

// Checks that a refused line gives one short report and changes neither the form nor the PIDs.
void TestReadHandler::not_json() {
    QFETCH(QString, line);
    Window win;
    win.ui.lineEdit_TurboPressAlert->setText(QStringLiteral("keep"));
    ConsoleCapture console;
    win.handle(line);
    QCOMPARE(console.lines().size(), 1);
    QVERIFY(console.lines().front().startsWith(QStringLiteral("JSON parse error: ")));
    // Some of the lines are a megabyte long, so the report must not quote its input in full.
    QVERIFY2(console.lines().front().size() < 500, "the description is kept short");
    QCOMPARE(win.ui.lineEdit_TurboPressAlert->text(), QStringLiteral("keep"));
    QVERIFY(!win.w.session().available_pids.has_value());
}

// Valid JSON that is not an object whose Type is exactly the text "Read". Several rows carry
// blocks that would have a visible effect if the type check let them through.
void TestReadHandler::ignored_silently_data() {
    QTest::addColumn<QString>("line");
    QTest::newRow("array") << R"([{"Type": "Read"}])";
    QTest::newRow("number") << "5";
    QTest::newRow("text") << "\"Read\"";
    QTest::newRow("null") << "null";
    // The type is compared with its case.
    QTest::newRow("lower case type") << R"({"Type": "read", "PIDsAvailables": {}})";
    QTest::newRow("no type") << R"({"PIDsAvailables": {}, "TurboParameters": {"Alert": 3}})";
    QTest::newRow("type a number") << R"({"Type": 5, "PIDsAvailables": {}})";
    QTest::newRow("type a list") << R"({"Type": ["Read"], "PIDsAvailables": {}})";
    QTest::newRow("Save echoed") << R"({"Type": "Save", "PIDsAvailables": {}})";
    // The 100000 brackets stand inside a string, so they must not count as nesting. The line
    // parses and is then ignored for its type.
    QTest::newRow("brackets inside a text") << QStringLiteral("{\"Type\": \"x\", \"k\": \"") +
                                                   QString(100000, QLatin1Char('[')) +
                                                   QStringLiteral("\"}");
}

// Unlike text that does not parse, these lines must leave no console output at all.
void TestReadHandler::ignored_silently() {
    QFETCH(QString, line);
    Window win;
    win.ui.lineEdit_TurboPressAlert->setText(QStringLiteral("keep"));
    ConsoleCapture console;
    win.handle(line);
    QVERIFY2(console.lines().isEmpty(), qPrintable(console.lines().join('\n')));
    QCOMPARE(win.ui.lineEdit_TurboPressAlert->text(), QStringLiteral("keep"));
    QVERIFY(!win.w.session().available_pids.has_value());
}

// Odd but acceptable "Read" messages: handling them must not report an error.
void TestReadHandler::hostile_lines_data() {
    QTest::addColumn<QString>("line");
    // A long text alone is no reason to refuse a line, in contrast to too many members or too much
    // nesting.
    QTest::newRow("1 MB text member")
        << QStringLiteral(R"({"Type": "Read", "DeviceParameters": {"SoftVersion": ")") +
               QString(1 << 20, QLatin1Char('v')) + QStringLiteral("\"}}");
    QTest::newRow("unknown members")
        << R"({"Type": "Read", "Extra": [1, 2, {"a": null}], "TurboParameters": {"Bogus": 1}})";
    // 60 arrays within the outer object stay below the depth limit, and the unknown member holding
    // them is passed over.
    QTest::newRow("deep unknown member") << QStringLiteral(R"({"Type": "Read", "X": )") +
                                                QString(60, QLatin1Char('[')) +
                                                QString(60, QLatin1Char(']')) + QStringLiteral("}");
    QTest::newRow("escaped NUL in text")
        << R"({"Type": "Read", "DeviceParameters": {"ChipSerial": "a\u0000b"}})";
    // JSON parsers usually accept a repeated key. The test asks only for silence and does not
    // settle which of the two values counts.
    QTest::newRow("duplicate keys")
        << R"({"Type": "Read", "FlexSensorType": {"FlexType": 0}, "FlexSensorType": {"FlexType": 1}})";
}

void TestReadHandler::hostile_lines() {
    QFETCH(QString, line);
    Window win;
    ConsoleCapture console;
    win.handle(line);
    // Cut to 300 characters, because a failure here could otherwise print a megabyte.
    QVERIFY2(console.lines().isEmpty(), qPrintable(console.lines().join('\n').left(300)));
}

// A block that is absent leaves its widgets alone. A block that is present but empty does not, as
// turbo_alert shows for its check box.
void TestReadHandler::read_without_blocks_changes_nothing() {
    Window win;
    win.ui.lineEdit_RpmShiftlight->setText(QStringLiteral("3000"));
    win.ui.checkBox_ZeroPeakTurbo->setChecked(true);
    ConsoleCapture console;
    win.handle(QStringLiteral(R"({"Type": "Read"})"));
    QCOMPARE(win.ui.lineEdit_RpmShiftlight->text(), QStringLiteral("3000"));
    QVERIFY(win.ui.checkBox_ZeroPeakTurbo->isChecked());
    QVERIFY(!win.w.session().available_pids.has_value());
    QVERIFY(console.lines().isEmpty());
}

// The two members treat absence differently: without Alert, or with null, the text stays, while a
// missing ZeroPowerOn unchecks the box. The steps share one window, so each starts from the values
// that the previous one left.
void TestReadHandler::turbo_alert() {
    Window win;
    win.ui.lineEdit_TurboPressAlert->setText(QStringLiteral("1.25"));
    win.ui.checkBox_ZeroPeakTurbo->setChecked(true);
    win.handle(QStringLiteral(R"({"Type": "Read", "TurboParameters": {}})"));
    QCOMPARE(win.ui.lineEdit_TurboPressAlert->text(), QStringLiteral("1.25"));
    QVERIFY(!win.ui.checkBox_ZeroPeakTurbo->isChecked());
    win.handle(QStringLiteral(
        R"({"Type": "Read", "TurboParameters": {"Alert": null, "ZeroPowerOn": 1}})"));
    QCOMPARE(win.ui.lineEdit_TurboPressAlert->text(), QStringLiteral("1.25"));
    QVERIFY(win.ui.checkBox_ZeroPeakTurbo->isChecked());
    win.handle(QStringLiteral(R"({"Type": "Read", "TurboParameters": {"Alert": 2}})"));
    QCOMPARE(win.ui.lineEdit_TurboPressAlert->text(), QStringLiteral("2.00"));
    // 2.675 has no exact binary form and the nearest double lies slightly below it, so two
    // decimals give 2.67 and not 2.68.
    win.handle(QStringLiteral(R"({"Type": "Read", "TurboParameters": {"Alert": 2.675}})"));
    QCOMPARE(win.ui.lineEdit_TurboPressAlert->text(), QStringLiteral("2.67"));
    // -0.125 is exact in binary and therefore a true tie, which goes to the even digit: -0.12 and
    // not -0.13.
    win.handle(QStringLiteral(R"({"Type": "Read", "TurboParameters": {"Alert": -0.125}})"));
    QCOMPARE(win.ui.lineEdit_TurboPressAlert->text(), QStringLiteral("-0.12"));
}

// In contrast to the turbo alert, a lean or rich value that is missing or null empties its field.
void TestReadHandler::oxygen_values() {
    Window win;
    win.ui.lineEdit_HallmeterLeanValue->setText(QStringLiteral("a"));
    win.ui.lineEdit_HallmeterRichValue->setText(QStringLiteral("b"));
    win.handle(QStringLiteral(
        R"({"Type": "Read", "OxygenParameters": {"HallmeterLeanValue": 0.375, "HallmeterRichValue": 1}})"));
    // 0.375 is exact in binary, so this is a tie as well. The even digit is 8, which gives 0.38.
    QCOMPARE(win.ui.lineEdit_HallmeterLeanValue->text(), QStringLiteral("0.38"));
    QCOMPARE(win.ui.lineEdit_HallmeterRichValue->text(), QStringLiteral("1.00"));
    // Covers both cases at once: the lean value is missing and the rich value is null.
    win.handle(
        QStringLiteral(R"({"Type": "Read", "OxygenParameters": {"HallmeterRichValue": null}})"));
    QCOMPARE(win.ui.lineEdit_HallmeterLeanValue->text(), QString());
    QCOMPARE(win.ui.lineEdit_HallmeterRichValue->text(), QString());
    // Filled again, because the previous message had already emptied the field and the check would
    // pass without any effect.
    win.ui.lineEdit_HallmeterLeanValue->setText(QStringLiteral("a"));
    win.handle(QStringLiteral(R"({"Type": "Read", "OxygenParameters": {}})"));
    QCOMPARE(win.ui.lineEdit_HallmeterLeanValue->text(), QString());
}

// The threshold is shown as written and not formatted to two decimals: 7.0 stays "7.0" and 6500
// stays "6500". A text loses its quotes, and null and a missing member both give an empty field.
void TestReadHandler::shift_text_data() {
    QTest::addColumn<QString>("member"); // JSON text; empty: missing
    QTest::addColumn<QString>("text");
    QTest::newRow("integer") << "6500"
                             << "6500";
    QTest::newRow("negative") << "-5"
                              << "-5";
    QTest::newRow("fractional") << "6500.5"
                                << "6500.5";
    QTest::newRow("whole float") << "7.0"
                                 << "7.0";
    QTest::newRow("text") << "\"abc\""
                          << "abc";
    QTest::newRow("boolean") << "true"
                             << "true";
    QTest::newRow("null") << "null"
                          << "";
    QTest::newRow("missing") << ""
                             << "";
}

// Builds a block with the one member, or an empty block, and expects the old text to be replaced
// in every row.
void TestReadHandler::shift_text() {
    QFETCH(QString, member);
    QFETCH(QString, text);
    Window win;
    win.ui.lineEdit_RpmShiftlight->setText(QStringLiteral("old"));
    // Checked beforehand because no row sends BlinkMode, and a missing flag must uncheck the box.
    win.ui.checkBox_BlinkShiftlight->setChecked(true);
    const QString block = member.isEmpty() ? QStringLiteral("{}")
                                           : QStringLiteral("{\"ShiftLightThrs\": %1}").arg(member);
    win.handle(QStringLiteral(R"({"Type": "Read", "ShiftParameters": %1})").arg(block));
    QCOMPARE(win.ui.lineEdit_RpmShiftlight->text(), text);
    QVERIFY(!win.ui.checkBox_BlinkShiftlight->isChecked());
}

// Zero, false, null and empty texts or containers count as off, and everything else as on. The
// content is not interpreted: the text "0" and the array [0] are on because they are not empty.
void TestReadHandler::flag_truth_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("on");
    QTest::newRow("0") << "0" << false;
    QTest::newRow("0.0") << "0.0" << false;
    QTest::newRow("false") << "false" << false;
    QTest::newRow("null") << "null" << false;
    QTest::newRow("empty text") << "\"\"" << false;
    QTest::newRow("empty array") << "[]" << false;
    QTest::newRow("empty object") << "{}" << false;
    QTest::newRow("1") << "1" << true;
    QTest::newRow("-1") << "-1" << true;
    QTest::newRow("0.5") << "0.5" << true;
    QTest::newRow("true") << "true" << true;
    QTest::newRow("text 0") << "\"0\"" << true;
    QTest::newRow("array of 0") << "[0]" << true;
    // This is 2 to the power 64 minus 1, which fits only an unsigned 64-bit number, so the test
    // for zero must cope with that kind too.
    QTest::newRow("big unsigned") << "18446744073709551615" << true;
}

void TestReadHandler::flag_truth() {
    QFETCH(QString, value);
    QFETCH(bool, on);
    Window win;
    // Starts from the opposite state, so the box has to change in every row.
    win.ui.checkBox_FlexSensorPresent->setChecked(!on);
    win.handle(
        QStringLiteral(R"({"Type": "Read", "FlexSensorType": {"FlexType": %1}})").arg(value));
    QCOMPARE(win.ui.checkBox_FlexSensorPresent->isChecked(), on);
    // Asks json_truth directly as well, so a failure shows whether the rule or the applier is at
    // fault.
    QCOMPARE(json_truth(Json::parse(value.toStdString())), on);
}

// Both captions are rewritten whenever the block is present. In the second message SoftVersion is
// null and ChipSerial missing, and both fall back to the bare prefix instead of keeping the old
// value.
void TestReadHandler::device_captions() {
    Window win;
    win.handle(QStringLiteral(
        R"({"Type": "Read", "DeviceParameters": {"SoftVersion": "2.3.1", "ChipSerial": "ZX-00042"}})"));
    QCOMPARE(win.ui.label_FirmwareVersion->text(), QStringLiteral("Software do aparelho: 2.3.1"));
    QCOMPARE(win.ui.label_SerialNumber->text(), QStringLiteral("Número de série: ZX-00042"));
    win.handle(QStringLiteral(R"({"Type": "Read", "DeviceParameters": {"SoftVersion": null}})"));
    QCOMPARE(win.ui.label_FirmwareVersion->text(), QStringLiteral("Software do aparelho: "));
    QCOMPARE(win.ui.label_SerialNumber->text(), QStringLiteral("Número de série: "));
}

// Follows a type from the device to the form and back into the text to be saved, where option X300
// must become 3 again.
void TestReadHandler::boost_x300_then_save() {
    Window win;
    win.handle(QStringLiteral(R"({"Type": "Read", "BoostSensorType": {"BoostType": 3}})"));
    QVERIFY(win.ui.checkBox_BoostSensorPresent->isChecked());
    for (QRadioButton* option :
         {win.ui.radioButton_Boost3barOption, win.ui.radioButton_Boost5barOption,
          win.ui.radioButton_BoostX300Option})
        QVERIFY(option->isEnabled());
    QVERIFY(win.ui.radioButton_BoostX300Option->isChecked());
    // The closing brace is part of the expected text, so a longer number such as 30 would not
    // match.
    QVERIFY(build_save_parameters(win.w.form_state(), {}, 0)
                .contains(QStringLiteral("\"BoostType\": 3}")));
}

// Type 0 unchecks the box and disables the options but leaves the 5 bar choice in place, so that
// it is still there when the box is checked again.
void TestReadHandler::boost_zero_keeps_selection() {
    Window win;
    win.handle(QStringLiteral(R"({"Type": "Read", "BoostSensorType": {"BoostType": 2}})"));
    QVERIFY(win.ui.radioButton_Boost5barOption->isChecked());
    win.handle(QStringLiteral(R"({"Type": "Read", "BoostSensorType": {"BoostType": 0}})"));
    QVERIFY(!win.ui.checkBox_BoostSensorPresent->isChecked());
    QVERIFY(!win.ui.radioButton_Boost5barOption->isEnabled());
    QVERIFY(win.ui.radioButton_Boost5barOption->isChecked());
    // The check box decides what is saved: it is off, so the type is 0 although the 5 bar option
    // is still selected.
    QVERIFY(build_save_parameters(win.w.form_state(), {}, 0)
                .contains(QStringLiteral("\"BoostType\": 0}")));
    // Checking the box by hand runs the handler and enables them again.
    win.ui.checkBox_BoostSensorPresent->setChecked(true);
    QVERIFY(win.ui.radioButton_Boost5barOption->isEnabled());
    QVERIFY(win.ui.radioButton_BoostX300Option->isEnabled());
    QVERIFY(win.ui.radioButton_Boost5barOption->isChecked());
}

// An unknown number, a fraction, null and a missing member all act like type 0. The first message
// selects 3 bar so that there is a selection to be kept.
void TestReadHandler::boost_other_type() {
    Window win;
    win.handle(QStringLiteral(R"({"Type": "Read", "BoostSensorType": {"BoostType": 1}})"));
    for (const char* other :
         {R"({"BoostType": 7})", R"({"BoostType": 2.5})", R"({"BoostType": null})", "{}"}) {
        win.handle(
            QStringLiteral(R"({"Type": "Read", "BoostSensorType": %1})").arg(QLatin1String(other)));
        QVERIFY(!win.ui.checkBox_BoostSensorPresent->isChecked());
        QVERIFY(!win.ui.radioButton_Boost3barOption->isEnabled());
        QVERIFY(win.ui.radioButton_Boost3barOption->isChecked());
    }
    // Compared by value: 2.0 is the 5 bar sensor.
    win.handle(QStringLiteral(R"({"Type": "Read", "BoostSensorType": {"BoostType": 2.0}})"));
    // A comparison by kind would have refused 2.0, as PageQtd does. Here the value decides, and
    // the selection moves from 3 bar to 5 bar.
    QVERIFY(win.ui.radioButton_Boost5barOption->isChecked());
    QVERIFY(win.ui.checkBox_BoostSensorPresent->isChecked());
}

// The box goes on and off again, which would normally emit toggled twice. The spy must see
// nothing, so whatever listens to the box does not run while a message is applied.
void TestReadHandler::boost_box_signals_blocked() {
    Window win;
    QSignalSpy spy(win.ui.checkBox_BoostSensorPresent, &QCheckBox::toggled);
    win.handle(QStringLiteral(R"({"Type": "Read", "BoostSensorType": {"BoostType": 1}})"));
    win.handle(QStringLiteral(R"({"Type": "Read", "BoostSensorType": {"BoostType": 0}})"));
    QCOMPARE(spy.count(), 0);
    QVERIFY(!win.ui.checkBox_BoostSensorPresent->isChecked());
}

// An empty block still counts as an answer: the five masks are stored as zero, the PID set gets a
// value, and the pending reset flag is cleared. This differs from a missing block, which leaves
// the PIDs without a value.
void TestReadHandler::pid_step_empty_block() {
    Window win;
    win.w.session().memory_was_reset = true;
    win.handle(QStringLiteral(R"({"Type": "Read", "PIDsAvailables": {}})"));
    QCOMPARE(masks_text(win.w),
             QStringList({"PIDs_01_20=0x00000000", "PIDs_21_40=0x00000000", "PIDs_41_60=0x00000000",
                          "PIDs_61_80=0x00000000", "PIDs_81_A0=0x00000000"}));
    QVERIFY(win.w.session().available_pids.has_value());
    // One zero mask is enough for the expected set, as the other four ranges are to add nothing to
    // it.
    QCOMPARE(*win.w.session().available_pids, decoded({{0, 1}}, false));
    QVERIFY(!win.w.session().memory_was_reset);
}

// The expected texts have eight upper-case hexadecimal digits and come in a fixed order, whatever
// the order in the message. A mask that is null or missing reads as 0x00000000.
void TestReadHandler::pid_step_masks_data() {
    QTest::addColumn<QString>("block");
    QTest::addColumn<QStringList>("texts");
    // 2147483648 is 2 to the power 31, that is 0x80000000, the highest bit a mask can use.
    QTest::newRow("bit 31 of the first range")
        << R"({"PIDs_01_20": 2147483648})"
        << QStringList({"PIDs_01_20=0x80000000", "PIDs_21_40=0x00000000", "PIDs_41_60=0x00000000",
                        "PIDs_61_80=0x00000000", "PIDs_81_A0=0x00000000"});
    // The members are sent in reverse and one is null. 4294967295 sets all 32 bits.
    QTest::newRow("all five, nulls")
        << R"({"PIDs_81_A0": 1, "PIDs_61_80": null, "PIDs_41_60": 4294967295, "PIDs_21_40": 3735928559, "PIDs_01_20": 3189745683})"
        << QStringList({"PIDs_01_20=0xBE1FA813", "PIDs_21_40=0xDEADBEEF", "PIDs_41_60=0xFFFFFFFF",
                        "PIDs_61_80=0x00000000", "PIDs_81_A0=0x00000001"});
    // Only bits 31 to 0 count; the bits above them are ignored.
    QTest::newRow("bit 32 alone") << R"({"PIDs_01_20": 4294967296})"
                                  << QStringList({"PIDs_01_20=0x00000000", "PIDs_21_40=0x00000000",
                                                  "PIDs_41_60=0x00000000", "PIDs_61_80=0x00000000",
                                                  "PIDs_81_A0=0x00000000"});
    // 8589934591 has 33 bits set and keeps its lower 32. 1311768467463790320 is 0x123456789ABCDEF0
    // and keeps 0x9ABCDEF0. The value -1 becomes 0xFFFFFFFF.
    QTest::newRow("wider than 32 bits")
        << R"({"PIDs_01_20": 8589934591, "PIDs_21_40": 18446744073709551615, "PIDs_41_60": 1311768467463790320, "PIDs_81_A0": -1})"
        << QStringList({"PIDs_01_20=0xFFFFFFFF", "PIDs_21_40=0xFFFFFFFF", "PIDs_41_60=0x9ABCDEF0",
                        "PIDs_61_80=0x00000000", "PIDs_81_A0=0xFFFFFFFF"});
}

// Checks the stored texts against the row, and the PID set against the same masks decoded here.
void TestReadHandler::pid_step_masks() {
    QFETCH(QString, block);
    QFETCH(QStringList, texts);
    Window win;
    win.handle(QStringLiteral(R"({"Type": "Read", "PIDsAvailables": %1})").arg(block));
    QCOMPARE(masks_text(win.w), texts);
    const Json masks = Json::parse(block.toStdString());
    // Mirrors the handler's rule for the expected set: a missing or null mask is 0, and the
    // conversion to 32 bits drops the higher ones.
    const auto mask = [&](const char* key) {
        return masks.contains(key) && !masks[key].is_null() ? masks[key].get<std::uint32_t>() : 0u;
    };
    // The second number of a pair is the first PID of its range, in hexadecimal as in the keys:
    // PIDs_21_40 starts at 0x21, which is 33.
    QCOMPARE(*win.w.session().available_pids, decoded({{mask("PIDs_01_20"), 0x01},
                                                       {mask("PIDs_21_40"), 0x21},
                                                       {mask("PIDs_41_60"), 0x41},
                                                       {mask("PIDs_61_80"), 0x61},
                                                       {mask("PIDs_81_A0"), 0x81}},
                                                      false));
}

// Ethanol is added from the flex check box and not from a mask, so the flex block has to be
// applied before the PID step even though it comes second in this message.
void TestReadHandler::pid_step_flex_adds_ethanol() {
    Window win;
    // The flex box from the same message counts, whatever the masks say.
    win.handle(QStringLiteral(
        R"({"Type": "Read", "PIDsAvailables": {}, "FlexSensorType": {"FlexType": 1}})"));
    QVERIFY(win.w.session().available_pids->count(PID_ETHANOL));
    QCOMPARE(*win.w.session().available_pids, decoded({{0, 1}}, true));
}

// Calls the window's slot directly, so this covers the rule without a message: switching off only
// disables the options, and the chosen one survives both changes.
void TestReadHandler::boost_options_disabled_keep_selection() {
    Window win;
    win.ui.radioButton_BoostX300Option->setChecked(true);
    win.w.on_boost_sensor_toggled(false);
    for (QRadioButton* option :
         {win.ui.radioButton_Boost3barOption, win.ui.radioButton_Boost5barOption,
          win.ui.radioButton_BoostX300Option})
        QVERIFY(!option->isEnabled());
    QVERIFY(win.ui.radioButton_BoostX300Option->isChecked());
    win.w.on_boost_sensor_toggled(true);
    QVERIFY(win.ui.radioButton_BoostX300Option->isEnabled());
    QVERIFY(win.ui.radioButton_BoostX300Option->isChecked());
    QVERIFY(!win.ui.radioButton_Boost3barOption->isChecked());
}

// Fills the form, the document and the session, closes the link, and checks that the form alone
// was emptied.
void TestReadHandler::closing_the_link_clears_form_only() {
    Window win;
    win.ui.lineEdit_TurboPressAlert->setText(QStringLiteral("1"));
    win.ui.lineEdit_RpmShiftlight->setText(QStringLiteral("2"));
    win.ui.lineEdit_HallmeterLeanValue->setText(QStringLiteral("3"));
    win.ui.lineEdit_HallmeterRichValue->setText(QStringLiteral("4"));
    win.ui.lineEdit_PagesNumber->setText(QStringLiteral("2"));
    for (QCheckBox* box : {win.ui.checkBox_ZeroPeakTurbo, win.ui.checkBox_BlinkShiftlight,
                           win.ui.checkBox_FlexSensorPresent, win.ui.checkBox_BoostSensorPresent})
        box->setChecked(true);
    win.ui.radioButton_Boost5barOption->setChecked(true);
    win.ui.label_FirmwareVersion->setText(QStringLiteral("Software do aparelho: 1"));
    win.ui.label_SerialNumber->setText(QStringLiteral("Número de série: 2"));
    win.ui.label_SelectedPage->setText(QStringLiteral("1/2"));
    win.w.document().page_qtd = 2;
    win.w.document().current_page = 1;
    win.w.document().screens_cache[0] = PageRecord{{"ExternArc", 12}};
    win.w.document().screens_cache[1] = PageRecord::object();
    win.w.session().available_pids = std::set<int>{12};
    // The added entry gives the combo boxes something to select, so the index -1 expected below
    // can only come from the reset.
    for (QComboBox* combo : win.w.findChildren<QComboBox*>())
        if (combo->objectName().startsWith(QStringLiteral("comboBox_"))) {
            combo->addItem(QStringLiteral("x"));
            combo->setCurrentIndex(0);
        }

    // Nothing else is called in between, so the form must be emptied as a consequence of the
    // session closing its port.
    win.w.session().close_serial();

    for (QLineEdit* field : {win.ui.lineEdit_TurboPressAlert, win.ui.lineEdit_RpmShiftlight,
                             win.ui.lineEdit_HallmeterLeanValue, win.ui.lineEdit_HallmeterRichValue,
                             win.ui.lineEdit_PagesNumber})
        QCOMPARE(field->text(), QString());
    for (QCheckBox* box : {win.ui.checkBox_ZeroPeakTurbo, win.ui.checkBox_BlinkShiftlight,
                           win.ui.checkBox_FlexSensorPresent, win.ui.checkBox_BoostSensorPresent})
        QVERIFY(!box->isChecked());
    // Unchecking the boost box also has to disable its options, while the selection stays, as it
    // does for type 0.
    for (QRadioButton* option :
         {win.ui.radioButton_Boost3barOption, win.ui.radioButton_Boost5barOption,
          win.ui.radioButton_BoostX300Option})
        QVERIFY(!option->isEnabled());
    QVERIFY(win.ui.radioButton_Boost5barOption->isChecked());
    // The casts give the braced list a single element type, which the loop needs in order to
    // deduce it.
    for (QComboBox* combo : {static_cast<QComboBox*>(win.ui.comboBox_ExternArc),
                             static_cast<QComboBox*>(win.ui.comboBox_MainQuadrant),
                             static_cast<QComboBox*>(win.ui.comboBox_LeftSuperiorQuadrant),
                             static_cast<QComboBox*>(win.ui.comboBox_LeftInferiorQuadrant),
                             static_cast<QComboBox*>(win.ui.comboBox_RightSuperiorQuadrant),
                             static_cast<QComboBox*>(win.ui.comboBox_RightInferiorQuadrant)})
        QCOMPARE(combo->currentIndex(), -1);
    QCOMPARE(win.ui.label_FirmwareVersion->text(), QString());
    QCOMPARE(win.ui.label_SerialNumber->text(), QString());
    // Not part of the form.
    QCOMPARE(win.ui.label_SelectedPage->text(), QStringLiteral("1/2"));
    // The page field is empty now, yet the document still has its two pages, so a lost connection
    // does not cost the user the setup being edited.
    QCOMPARE(win.w.document().page_qtd, 2);
    QCOMPARE(win.w.document().current_page, 1);
    QCOMPARE(win.w.document().screens_cache.size(), std::size_t{2});
    // The PIDs learned from the device outlive the link as well.
    QCOMPARE(*win.w.session().available_pids, std::set<int>{12});
}

// Creates the QApplication before the test object, since the tests build real widgets. No program
// start-up runs here.
QTEST_MAIN(TestReadHandler)
#include "test_read_handler.moc"
