// The release check and the flash over the link: version parsing and
// ordering, the console lines and boxes of the check against a real HTTPS
// update host on 127.0.0.1, the download into memory, the safety refusals
// (non-HTTPS address, truncated, empty or oversized image, a trickled or
// oversized versions document), the putting off of a check that comes due
// during a transfer or a modal dialog, the flash's own failures, and the whole
// check -> download -> flash to the gauge simulator.
#include "app/xmodem_progress_dialog.h"
#include "app/zorvex_connect.h"
#include "device/zorvex_params.h"
#include "firmware/http_client.h"
#include "firmware/zorvex_dfu.h"
#include "firmware/zorvex_firmware.h"
#include "simulator/fake_ports.h"
#include "simulator/gauge_simulator.h"
#include "simulator/xmodem_receiver.h"
#include "support/console_capture.h"
#include "support/dialog_answerer.h"
#include "support/form_view.h"
#include "support/test_ports.h"
#include "support/update_host.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include <memory>

// Lets FirmwareVersion travel in a QVariant, which is how QTest::addColumn and QFETCH hand a row's
// value from a _data slot to its test. The macro specialises a Qt template, so it stands outside
// the anonymous namespace below.
Q_DECLARE_METATYPE(FirmwareVersion)

namespace {

// Byte i is (i * 37 + i / 256) modulo 256: bytes 0, 1 and 7 are 0, 37 and 3. 37 is odd, so 256
// bytes in a row start without a repeat, and the second term moves each further 256 bytes on by
// one (byte 256 is 1, not 0). A block that is lost, doubled or swapped in a transfer therefore
// shows up when the images are compared.
QByteArray pattern_bytes(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 37 + i / 256) & 0xFF);
    return bytes;
}

// Builds the versions document that the host serves. An undefined `url` leaves the DownloadUrl
// member out, while QString() puts in an empty text; the tests of the invalid address need both
// cases.
QByteArray document(const QString& latest, const QJsonValue& url = QJsonValue::Undefined,
                    const QString& model = QStringLiteral("K7Q4X")) {
    QJsonObject object{{QStringLiteral("Model"), model}, {QStringLiteral("LatestVersion"), latest}};
    if (!url.isUndefined())
        object.insert(QStringLiteral("DownloadUrl"), url);
    // The compact form has no blanks, so the default document with version 2.4.0 is 41 bytes long.
    // The row with the trickled document depends on this being short but not tiny.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Ends in a blank, so that a version can be appended directly. The tests write it into the
// window's label, because the check takes the current version from there.
const QString LABEL = QStringLiteral("Software do aparelho: ");
const QString SUCCESS_TEXT =
    QStringLiteral("Imagem enviada com sucesso.\nClique em OK para continuar.");

// A versions document of exactly `size` bytes (blanks after the object).
QByteArray padded_document(qsizetype size) {
    // `size` must not be below the 41 bytes of this object, as the number of blanks would turn
    // negative. For 1048576 bytes, 1048535 blanks are added. JSON allows white space after the
    // value, so the padding changes the length and not the meaning.
    QByteArray body = document(QStringLiteral("2.4.0"));
    body.append(QByteArray(size - body.size(), ' '));
    return body;
}

} // namespace

// One update host serves the whole run, and init() brings it and the time-outs to a known state
// before each test row. A typical test sets the versions document, builds the ports before the
// window that lists them, sets or awaits the version label, queues the answers for the boxes, and
// only then calls the check. That call returns after the boxes have been answered, so answers have
// to be queued beforehand and results can be compared right after it. Work that was put off runs
// later from the event loop and has to be waited for.
class TestFirmware : public QObject {
    Q_OBJECT

    UpdateHost host;
    QByteArray image = pattern_bytes(5000); // not a whole number of blocks

    // Looks for ".bin" anywhere in the path, so images reached through a prefix such as /nolength
    // are counted too. init() clears the requests, so the count belongs to the current row.
    int image_requests() const {
        int n = 0;
        for (const UpdateHost::Request& request : host.requests())
            n += request.path.contains(QStringLiteral(".bin")) ? 1 : 0;
        return n;
    }
    // Compares only the end of the path, because a test may put a route such as /drip/100 before
    // it.
    int document_requests() const {
        int n = 0;
        for (const UpdateHost::Request& request : host.requests())
            n += request.path.endsWith(QStringLiteral("versions.json")) ? 1 : 0;
        return n;
    }

    // A window whose link is open to the simulator and whose label shows
    // the version the gauge reported.
    static bool connect_window(MainWindow& window, GaugeSimulator& sim) {
        (void)sim;
        // Nothing is opened here: the window finds the simulated gauge by itself while wait_until
        // lets events run. Waiting for the label as well as the port matters, because a check made
        // before the gauge has reported its version would stop at an empty or incomplete label.
        // The result is false if this takes more than 5 seconds, so callers wrap it in QVERIFY.
        return GaugeSimulator::wait_until(
            [&] {
                return window.session().serial && FormView(window).label_FirmwareVersion->text() ==
                                                      LABEL + QStringLiteral("2.3.1");
            },
            5000);
    }

private slots:
    // Run by Qt Test once before all other slots. The files put here stay for the whole run; the
    // versions document is set by each test that needs one.
    void initTestCase() {
        QVERIFY2(host.start(), qPrintable(host.error()));
        host.put(QStringLiteral("/fw/K7Q4X_2_4_0.bin"), image);
        host.put(QStringLiteral("/fw/empty.bin"), QByteArray());
        // Exactly FIRMWARE_MAX_BYTES (16777216) and, in the next line, one byte more: the two
        // sides of the limit on an image.
        host.put(QStringLiteral("/fw/at_cap.bin"), pattern_bytes(int(FIRMWARE_MAX_BYTES)));
        host.put(QStringLiteral("/fw/over_cap.bin"), pattern_bytes(int(FIRMWARE_MAX_BYTES) + 1));
    }
    // Run by Qt Test before every test and every data row.
    // versions_fetches_deadline_and_size_limit changes the base address and the time-outs without
    // putting them back, and download_failure_closes_dialog_and_shows_error shortens the
    // download's, so each row has to start from fresh settings.
    void init() {
        host.use();
        host.clear_requests();
        // Starts from a default object and not from update_timings(), so that values not named
        // here, such as versions_timeout_ms, also lose what an earlier row gave them.
        UpdateTimings timings;
        timings.release_check_timeout_ms = 3000;
        timings.download_timeout_ms = 3000;
        set_update_timings_for_tests(timings);
    }
    // Run by Qt Test once after the last slot, as the counterpart of initTestCase and of the
    // settings made in init.
    void cleanupTestCase() {
        UpdateHost::release();
        set_update_timings_for_tests({});
    }

    // Versions.

    void parse_version_reads_the_digit_runs_data() {
        // Together the rows fix these rules: the letter v is dropped wherever it stands, the text
        // is split at the dots, and a part counts only if all of it is digits. Other parts are
        // left out without an error and without a zero in their place.
        QTest::addColumn<QString>("text");
        QTest::addColumn<FirmwareVersion>("expected");
        QTest::newRow("V2.3.10") << "V2.3.10" << FirmwareVersion{2, 3, 10};
        // The empty part between the two dots disappears; it does not become {2, 0, 3}.
        QTest::newRow("2..3") << "2..3" << FirmwareVersion{2, 3};
        // The parts are "2", "3-rc1" and "4". The middle one is not pure digits and is dropped
        // whole, so the 3 is lost as well and the 4 moves up to second place.
        QTest::newRow("2.3-rc1.4") << "2.3-rc1.4" << FirmwareVersion{2, 4};
        QTest::newRow("0") << "0" << FirmwareVersion{0};
        QTest::newRow("no digits") << "sem dígitos" << FirmwareVersion{};
        QTest::newRow("v anywhere") << "2.v3.1v" << FirmwareVersion{2, 3, 1};
        QTest::newRow("empty") << "" << FirmwareVersion{};
        // Parts are read as decimal numbers, so "003" is 3 and equals a plain 3 when versions are
        // compared.
        QTest::newRow("leading zeros") << "02.003" << FirmwareVersion{2, 3};
        QTest::newRow("blank inside a part") << "2. 3.4" << FirmwareVersion{2, 4};
        // A sign is not a digit: "-1" and "+2" are both dropped, leaving only the 3.
        QTest::newRow("sign") << "-1.+2.3" << FirmwareVersion{3};
    }
    void parse_version_reads_the_digit_runs() {
        QFETCH(QString, text);
        QFETCH(FirmwareVersion, expected);
        QCOMPARE(parse_version(text), expected);
        // The overload for a JSON value has to give the same result for a JSON string, since that
        // is the form in which LatestVersion arrives.
        QCOMPARE(parse_version(nlohmann::json(text.toStdString())), expected);
    }

    void parse_version_refuses_what_is_no_version_text() {
        // A JSON null is what a missing LatestVersion turns into; the console row "latest absent"
        // shows the same case from the outside.
        QVERIFY_THROWS_EXCEPTION(VersionParseError, parse_version(nlohmann::json()));
        // A number is refused even though it looks like a version: as numbers, 2.1 and 2.10 are
        // the same value, so the text could not be recovered from it.
        QVERIFY_THROWS_EXCEPTION(VersionParseError, parse_version(nlohmann::json(2.4)));
        // The second part consists of digits only but exceeds a 64-bit integer. It has to end in
        // an exception, because a wrapped value would make the comparison of versions meaningless.
        QVERIFY_THROWS_EXCEPTION(VersionParseError,
                                 parse_version(QStringLiteral("1.99999999999999999999999")));
    }

    void format_version_is_a_tuple_data() {
        QTest::addColumn<FirmwareVersion>("version");
        QTest::addColumn<QString>("text");
        QTest::newRow("three") << FirmwareVersion{2, 3, 10} << "(2, 3, 10)";
        // A single number keeps its comma, as in a Python tuple, and an empty version is a bare
        // pair of brackets. The console lines of the check print versions in this form.
        QTest::newRow("one") << FirmwareVersion{2} << "(2,)";
        QTest::newRow("none") << FirmwareVersion{} << "()";
    }
    void format_version_is_a_tuple() {
        QFETCH(FirmwareVersion, version);
        QFETCH(QString, text);
        QCOMPARE(format_version(version), text);
    }

    void update_offered_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("latest");
        QTest::addColumn<bool>("offered");
        // Versions are compared part by part, and one that is a beginning of the other is the
        // smaller: {2, 3} comes before {2, 3, 0}. A gauge at 2.3 is therefore offered 2.3.0.
        QTest::newRow("2.3 older than 2.3.0") << "2.3"
                                              << "2.3.0" << true;
        QTest::newRow("2.3.10 newer than V2.3.9") << "2.3.10"
                                                  << "V2.3.9" << false;
        QTest::newRow("0.0 compared normally") << "0.0"
                                               << "0.1" << true;
        QTest::newRow("equal") << "2.3.1"
                               << "2.3.1" << false;
        // "beta" parses to an empty version, which comes before {1} and every other non-empty one,
        // so such a document cannot trigger an offer.
        QTest::newRow("latest without digits") << "1"
                                               << "beta" << false;
        QTest::newRow("first difference decides") << "1.9.9"
                                                  << "2" << true;
        // As text "2.10" would sort before "2.9"; as numbers 10 is above 9, so the update is
        // offered.
        QTest::newRow("numbers, not text") << "2.9"
                                           << "2.10" << true;
        QTest::newRow("gauge ahead") << "3.0"
                                     << "2.99.99" << false;
    }
    void update_offered() {
        QFETCH(QString, current);
        QFETCH(QString, latest);
        QFETCH(bool, offered);
        QCOMPARE(parse_version(current) < parse_version(latest), offered);

        // The same decision made by the check itself.
        host.set_versions(document(latest, host.url(QStringLiteral("/fw/K7Q4X_2_4_0.bin"))));
        // No simulator is attached to these ports. The check needs only the label, which is filled
        // in by hand two lines below.
        FakePorts ports;
        MainWindow window(ports.lister());
        FormView(window).label_FirmwareVersion->setText(LABEL + current);
        DialogAnswerer answerer;
        // Queued for every row. Where no update is offered no box opens and the answer is simply
        // left over; where one is offered, No ends the check before any download.
        answerer.push_button(QMessageBox::No);
        window.check_firmware_available();
        // The number of boxes stands for the decision, so the window's own comparison has to agree
        // with the direct one above for each pair.
        QCOMPARE(answerer.count(), offered ? 1 : 0);
        if (offered)
            QCOMPARE(answerer.last().title, QStringLiteral("Atualização disponível"));
    }

    // The check's console lines.

    void check_console_lines_data() {
        // Each row pairs the label's text and the served document with the exact console output
        // and with whether the question is asked. An empty list of lines means that the check ends
        // silently.
        QTest::addColumn<QString>("label");
        QTest::addColumn<QByteArray>("versions"); // empty: not served
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("question");

        const QString current = LABEL + QStringLiteral("2.3.1");
        QTest::newRow("link closed: label empty")
            << "" << document(QStringLiteral("2.4.0"))
            << QStringList{"Versão atual vazia, ignorando check de firmware."} << false;
        // The label holds its prefix but no version, as before the gauge has answered. That is
        // reported differently from a label that is empty altogether.
        QTest::newRow("version not reported yet")
            << "Software do aparelho:" << document(QStringLiteral("2.4.0"))
            << QStringList{"Versão atual inválida ou zero, ignorando check."} << false;
        QTest::newRow("current 0")
            << LABEL + "0" << document(QStringLiteral("2.4.0"))
            << QStringList{"Versão atual inválida ou zero, ignorando check."} << false;
        // Only the single number 0 counts as no version. "0.0" parses to (0, 0), is compared
        // normally and is below (0, 1), so the question is asked.
        QTest::newRow("current 0.0")
            << LABEL + "0.0" << document(QStringLiteral("0.1"))
            << QStringList{"Versão atual: (0, 0)", "Versão disponível: (0, 1)"} << true;
        // A document for another model is ignored without a line, even though its 9.0 is far above
        // the gauge's version. A missing Model member, in the next row, is treated the same way.
        QTest::newRow("another model")
            << current
            << document(QStringLiteral("9.0"), QJsonValue::Undefined, QStringLiteral("K7Q4Y"))
            << QStringList{} << false;
        QTest::newRow("no model") << current << QByteArray("{\"LatestVersion\": \"9.0\"}")
                                  << QStringList{} << false;
        QTest::newRow("empty object") << current << QByteArray("{}") << QStringList{} << false;
        // A JSON null is passed over like an empty object, whereas an array in the next row is
        // reported as an error.
        QTest::newRow("null") << current << QByteArray("null") << QStringList{} << false;
        QTest::newRow("not an object")
            << current << QByteArray("[1, 2]")
            << QStringList{"Erro no check de firmware: versions.json não é um objeto JSON"}
            << false;
        QTest::newRow("latest absent")
            << current << QByteArray("{\"Model\": \"K7Q4X\"}")
            << QStringList{"Erro ao parsear versão: a versão não é um texto: null"} << false;
        QTest::newRow("latest a number")
            << current << QByteArray("{\"Model\": \"K7Q4X\", \"LatestVersion\": 3}")
            << QStringList{"Erro ao parsear versão: a versão não é um texto: 3"} << false;
        // A value of any size is described, not written out.
        QTest::newRow("latest a deep list")
            << current
            << QByteArray("{\"Model\": \"K7Q4X\", \"LatestVersion\": [" + QByteArray(60, '[') +
                          QByteArray(60, ']') + ", 2, 3]}")
            << QStringList{"Erro ao parsear versão: a versão não é um texto: uma lista de 3 "
                           "elementos"}
            << false;
        // The text of 5000 characters must not reach the console; the line gives only the kind of
        // the value and its number of members.
        QTest::newRow("latest an object")
            << current
            << QByteArray("{\"Model\": \"K7Q4X\", \"LatestVersion\": {\"a\": \"" +
                          QByteArray(5000, 'x') + "\"}}")
            << QStringList{"Erro ao parsear versão: a versão não é um texto: um objeto de 1 membro"}
            << false;
        QTest::newRow("up to date")
            << current << document(QStringLiteral("v2.3.1"))
            << QStringList{"Versão atual: (2, 3, 1)", "Versão disponível: (2, 3, 1)"} << false;
        QTest::newRow("one-number versions")
            << LABEL + "5" << document(QStringLiteral("v6"))
            << QStringList{"Versão atual: (5,)", "Versão disponível: (6,)"} << true;
        // An empty latest version is no parse error: both lines are printed, and the comparison
        // then finds nothing newer.
        QTest::newRow("latest without digits")
            << current << document(QStringLiteral("beta"))
            << QStringList{"Versão atual: (2, 3, 1)", "Versão disponível: ()"} << false;
        // Blanks around the label's text must neither hide the prefix nor spoil the version's
        // first part.
        QTest::newRow("label text trimmed")
            << "  " + current + "  " << document(QStringLiteral("2.4"))
            << QStringList{"Versão atual: (2, 3, 1)", "Versão disponível: (2, 4)"} << true;
    }
    void check_console_lines() {
        QFETCH(QString, label);
        QFETCH(QByteArray, versions);
        QFETCH(QStringList, lines);
        QFETCH(bool, question);
        host.set_versions(versions);

        FakePorts ports;
        MainWindow window(ports.lister());
        FormView(window).label_FirmwareVersion->setText(label);
        DialogAnswerer answerer;
        // Ends the check after the question, so that rows with an offer and rows without one can
        // share the expectations below.
        answerer.push_button(QMessageBox::No);
        ConsoleCapture console;
        window.check_firmware_available();
        // Compares the complete list, so an extra or missing line fails the row as much as a wrong
        // one.
        QCOMPARE(console.lines(), lines);
        QCOMPARE(answerer.count(), question ? 1 : 0);
        // Holds in every row, also where the label is empty or reads 0: the document is fetched in
        // those cases too, and only afterwards does the label end the check.
        QCOMPARE(document_requests(), 1);
        QCOMPARE(image_requests(), 0);
        // Whichever way the check ended, the session must not stay marked busy, since a busy
        // session puts off later checks.
        QCOMPARE(window.session().busy_depth(), 0);
    }

    void check_fetch_failures_go_to_console_data() {
        QTest::addColumn<QByteArray>("versions");
        // A module file in place of the usual places, and the whole line
        // expected (empty: any text after the prefix).
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("line");
        QTest::newRow("not served (404)") << QByteArray() << QString() << QString();
        QTest::newRow("not JSON") << QByteArray("{\"Model\": \"K7Q4X\",") << QString() << QString();
        // The byte C3 opens a two-byte UTF-8 sequence, but a quote follows it, so the text is not
        // valid UTF-8 although the JSON around it is well formed.
        QTest::newRow("not UTF-8")
            << QByteArray("{\"Model\": \"K7Q4X\", \"LatestVersion\": \"2.\xc3\"}") << QString()
            << QString();
        QTest::newRow("HTTPS module missing")
            << document(QStringLiteral("2.4.0"))
            << QStringLiteral("/nonexistent/libzorvex_https.so")
            << QStringLiteral("Erro ao buscar versions.json: libcurl não pôde ser iniciada");
        // 200 KB, under the size limit: refused before it is parsed, where it
        // used to overflow the stack.
        QTest::newRow("LatestVersion nested 100000 deep")
            << QByteArray("{\"Model\": \"K7Q4X\", \"LatestVersion\": " + QByteArray(100000, '[') +
                          QByteArray(100000, ']') + "}")
            << QString() << QString();
        // One level above the depth that parse_versions_document_limits_of_a_received_line still
        // accepts.
        QTest::newRow("nested 65 deep")
            << QByteArray(65, '[') + QByteArray(65, ']') << QString() << QString();
        // The length is given because a constructor without it would stop at the NUL and serve a
        // valid document. The object takes 18 bytes, the NUL is the 19th and the second brace the
        // 20th.
        QTest::newRow("NUL outside a string")
            << QByteArray("{\"Model\": \"K7Q4X\"}\0{", 20) << QString() << QString();
    }
    // All rows share one outcome: a single console line with the fetch prefix and no box, so a
    // failed check in the background does not interrupt the user.
    void check_fetch_failures_go_to_console() {
        QFETCH(QByteArray, versions);
        QFETCH(QString, module);
        QFETCH(QString, line);
        if (versions.isEmpty())
            host.remove_versions();
        else
            host.set_versions(versions);
        if (!module.isEmpty())
            http_set_module_file_for_tests(module);
        FakePorts ports;
        MainWindow window(ports.lister());
        FormView(window).label_FirmwareVersion->setText(LABEL + QStringLiteral("2.3.1"));
        DialogAnswerer answerer;
        ConsoleCapture console;
        window.check_firmware_available();
        // Has to come before the first comparison. QCOMPARE and QVERIFY return from the slot when
        // they fail, and the missing module would then stay in force for all the tests that
        // follow.
        http_set_module_file_for_tests(std::nullopt);
        QCOMPARE(console.lines().size(), 1);
        QVERIFY2(console.lines()[0].startsWith(QStringLiteral("Erro ao buscar versions.json: ")),
                 qPrintable(console.lines()[0]));
        // Only the row with the missing module knows its whole text; the others leave the column
        // empty and are content with the prefix.
        if (!line.isEmpty())
            QCOMPARE(console.lines()[0], line);
        QCOMPARE(answerer.count(), 0);
    }

    void parse_versions_document_limits_of_a_received_line_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("reason"); // empty: parsed
        QTest::newRow("64 deep") << QByteArray(64, '[') + QByteArray(64, ']') << QString();
        // The reported position counts from one: the 65th opening bracket is the first that goes
        // too deep, and it is byte 65.
        QTest::newRow("65 deep") << QByteArray(65, '[') + QByteArray(65, ']')
                                 << "nesting deeper than 64 levels at byte 65";
        // The loop includes 1024, so it writes the keys "0" to "1024", which are 1025 members and
        // one more than allowed. All keys differ, so the count does not depend on how duplicates
        // are treated.
        QByteArray wide = "{";
        for (int i = 0; i <= 1024; ++i)
            wide += (i ? ", \"" : "\"") + QByteArray::number(i) + "\": 0";
        wide += "}";
        QTest::newRow("1025 members") << wide << "object of more than 1024 members";
        // The explicit length keeps the NUL in the array. Two bytes for the braces come before it,
        // hence byte 3.
        QTest::newRow("NUL") << QByteArray("{}\0", 3) << "NUL byte at byte 3";
    }
    void parse_versions_document_limits_of_a_received_line() {
        QFETCH(QByteArray, body);
        QFETCH(QString, reason);
        try {
            parse_versions_document(body);
            // Reached only if nothing was thrown, which is right just for rows without a reason.
            // The catch below checks the opposite case, and an exception of another type fails the
            // test by escaping it.
            QVERIFY2(reason.isEmpty(), "parsed");
        } catch (const std::runtime_error& e) {
            QVERIFY2(!reason.isEmpty() && QString::fromUtf8(e.what()).contains(reason), e.what());
        }
    }

    // Calls the fetch directly, without a window, and looks at the request as the server received
    // it. Exactly one request is expected.
    void fetch_firmware_info_sends_agent_and_accept() {
        host.set_versions(document(QStringLiteral("2.4.0")));
        const std::optional<nlohmann::json> info = fetch_firmware_info();
        QVERIFY(info);
        QCOMPARE(QString::fromStdString(info->at("LatestVersion").get<std::string>()),
                 QStringLiteral("2.4.0"));
        const QList<UpdateHost::Request> requests = host.requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].path, QStringLiteral("/binarinhos/K7Q4X/versions.json"));
        QCOMPARE(requests[0].header(QStringLiteral("User-Agent")),
                 QStringLiteral("ZorvexConnect/1.0"));
        QCOMPARE(requests[0].header(QStringLiteral("Accept")), QStringLiteral("application/json"));
    }

    // Both fetches of the versions document end at three times their
    // time-out and take at most 1 MiB, with or without "Content-Length".
    void versions_fetches_deadline_and_size_limit_data() {
        // True runs fetch_firmware_info, which the window's check uses; false runs
        // fetch_versions_json. Every limit is tried on both, since each has its own time-out
        // setting.
        QTest::addColumn<bool>("release_check"); // else the DFU update's fetch
        QTest::addColumn<QString>("route");      // put before the document's path
        QTest::addColumn<QByteArray>("body");
        // The longest pause allowed; the whole fetch may take three times as long. With 300 ms the
        // deadline is 900 ms, and 41 bytes at one every 100 ms would need about 4 seconds. Only
        // the deadline can end that fetch, because no single pause is long enough.
        QTest::addColumn<int>("timeout_ms");
        QTest::addColumn<QString>("error"); // "%1": the address; empty: succeeds
        // The %1 stays open here, because the address contains the row's route and is known only
        // once the test has set it.
        const QString too_large =
            QStringLiteral("Resposta grande demais (mais de 1048576 bytes) em %1");
        const QByteArray small = document(QStringLiteral("2.4.0"));
        for (const bool check : {true, false}) {
            // Fills the %s at the start of each row's name. In "%strickled" and "%sover" the
            // conversion is just %s, with the word following directly.
            const char* const who = check ? "release check: " : "DFU: ";
            // About 40 bytes, one every 100 ms: no pause reaches the time-out.
            QTest::addRow("%strickled past the deadline", who)
                << check << "/drip/100" << small << 300
                << QStringLiteral("Tempo esgotado (900 ms no total) em %1");
            QTest::addRow("%s1 MiB announced", who)
                << check << "" << padded_document(VERSIONS_MAX_BYTES) << 3000 << QString();
            QTest::addRow("%s1 MiB unannounced", who)
                << check << "/nolength" << padded_document(VERSIONS_MAX_BYTES) << 3000 << QString();
            // One byte above the limit. Announced, the excess can be seen in Content-Length;
            // unannounced, in the next row, only the bytes that arrive can show it. Both must give
            // the same message.
            QTest::addRow("%sover 1 MiB announced", who)
                << check << "" << padded_document(VERSIONS_MAX_BYTES + 1) << 3000 << too_large;
            QTest::addRow("%sover 1 MiB unannounced", who)
                << check << "/nolength" << padded_document(VERSIONS_MAX_BYTES + 1) << 3000
                << too_large;
        }
    }
    void versions_fetches_deadline_and_size_limit() {
        QFETCH(bool, release_check);
        QFETCH(QString, route);
        QFETCH(QByteArray, body);
        QFETCH(int, timeout_ms);
        QFETCH(QString, error);
        host.set_versions(body);
        // Replaces the address that init() set, so the path of the document now follows the route,
        // for example /drip/100.
        set_update_base_url_for_tests(host.base_url() + route);
        // Starts from the current values so that only the two time-outs of the versions document
        // change. Both get the row's value, as which of them applies depends on the fetch.
        UpdateTimings timings = update_timings();
        timings.release_check_timeout_ms = timeout_ms;
        timings.versions_timeout_ms = timeout_ms;
        set_update_timings_for_tests(timings);
        QString failure;
        // The two fetches report a failure differently: the first writes one console line and
        // returns nothing, the second throws HttpError. Both branches bring it down to one text in
        // `failure`, which is compared at the end.
        if (release_check) {
            ConsoleCapture console;
            const std::optional<nlohmann::json> info = fetch_firmware_info();
            QCOMPARE(info.has_value(), error.isEmpty());
            QCOMPARE(console.lines().size(), error.isEmpty() ? 0 : 1);
            if (!error.isEmpty())
                failure = console.lines()[0];
            // Only this fetch puts the prefix before the message, so the expectation gets it as
            // well. The %1 in the message is still open at this point.
            error = error.isEmpty() ? QString()
                                    : QStringLiteral("Erro ao buscar versions.json: ") + error;
        } else {
            try {
                fetch_versions_json();
            } catch (const HttpError& e) {
                failure = QString::fromUtf8(e.what());
            }
        }
        // versions_url() is asked for only now, when the route is part of it. Rows that succeed
        // skip arg(), which would warn about a text without a place marker.
        QCOMPARE(failure, error.isEmpty() ? QString() : error.arg(versions_url()));
    }

    // The question.

    void question_shows_latest_version_as_written_with_yes_as_default() {
        // The address is an empty text, so a Yes would lead to a second box. Exactly one box
        // therefore proves that No stops before the address is even looked at.
        host.set_versions(document(QStringLiteral("v2.4.0-beta"), QString()));
        FakePorts ports;
        MainWindow window(ports.lister());
        FormView(window).label_FirmwareVersion->setText(LABEL + QStringLiteral("2.3.1"));
        DialogAnswerer answerer;
        answerer.push_escape();
        ConsoleCapture console;
        window.check_firmware_available();
        QCOMPARE(answerer.count(), 1);
        const DialogAnswerer::Seen& box = answerer.last();
        QCOMPARE(box.title, QStringLiteral("Atualização disponível"));
        // The box shows the text of the document unchanged, with its "v" and "-beta". The
        // comparison works on less: the parts are "2", "4" and "0-beta", the last is dropped, and
        // (2, 4) is above (2, 3, 1).
        QCOMPARE(box.text, QStringLiteral("Há uma versão de firmware disponível (v2.4.0-beta).\n\n"
                                          "Deseja atualizar agora?"));
        QCOMPARE(box.icon, QMessageBox::Question);
        QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box.default_button, QMessageBox::Yes);
        // Esc answers No.
        QCOMPARE(box.pressed, QMessageBox::No);
        // No: nothing more, not even the invalid-address box.
        QCOMPARE(console.lines().size(), 2);
        QCOMPARE(image_requests(), 0);
        // The progress dialog is created only for a download, so after a No there must not be one
        // at all, not even a hidden one.
        QVERIFY(!window.dialogs().progress_dialog);
    }

    void question_yes_with_invalid_address_shows_error_data() {
        QTest::addColumn<QJsonValue>("url");
        // An undefined value makes document() leave the member out; the next row has the member
        // with an empty text.
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("empty") << QJsonValue(QString());
        // This file exists on the host, so the refusal can only come from the scheme and not from
        // a failed request.
        QTest::newRow("plain http")
            << QJsonValue(host.http_base_url() + QStringLiteral("/fw/K7Q4X_2_4_0.bin"));
        QTest::newRow("ftp") << QJsonValue(QStringLiteral("ftp://127.0.0.1/fw/K7Q4X_2_4_0.bin"));
        QTest::newRow("no scheme") << QJsonValue(QStringLiteral("127.0.0.1/fw/K7Q4X_2_4_0.bin"));
        // A number in place of the text has to end in the same box and must not throw out of the
        // check.
        QTest::newRow("not a text") << QJsonValue(7);
    }
    void question_yes_with_invalid_address_shows_error() {
        QFETCH(QJsonValue, url);
        host.set_versions(document(QStringLiteral("2.4.0"), url));
        FakePorts ports;
        MainWindow window(ports.lister());
        FormView(window).label_FirmwareVersion->setText(LABEL + QStringLiteral("2.3.1"));
        DialogAnswerer answerer;
        answerer.push_button(QMessageBox::Yes);
        window.check_firmware_available();
        // The question and then the error box.
        QCOMPARE(answerer.count(), 2);
        QCOMPARE(answerer.last().title, QStringLiteral("Erro"));
        QCOMPARE(answerer.last().text, QStringLiteral("URL de firmware inválida."));
        QCOMPARE(answerer.last().icon, QMessageBox::Critical);
        // The address is judged before the download dialog is created, so a refusal leaves no
        // dialog behind.
        QVERIFY(!window.dialogs().progress_dialog);
        QCOMPARE(image_requests(), 0);
        // The box alone would not show that the plain server was left alone; the requests recorded
        // by the host do.
        for (const UpdateHost::Request& request : host.requests())
            QVERIFY(request.server != QStringLiteral("http"));
    }

    // The download.

    void download_failure_closes_dialog_and_shows_error_data() {
        // text_part is a piece of the message that the box must contain. Where the server names
        // sizes, the whole message is given, since the numbers tell the user how much arrived.
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("text_part");
        QTest::newRow("404") << host.url(QStringLiteral("/fw/missing.bin")) << "404";
        // The route breaks off after half of the 5000 bytes. Content-Length has announced all of
        // them, so the message can name both numbers.
        const QString truncated = host.url(QStringLiteral("/truncated/fw/K7Q4X_2_4_0.bin"));
        QTest::newRow("truncated")
            << truncated
            << QStringLiteral("Download incompleto: 2500 de 5000 bytes recebidos (%1)")
                   .arg(truncated);
        // Here no length was announced, so only the missing end of the transfer reveals the loss,
        // and the message can name just the 2500 bytes received.
        const QString cut = host.url(QStringLiteral("/nolength-cut/fw/K7Q4X_2_4_0.bin"));
        QTest::newRow("cut without Content-Length")
            << cut
            << QStringLiteral("Download incompleto: 2500 bytes recebidos, sem o fim confirmado "
                              "pelo servidor (%1)")
                   .arg(cut);
        // The target is percent-encoded because it is itself an address inside a query value. No
        // particular text is asked for in this row; what counts is the later check that the plain
        // server saw no request.
        QTest::newRow("redirected to plain http")
            << host.url(QStringLiteral("/redirect?to=") +
                        QString::fromLatin1(QUrl::toPercentEncoding(
                            host.http_base_url() + QStringLiteral("/fw/K7Q4X_2_4_0.bin"))))
            << "";
        QTest::newRow("untrusted certificate")
            << host.untrusted_base_url() + QStringLiteral("/fw/K7Q4X_2_4_0.bin") << "certificate";
        // The server stays silent for 6 seconds, far beyond the 300 ms that the test allows.
        QTest::newRow("silent server")
            << host.url(QStringLiteral("/slowbody/fw/K7Q4X_2_4_0.bin?ms=6000")) << "Tempo esgotado";
    }
    void download_failure_closes_dialog_and_shows_error() {
        QFETCH(QString, url);
        QFETCH(QString, text_part);
        // Lowers only the download's time-out and keeps the 3 seconds for the versions document,
        // which has to arrive before the download can fail.
        UpdateTimings timings = update_timings();
        timings.download_timeout_ms = 300;
        set_update_timings_for_tests(timings);
        host.set_versions(document(QStringLiteral("2.4.0"), url));
        FakePorts ports;
        MainWindow window(ports.lister());
        FormView(window).label_FirmwareVersion->setText(LABEL + QStringLiteral("2.3.1"));
        DialogAnswerer answerer;
        answerer.push_button(QMessageBox::Yes);
        ConsoleCapture console;
        window.check_firmware_available();
        QCOMPARE(answerer.count(), 2);
        QCOMPARE(answerer.last().title, QStringLiteral("Erro"));
        QCOMPARE(answerer.last().icon, QMessageBox::Critical);
        QVERIFY2(answerer.last().text.contains(text_part), qPrintable(answerer.last().text));
        // Nothing ever reaches the plain server, not even through a redirect.
        for (const UpdateHost::Request& request : host.requests())
            QVERIFY(request.server != QStringLiteral("http"));
        // The dialog still exists after the failure but is hidden, so the pointer is checked first
        // and the visibility afterwards.
        QVERIFY(window.dialogs().progress_dialog);
        QCOMPARE(window.dialogs().progress_dialog->windowTitle(),
                 QStringLiteral("Baixando firmware"));
        QVERIFY(!window.dialogs().progress_dialog->isVisible());
        // Nothing of a failed download may stay in the session, because start_firmware_update
        // would take it for a complete image.
        QVERIFY(!window.session().firmware_bytes);
        // The line is the first sign of a flash, so its absence shows that the check stopped at
        // the download.
        QVERIFY(
            !console.contains(QStringLiteral("Iniciando atualização de firmware via XMODEM...")));
    }

    void download_progress_only_with_content_length_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("bar");
        // With a known total the download reports percentages, which set the label's text and
        // bring the bar to 100.
        QTest::newRow("with Content-Length") << "/fw/K7Q4X_2_4_0.bin"
                                             << "Baixando firmware..." << 100;
        // Without a total no percentage can be worked out. The image still arrives whole, but the
        // label and the bar are expected to show no progress of the download.
        QTest::newRow("without Content-Length") << "/nolength/fw/K7Q4X_2_4_0.bin"
                                                << "Enviando imagem..." << 0;
    }
    void download_progress_only_with_content_length() {
        QFETCH(QString, path);
        QFETCH(QString, label);
        QFETCH(int, bar);
        host.set_versions(document(QStringLiteral("2.4.0"), host.url(path)));
        FakePorts ports;
        MainWindow window(ports.lister());
        FormView(window).label_FirmwareVersion->setText(LABEL + QStringLiteral("2.3.1"));
        DialogAnswerer answerer;
        answerer.push_button(QMessageBox::Yes);
        ConsoleCapture console;
        window.check_firmware_available();
        // Downloaded whole, then the flash finds no link.
        QCOMPARE(window.session().firmware_bytes, std::optional<QByteArray>(image));
        // A completed download leads straight into the flash without another question.
        QVERIFY(
            console.contains(QStringLiteral("Iniciando atualização de firmware via XMODEM...")));
        QCOMPARE(answerer.count(), 2);
        QCOMPARE(answerer.last().title, QStringLiteral("Erro"));
        QCOMPARE(answerer.last().text, QStringLiteral("Dispositivo não conectado."));
        // A missing link is shown as a warning, unlike the critical boxes for a bad address or a
        // failed download.
        QCOMPARE(answerer.last().icon, QMessageBox::Warning);
        QVERIFY(window.dialogs().progress_dialog);
        // The title is still that of the download: the flash gave up before its own "Gravando
        // firmware" was set.
        QCOMPARE(window.dialogs().progress_dialog->windowTitle(),
                 QStringLiteral("Baixando firmware"));
        QVERIFY(!window.dialogs().progress_dialog->isVisible());
        QCOMPARE(window.dialogs().progress_dialog->label->text(), label);
        QCOMPARE(window.dialogs().progress_dialog->progress->value(), bar);
        // The image download carries the agent and nothing else of ours.
        for (const UpdateHost::Request& request : host.requests())
            if (request.path.contains(QStringLiteral(".bin"))) {
                QCOMPARE(request.header(QStringLiteral("User-Agent")),
                         QStringLiteral("ZorvexConnect/1.0"));
                QVERIFY(!request.has_header(QStringLiteral("Accept")));
            }
    }

    // Calls the download without a window and collects every percentage passed to the callback.
    void download_firmware_bytes_percents_of_content_length() {
        QList<int> percents;
        const QByteArray got =
            download_firmware_bytes(host.url(QStringLiteral("/fw/K7Q4X_2_4_0.bin")),
                                    [&percents](int p) { percents.append(p); });
        QCOMPARE(got, image);
        // 5000 bytes in pieces of at most 4096.
        QVERIFY(percents.size() >= 2);
        // The first piece is at most 4096 bytes, and 4096 * 100 / 5000 is 81 in whole numbers. A
        // higher first value would mean that the progress was reported too late or worked out
        // wrongly.
        QVERIFY(percents.first() <= 81);
        QCOMPARE(percents.last(), 100);
        // The percentages may repeat but must not go back, or the bar would jump.
        QVERIFY(std::is_sorted(percents.begin(), percents.end()));
    }

    void download_firmware_bytes_refuses_images_over_the_limit_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("accepted");
        // An image of exactly the limit is accepted, and one more byte is refused, with and
        // without Content-Length.
        QTest::newRow("16 MiB announced") << "/fw/at_cap.bin" << true;
        QTest::newRow("16 MiB unannounced") << "/nolength/fw/at_cap.bin" << true;
        QTest::newRow("over 16 MiB announced") << "/fw/over_cap.bin" << false;
        QTest::newRow("over 16 MiB unannounced") << "/nolength/fw/over_cap.bin" << false;
    }
    void download_firmware_bytes_refuses_images_over_the_limit() {
        QFETCH(QString, path);
        QFETCH(bool, accepted);
        const QString url = host.url(path);
        QString failure;
        // Starts at -1 so that a download that threw cannot be mistaken for an empty image of size
        // 0.
        qsizetype size = -1;
        try {
            size = download_firmware_bytes(url).size();
        } catch (const HttpError& e) {
            failure = QString::fromUtf8(e.what());
        }
        if (accepted) {
            QCOMPARE(failure, QString());
            QCOMPARE(size, qsizetype(FIRMWARE_MAX_BYTES));
        } else {
            // The message names the limit and not the size received, so it is the same whether or
            // not the length was announced.
            QCOMPARE(
                failure,
                QStringLiteral("Resposta grande demais (mais de 16777216 bytes) em %1").arg(url));
        }
    }

    // The flash.

    void flash_command_not_written_console_only() {
        FakePorts ports;
        GaugeSimulator sim(&ports);
        // Attached only to prove that no transfer begins; it must still be idle at the end.
        auto receiver = std::make_shared<XmodemReceiver>();
        sim.set_transfer_receiver(receiver);
        // The second argument makes the window's ports. This one refuses to write
        // WRITE_INTERNAL_FLASH, so connecting and reading the version work as usual and only the
        // flash command fails.
        MainWindow window(ports.lister(), [] {
            return std::make_unique<RefusingCommandPort>("WRITE_INTERNAL_FLASH");
        });
        QVERIFY(connect_window(window, sim));
        // Puts the image directly into the session, which is where the flash takes it from, and so
        // does without the question and the download.
        window.session().firmware_bytes = image;
        DialogAnswerer answerer;
        ConsoleCapture console;
        window.start_firmware_update();
        QCOMPARE(answerer.count(), 0);
        // The brackets around the list are needed: the preprocessor does not treat braces as
        // grouping, and the commas between the lines would split the macro's arguments.
        QCOMPARE(
            console.lines(),
            (QStringList{QStringLiteral("Iniciando atualização de firmware via XMODEM..."),
                         QStringLiteral("Erro ao enviar WRITE_INTERNAL_FLASH: escrita recusada")}));
        QVERIFY(!window.dialogs().progress_dialog);
        QCOMPARE(window.session().busy_depth(), 0);
        // Gives the simulator time to react to anything sent by mistake, so that the next check
        // does not pass merely because it came too early.
        QTest::qWait(100);
        QVERIFY(!receiver->started());
        // A refused command does not close the link; the port stays open for further use.
        QVERIFY(window.session().serial && window.session().serial->is_open());
    }

    void flash_dialog_gone_meanwhile_still_reports_success() {
        FakePorts ports;
        GaugeSimulator sim(&ports);
        auto receiver = std::make_shared<XmodemReceiver>();
        receiver->set_expected_length(image.size());
        sim.set_transfer_receiver(receiver);
        MainWindow window(ports.lister());
        QVERIFY(connect_window(window, sim));
        window.session().firmware_bytes = image;
        // Inside a progress report, once some blocks are through.
        bool deleted = false;
        // start_firmware_update returns only when the flash is over, so the dialog has to be
        // deleted from inside it. The timer fires while the flash lets events run.
        QTimer remover;
        connect(&remover, &QTimer::timeout, this, [&] {
            // Waits until the transfer is well under way, and acts only once. In blocks of 128
            // bytes the 5000 bytes make 40, so 10 accepted blocks leave most of the image still to
            // be sent without a dialog.
            if (deleted || !window.dialogs().progress_dialog || receiver->blocks_accepted() < 10)
                return;
            deleted = true;
            delete window.dialogs().progress_dialog.data();
        });
        remover.start(1);
        DialogAnswerer answerer;
        ConsoleCapture console;
        window.start_firmware_update();
        // Without this the test could pass on a flash that had ended before the timer found its
        // moment.
        QVERIFY(deleted);
        QVERIFY(receiver->wait_finished(5000));
        QCOMPARE(receiver->errors(), QStringList{});
        // The loss of the dialog must not cost a single byte: the gauge has the whole image, and
        // the success box appears as usual.
        QCOMPARE(receiver->image(), image);
        QCOMPARE(answerer.count(), 1);
        QCOMPARE(answerer.last().title, QStringLiteral("Sucesso"));
        QCOMPARE(answerer.last().text, SUCCESS_TEXT);
        QCOMPARE(answerer.last().icon, QMessageBox::Information);
        QVERIFY(console.starting_with(QStringLiteral("Erro")).isEmpty());
    }

    // The download itself succeeds with zero bytes, so the refusal comes from the flash step,
    // which treats an empty image like a missing one.
    void flash_empty_image_is_never_sent() {
        host.set_versions(
            document(QStringLiteral("2.4.0"), host.url(QStringLiteral("/fw/empty.bin"))));
        FakePorts ports;
        GaugeSimulator sim(&ports);
        auto receiver = std::make_shared<XmodemReceiver>();
        sim.set_transfer_receiver(receiver);
        MainWindow window(ports.lister());
        QVERIFY(connect_window(window, sim));
        DialogAnswerer answerer;
        answerer.push_button(QMessageBox::Yes);
        window.check_firmware_available();
        // The question and then the refusal.
        QCOMPARE(answerer.count(), 2);
        QCOMPARE(answerer.last().title, QStringLiteral("Erro"));
        QCOMPARE(answerer.last().text, QStringLiteral("Firmware não carregado."));
        QCOMPARE(answerer.last().icon, QMessageBox::Critical);
        QTest::qWait(100);
        QVERIFY(!receiver->started());
        // Looks at the raw bytes from the window as well, since the command could have been sent
        // without a transfer following it.
        QVERIFY(!sim.received().contains("WRITE_INTERNAL_FLASH"));
    }

    // The same message as for an empty image, here with a session in which no download has taken
    // place.
    void flash_without_image_says_not_loaded() {
        FakePorts ports;
        GaugeSimulator sim(&ports);
        MainWindow window(ports.lister());
        QVERIFY(connect_window(window, sim));
        DialogAnswerer answerer;
        window.start_firmware_update();
        QCOMPARE(answerer.count(), 1);
        QCOMPARE(answerer.last().text, QStringLiteral("Firmware não carregado."));
    }

    void check_download_flash_gauge_receives_the_served_image() {
        host.set_versions(
            document(QStringLiteral("2.4.0"), host.url(QStringLiteral("/fw/K7Q4X_2_4_0.bin"))));
        FakePorts ports;
        GaugeSimulator sim(&ports);
        auto receiver = std::make_shared<XmodemReceiver>();
        // The receiver is told what the transfer should announce, so that a deviation appears in
        // errors(), which must be empty at the end.
        receiver->set_expected_operation(1);
        receiver->set_expected_offset(0);
        receiver->set_expected_length(image.size());
        sim.set_transfer_receiver(receiver);
        MainWindow window(ports.lister());
        QVERIFY(connect_window(window, sim));
        // Removes what was exchanged while connecting, so that the last check of this test can
        // demand the flash command as the very first bytes.
        sim.clear_received();

        // A second check that comes due while the image is being written
        // waits until the flash has been reported; the gauge still says
        // 2.3.1 then, so it asks again and is declined.
        int due_during_flash = 0;
        QTimer fire;
        connect(&fire, &QTimer::timeout, this, [&] {
            // The title separates the phases: it is "Baixando firmware" during the download and
            // "Gravando firmware" only during the flash. The counter keeps the timer from asking
            // twice.
            if (due_during_flash == 0 && window.dialogs().progress_dialog &&
                window.dialogs().progress_dialog->windowTitle() ==
                    QStringLiteral("Gravando firmware")) {
                // Counted before the check is called, so that a timer event arriving during that
                // call finds the counter at 1 and does nothing.
                ++due_during_flash;
                QVERIFY(window.session().busy_depth() > 0);
                // Returns at once, as the session is busy, and leaves only a note that a check is
                // pending.
                window.check_firmware_available();
                QVERIFY(window.session().release_check_pending());
            }
        });
        fire.start(1);

        // The three answers are taken in the order of the boxes: Yes to the update, Ok to the
        // success message, and No to the question of the put-off check.
        DialogAnswerer answerer;
        answerer.push_button(QMessageBox::Yes);
        answerer.push_button(QMessageBox::Ok);
        answerer.push_button(QMessageBox::No);
        ConsoleCapture console;
        window.check_firmware_available();

        QVERIFY(receiver->wait_finished(5000));
        QCOMPARE(receiver->command(), QStringLiteral("WRITE_INTERNAL_FLASH"));
        QCOMPARE(receiver->errors(), QStringList{});
        QCOMPARE(receiver->image(), image);
        QCOMPARE(window.session().firmware_bytes, std::optional<QByteArray>(image));
        // At least two and not exactly two, because the put-off check may already have asked its
        // question by now.
        QVERIFY(answerer.count() >= 2);
        QCOMPARE(answerer.seen()[0].title, QStringLiteral("Atualização disponível"));
        QCOMPARE(answerer.seen()[1].title, QStringLiteral("Sucesso"));
        QCOMPARE(answerer.seen()[1].text,
                 QStringLiteral("Imagem enviada com sucesso.\nClique em OK para continuar."));
        QVERIFY(window.dialogs().progress_dialog);
        QCOMPARE(window.dialogs().progress_dialog->windowTitle(),
                 QStringLiteral("Gravando firmware"));
        QVERIFY(!window.dialogs().progress_dialog->isVisible());
        QVERIFY(
            console.contains(QStringLiteral("Iniciando atualização de firmware via XMODEM...")));

        // The put-off check, once, after the flash.
        QCOMPARE(due_during_flash, 1);
        // The put-off check starts from the event loop, so its box may still be to come and has to
        // be waited for.
        QVERIFY(answerer.wait_for_count(3, 5000));
        QCOMPARE(answerer.seen()[2].title, QStringLiteral("Atualização disponível"));
        QCOMPARE(answerer.seen()[2].pressed, QMessageBox::No);
        // One document for each check, but a single image, since the second offer was declined.
        QCOMPARE(document_requests(), 2);
        QCOMPARE(image_requests(), 1);
        QVERIFY(!window.session().release_check_pending());
        QCOMPARE(window.session().busy_depth(), 0);
        // Nothing else went to the gauge between the start of the check and the flash command.
        QVERIFY(sim.received().startsWith(QByteArray(CMD_WRITE_INTERNAL_FLASH)));
    }

    // The image's SHA-256 named by the versions document.

    void sha256_checked_before_flashing_data() {
        // `downloaded` tells where a row is refused: a malformed digest is rejected before the
        // image is requested, while a well-formed wrong one can be found out only by hashing the
        // downloaded bytes.
        QTest::addColumn<QJsonValue>("sha256"); // undefined: no member
        QTest::addColumn<bool>("flashed");
        QTest::addColumn<bool>("downloaded");
        const QString digest = QString::fromLatin1(
            QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex());
        QTest::newRow("no member") << QJsonValue(QJsonValue::Undefined) << true << true;
        QTest::newRow("matches") << QJsonValue(digest) << true << true;
        // The digest is compared without regard to the case of its letters.
        QTest::newRow("matches in capitals") << QJsonValue(digest.toUpper()) << true << true;
        // Index 63 is the last of the 64 hex digits. It becomes 0, or 1 if it was 0 already, so it
        // always changes and stays a valid digit; a comparison that stopped early would miss it.
        QString other = digest;
        other[63] = other[63] == u'0' ? u'1' : u'0';
        QTest::newRow("differs in the last digit") << QJsonValue(other) << false << true;
        QTest::newRow("63 digits") << QJsonValue(digest.left(63)) << false << false;
        // The first digit is replaced and not preceded by the g, so the length is still 64 and
        // only the character is wrong.
        QTest::newRow("not hex") << QJsonValue(QStringLiteral("g") + digest.mid(1)) << false
                                 << false;
        QTest::newRow("not a text") << QJsonValue(12) << false << false;
    }
    void sha256_checked_before_flashing() {
        QFETCH(QJsonValue, sha256);
        QFETCH(bool, flashed);
        QFETCH(bool, downloaded);
        // Built here because document() has no parameter for the Sha256 member.
        QJsonObject object{
            {QStringLiteral("Model"), QStringLiteral("K7Q4X")},
            {QStringLiteral("LatestVersion"), QStringLiteral("2.4.0")},
            {QStringLiteral("DownloadUrl"), host.url(QStringLiteral("/fw/K7Q4X_2_4_0.bin"))}};
        if (!sha256.isUndefined())
            object.insert(QStringLiteral("Sha256"), sha256);
        host.set_versions(QJsonDocument(object).toJson(QJsonDocument::Compact));
        FakePorts ports;
        GaugeSimulator sim(&ports);
        auto receiver = std::make_shared<XmodemReceiver>();
        receiver->set_expected_length(image.size());
        sim.set_transfer_receiver(receiver);
        MainWindow window(ports.lister());
        QVERIFY(connect_window(window, sim));
        sim.clear_received();

        DialogAnswerer answerer;
        answerer.push_button(QMessageBox::Yes);
        // Closes the success box, or the error box in the rows that are refused.
        answerer.push_button(QMessageBox::Ok);
        window.check_firmware_available();
        QCOMPARE(image_requests(), downloaded ? 1 : 0);
        if (flashed) {
            QVERIFY(receiver->wait_finished(5000));
            QCOMPARE(receiver->image(), image);
            QCOMPARE(answerer.last().title, QStringLiteral("Sucesso"));
            // The remaining checks describe a refusal and do not apply to a completed flash.
            return;
        }
        QCOMPARE(answerer.count(), 2);
        QCOMPARE(answerer.last().title, QStringLiteral("Erro"));
        QCOMPARE(answerer.last().icon, QMessageBox::Critical);
        QVERIFY2(answerer.last().text.startsWith(
                     QStringLiteral("Verificação SHA-256 do firmware falhou: ")),
                 qPrintable(answerer.last().text));
        // Nothing went to the gauge, and nothing is kept for a later flash.
        QTest::qWait(200);
        // Checked after a pause, so that a command sent late would still be noticed.
        QVERIFY(!sim.received().contains("WRITE_INTERNAL_FLASH"));
        // The downloaded bytes must be gone from the session, or a later start_firmware_update
        // would send an image whose digest did not match.
        QVERIFY(!window.session().firmware_bytes);
        QCOMPARE(window.session().busy_depth(), 0);
    }

    // Putting off a check.

    void deferral_during_transfer_runs_once_after_it() {
        // The same version as the gauge's, so the check ends after its console lines and opens no
        // box that would need an answer.
        host.set_versions(document(QStringLiteral("2.3.1")));
        FakePorts ports;
        GaugeSimulator sim(&ports);
        MainWindow window(ports.lister());
        QVERIFY(connect_window(window, sim));
        ConsoleCapture console;
        {
            // Marks the session as busy until the end of the block, as a real transfer would; the
            // closing brace is what releases the check.
            TransferScope transfer(window.session());
            window.check_firmware_available();
            window.check_firmware_available();
            QTest::qWait(400);
            // The third call, made after a pause, must neither go through nor add a second check
            // to the one already pending.
            window.check_firmware_available();
            QVERIFY(window.session().release_check_pending());
            QCOMPARE(document_requests(), 0);
        }
        // Nobody calls the check again: it has to start by itself once the transfer is over.
        QVERIFY(GaugeSimulator::wait_until([&] { return document_requests() == 1; }, 3000));
        // Leaves time for a second or third run, so that the next line proves the three calls were
        // merged into one.
        QTest::qWait(700);
        QCOMPARE(document_requests(), 1);
        QVERIFY(!window.session().release_check_pending());
        QVERIFY(console.contains(QStringLiteral("Versão atual: (2, 3, 1)")));
    }

    void deferral_during_modal_dialog_runs_after_it_closes() {
        host.set_versions(document(QStringLiteral("2.3.1")));
        FakePorts ports;
        GaugeSimulator sim(&ports);
        MainWindow window(ports.lister());
        QVERIFY(connect_window(window, sim));
        QDialog modal(&window);
        modal.setModal(true);
        // show() and not exec(), so that the test goes on while the dialog is open.
        modal.show();
        // The check must not be called before Qt reports the dialog as the active modal one, or it
        // would run at once instead of being put off.
        QVERIFY(GaugeSimulator::wait_until(
            [] { return QApplication::activeModalWidget() != nullptr; }, 2000));
        window.check_firmware_available();
        window.check_firmware_available();
        // Here the session is not in a transfer; the open dialog alone has to hold the check back
        // for all this time.
        QTest::qWait(700);
        QCOMPARE(document_requests(), 0);
        QVERIFY(window.session().release_check_pending());
        modal.close();
        QVERIFY(GaugeSimulator::wait_until([&] { return document_requests() == 1; }, 3000));
        QTest::qWait(700);
        QCOMPARE(document_requests(), 1);
    }

    void deferral_dropped_when_link_closed_meanwhile() {
        host.set_versions(document(QStringLiteral("2.3.1")));
        FakePorts ports;
        GaugeSimulator sim(&ports);
        MainWindow window(ports.lister());
        QVERIFY(connect_window(window, sim));
        {
            TransferScope transfer(window.session());
            window.check_firmware_available();
            // The link goes away while the check is still waiting. When the block ends, the
            // session is free again but has no port.
            sim.unplug();
            window.session().close_serial();
        }
        QTest::qWait(700);
        // The pending check is dropped and not merely delayed: no request is made, and the mark is
        // cleared as well, so it cannot run on a later connection.
        QCOMPARE(document_requests(), 0);
        QVERIFY(!window.session().release_check_pending());
    }
};

// Supplies main() with the application object that the widgets need and runs the private slots
// above. The moc file is included after it because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_MAIN(TestFirmware)
#include "test_firmware.moc"
