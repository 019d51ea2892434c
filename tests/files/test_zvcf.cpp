// Setup file text and file access: the exact bytes of a written file, the
// replacement that never loses the old file, the checks on reading outside
// input, and the strict field conversions of a file save.
#include "common/decimal_text.h"
#include "files/zvcf_file.h"
#include "support/file_size_limit.h"
#include "support/test_files.h"
#include "support/unprivileged_run.h"
#include "support/zvcf_example.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <optional>

// Qt needs these declarations to carry the optionals as data column types in addColumn and QFETCH.
// The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

using Json = nlohmann::ordered_json;

// The document of the worked example, members in the order of the layout.
Json worked_example() {
    // The JSON type keeps insertion order and the text is compared byte for byte, so moving one of
    // these assignments changes the written file and breaks the tests against WORKED_EXAMPLE_TEXT.
    Json page0 = Json::object();
    page0["ExternArc"] = 12;
    page0["MainQuadrant"] = 11;
    page0["LeftSuperiorQuadrant"] = 5;
    page0["LeftInferiorQuadrant"] = 15;
    page0["RightSuperiorQuadrant"] = 13;
    // An unused slot is kept as a null member, not left out.
    page0["RightInferiorQuadrant"] = nullptr;
    Json page1 = Json::object();
    page1["ExternArc"] = 20;
    page1["MainQuadrant"] = 12;
    page1["LeftSuperiorQuadrant"] = 82;
    page1["LeftInferiorQuadrant"] = 4;
    page1["RightSuperiorQuadrant"] = 92;
    page1["RightInferiorQuadrant"] = 47;
    Json screens = Json::object();
    // Screens are an object keyed by the page number as text, not a list. The "page_qtd" set below
    // is a separate member and has to be kept in step with them by hand.
    screens["0"] = page0;
    screens["1"] = page1;
    Json pages = Json::object();
    pages["page_qtd"] = 2;
    pages["screens"] = screens;
    Json turbo = Json::object();
    // This has to be a double: an integer 1 would be written without its fraction part.
    turbo["Alert"] = 1.0;
    turbo["ZeroPowerOn"] = true;
    Json shift = Json::object();
    shift["ShiftLightThrs"] = 6500;
    shift["BlinkMode"] = false;
    Json oxygen = Json::object();
    oxygen["HallmeterLeanValue"] = 0.45;
    oxygen["HallmeterRichValue"] = 0.8;
    Json parameters = Json::object();
    parameters["Turbo"] = turbo;
    parameters["Shift"] = shift;
    parameters["Oxygen"] = oxygen;
    parameters["FlexSensorType"] = 1;
    parameters["BoostSensorType"] = 2;
    Json data = Json::object();
    data["app"] = "ZorvexConnect";
    data["version"] = "1.9.2";
    data["pages"] = pages;
    data["parameters"] = parameters;
    return data;
}

} // namespace

// The tests run without shared files: each one that touches the disk works in its own
// QTemporaryDir, which is removed with its contents when the test function returns. Failures of
// saving and loading arrive as ZvcfError exceptions, so a plain call without a try block is itself
// a check that the operation succeeds.
class TestZvcf : public QObject {
    Q_OBJECT

private slots:
    void worked_example_is_written_byte_for_byte();
    void worked_example_on_disk_has_no_final_line_ending();
    void no_pages_writes_empty_screens_on_one_line();
    void save_replaces_existing_file();
    void save_failing_mid_write_keeps_old_file_whole();
    void save_to_missing_folder_or_folder_fails_data();
    void save_to_missing_folder_or_folder_fails();
    void save_in_folder_that_refuses_new_files_data();
    void save_in_folder_that_refuses_new_files();
    void load_round_trip_keeps_member_order();
    void load_rejects_bad_input_data();
    void load_rejects_bad_input();
    void save_refuses_what_open_would_refuse_data();
    void save_refuses_what_open_would_refuse();
    void load_missing_file_fails();
    void load_folder_fails();
    void load_oversized_file_is_refused_unread();
    void load_size_limit_data();
    void load_size_limit();
    void strict_decimal_data();
    void strict_decimal();
    void strict_whole_data();
    void strict_whole();
};

// The reference text is converted to the line endings of the platform first, because zvcf_text
// already produces those.
void TestZvcf::worked_example_is_written_byte_for_byte() {
    QCOMPARE(QByteArray::fromStdString(zvcf_text(worked_example())),
             with_platform_newlines(WORKED_EXAMPLE_TEXT));
}

void TestZvcf::worked_example_on_disk_has_no_final_line_ending() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("carro.zvcf"));
    save_zvcf(path, worked_example());
    const QByteArray bytes = read_all(path);
    QCOMPARE(bytes, with_platform_newlines(WORKED_EXAMPLE_TEXT));
    // The comparison above covers this as well, but the separate check keeps the rule in force if
    // the reference text itself ever gains a final newline.
    QVERIFY(bytes.endsWith('}'));
}

void TestZvcf::no_pages_writes_empty_screens_on_one_line() {
    Json data = worked_example();
    // The count and the screens are changed together so that the document stays consistent.
    data["pages"]["page_qtd"] = 0;
    data["pages"]["screens"] = Json::object();
    const QByteArray text = QByteArray::fromStdString(zvcf_text(data));
    QVERIFY(
        text.contains(with_platform_newlines("    \"page_qtd\": 0,\n    \"screens\": {}\n  },")));
}

void TestZvcf::save_replaces_existing_file() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("carro.zvcf"));
    // The old file is far longer than the new text of some 900 bytes. A save that overwrote it
    // without shortening it would leave a tail of x behind and fail the comparison.
    QVERIFY(write_all(path, QByteArray(4000, 'x')));
    save_zvcf(path, worked_example());
    QCOMPARE(read_all(path), with_platform_newlines(WORKED_EXAMPLE_TEXT));
    // Nothing of the temporary file is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("carro.zvcf")});
}

void TestZvcf::save_failing_mid_write_keeps_old_file_whole() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("carro.zvcf"));
    const QByteArray old = "{\"app\": \"old\"}";
    QVERIFY(write_all(path, old));
    bool failed = false;
    {
        // The limit object lives only in this inner block, so the checks on the old file come
        // after its end. With 64 bytes allowed, the write starts but cannot finish.
        FileSizeLimit limit(64); // the new text is some 900 bytes
        try {
            save_zvcf(path, worked_example());
        } catch (const ZvcfError& e) {
            failed = true;
            QVERIFY(QString::fromUtf8(e.what()).startsWith(QStringLiteral("não foi possível")));
        }
    }
    // Without this flag the test would also pass if the save returned normally without writing
    // anything.
    QVERIFY(failed);
    QCOMPARE(read_all(path), old);
    // The half-written temporary file must be gone too; hidden files are listed so that one with a
    // leading dot is also found.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("carro.zvcf")});
}

void TestZvcf::save_to_missing_folder_or_folder_fails_data() {
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("make_folder");
    QTest::newRow("missing folder") << QStringLiteral("nao/existe/carro.zvcf") << false;
    QTest::newRow("path is a folder") << QStringLiteral("pasta.zvcf") << true;
}

void TestZvcf::save_to_missing_folder_or_folder_fails() {
    QFETCH(QString, relative);
    QFETCH(bool, make_folder);
    QTemporaryDir dir;
    const QString path = dir.filePath(relative);
    if (make_folder) {
        QVERIFY(QDir(dir.path()).mkdir(relative));
        // A file inside the folder shows afterwards that the failed save neither replaced nor
        // emptied the folder.
        QVERIFY(write_all(path + QStringLiteral("/inside.txt"), "kept"));
    }
    QVERIFY_THROWS_EXCEPTION(ZvcfError, save_zvcf(path, worked_example()));
    if (make_folder) {
        QVERIFY(QFileInfo(path).isDir());
        QCOMPARE(read_all(path + QStringLiteral("/inside.txt")), QByteArray("kept"));
    } else {
        QVERIFY(!QFileInfo::exists(path));
    }
}

// The size limit decides how far a rewrite in place gets. With 300 bytes the new text does not fit
// but the old one does, so it can be restored; with 40 bytes neither fits and the file is left cut
// short.
void TestZvcf::save_in_folder_that_refuses_new_files_data() {
    QTest::addColumn<bool>("file_writable");
    QTest::addColumn<qint64>("size_limit"); // 0: none
    QTest::addColumn<QString>("outcome");   // "written", "restored", "incomplete", "refused"
    QTest::newRow("written in place") << true << qint64(0) << "written";
    // The new text is some 900 bytes, the old one 100.
    QTest::newRow("stops part way, old text put back") << true << qint64(300) << "restored";
    QTest::newRow("stops part way, old text too long to put back")
        << true << qint64(40) << "incomplete";
    QTest::newRow("file not writable either") << false << qint64(0) << "refused";
}

void TestZvcf::save_in_folder_that_refuses_new_files() {
    // No temporary file can be made beside the file, so the safe
    // replacement is impossible; a writable file is then rewritten in place.
    // Root ignores folder permissions: as root the check runs again in a
    // child process as the unprivileged user nobody.
    if (geteuid() == 0) {
        // The process that runs as root leaves after this step, so the permission checks below are
        // carried out only by a user to whom they apply.
        RERUN_AS_NOBODY();
        return;
    }
    QFETCH(bool, file_writable);
    QFETCH(qint64, size_limit);
    QFETCH(QString, outcome);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("carro.zvcf"));
    // The text is 9 + 84 + 2 = 95 bytes long, which has to stay between the two size limits of the
    // rows, 40 and 300.
    const QByteArray old = "{\"app\": \"" + QByteArray(84, 'o') + "\"}";
    QVERIFY(write_all(path, old));
    QFile::setPermissions(path,
                          file_writable ? QFile::ReadOwner | QFile::WriteOwner : QFile::ReadOwner);
    // Without write permission on the folder no file can be created, renamed or deleted in it,
    // while the existing file can still be reached and opened. The file's own permissions are set
    // separately above and decide whether it can be rewritten.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    QString error;
    {
        // The optional lets the limit exist for some rows only; a size of 0 leaves it unset. It
        // ends with this block, before the checks read the file.
        std::optional<FileSizeLimit> limit;
        if (size_limit > 0)
            limit.emplace(static_cast<rlim_t>(size_limit));
        try {
            save_zvcf(path, worked_example());
        } catch (const ZvcfError& e) {
            error = QString::fromUtf8(e.what());
        }
    }
    // Write permission comes back before the first check that could leave the function early.
    // Otherwise the temporary folder could not delete the file in it and would stay on the disk.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Only ever the one file: no temporary file could be made.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("carro.zvcf")});
    const QByteArray now = read_all(path);
    // The middle part shared by the messages for "restored" and "incomplete". It tells the user
    // that the file was rewritten directly; the ending says what became of the old content.
    const QString in_place = QStringLiteral(
        "A pasta não permite criar o arquivo temporário de uma gravação segura, por isso o "
        "arquivo foi regravado diretamente, e a gravação parou no meio: ");
    if (outcome == QStringLiteral("written")) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(now, with_platform_newlines(WORKED_EXAMPLE_TEXT));
    } else if (outcome == QStringLiteral("restored")) {
        // Only the start and the end of the message are compared, which leaves whatever stands
        // between them, such as a path or a system error, free to vary.
        QVERIFY2(error.startsWith(QStringLiteral("não foi possível gravar o arquivo")),
                 qPrintable(error));
        QVERIFY2(error.endsWith(in_place +
                                QStringLiteral("o conteúdo anterior do arquivo foi restaurado")),
                 qPrintable(error));
        QCOMPARE(now, old);
    } else if (outcome == QStringLiteral("incomplete")) {
        QVERIFY2(error.endsWith(in_place + QStringLiteral("o arquivo ficou incompleto e o "
                                                          "conteúdo anterior não pôde ser "
                                                          "restaurado")),
                 qPrintable(error));
        // The file holds exactly as many bytes as the limit allowed, 40 in this row, so neither
        // the new nor the old text is complete.
        QCOMPARE(now.size(), size_limit);
    } else {
        // With the file itself read-only, the message is the one about creating a file. No rewrite
        // was started, and the old text is untouched.
        QVERIFY2(error.startsWith(QStringLiteral("não foi possível criar o arquivo")),
                 qPrintable(error));
        QCOMPARE(now, old);
    }
}

void TestZvcf::load_round_trip_keeps_member_order() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("carro.zvcf"));
    Json data = worked_example();
    // A record in a foreign key order, and pages out of index order.
    Json odd = Json::object();
    odd["RightInferiorQuadrant"] = 5;
    odd["ExternArc"] = nullptr;
    Json screens = Json::object();
    screens["1"] = data["pages"]["screens"]["1"];
    // Page "0" is added after page "1", and its record has only two of the six slots, in reverse
    // order. Loading must neither sort the members nor fill in the missing ones.
    screens["0"] = odd;
    data["pages"]["screens"] = screens;
    save_zvcf(path, data);
    const Json back = load_zvcf(path);
    QCOMPARE(back, data);
    QCOMPARE(back["pages"]["screens"].begin().key(), std::string("1"));
    QCOMPARE(back["pages"]["screens"]["0"].begin().key(), std::string("RightInferiorQuadrant"));
    // The JSON library treats 1 and 1.0 as equal, so the comparison of the whole document would
    // miss an alert that came back as an integer. This check makes sure that the fraction part
    // survives the trip.
    QVERIFY(back["parameters"]["Turbo"]["Alert"].is_number_float());
}

void TestZvcf::load_rejects_bad_input_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    // The object after the mark is valid, so the byte-order mark alone causes the refusal.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{}") << QStringLiteral("BOM");
    // 0xC3 announces a two-byte character, but 0x28 is a plain opening bracket and cannot continue
    // it.
    QTest::newRow("invalid UTF-8")
        << QByteArray("{\"app\": \"\xC3\x28\"}") << QStringLiteral("UTF-8");
    // 0xC0 0xAF spells the slash in two bytes where one is enough, which UTF-8 forbids.
    QTest::newRow("overlong UTF-8")
        << QByteArray("{\"app\": \"\xC0\xAF\"}") << QStringLiteral("UTF-8");
    // These three bytes encode U+D800, half of a UTF-16 surrogate pair, which is not a character
    // of its own and is not allowed in UTF-8.
    QTest::newRow("encoded surrogate")
        << QByteArray("{\"app\": \"\xED\xA0\x80\"}") << QStringLiteral("UTF-8");
    // 0xE3 is a letter in Latin-1, but in UTF-8 it opens a three-byte sequence that the following
    // "o" breaks.
    QTest::newRow("Latin-1 text") << QByteArray("{\"app\": \"S\xE3o\"}") << QStringLiteral("UTF-8");
    QTest::newRow("not JSON") << QByteArray("app = ZorvexConnect") << QStringLiteral("JSON");
    QTest::newRow("empty file") << QByteArray() << QStringLiteral("JSON");
    QTest::newRow("trailing garbage") << QByteArray("{} {}") << QStringLiteral("JSON");
    QTest::newRow("comment") << QByteArray("{/* x */}") << QStringLiteral("JSON");
    // The parser would stop at the NUL and take the object before it.
    QTest::newRow("NUL after the object") << QByteArray("{}\0{\"x\"", 7) << QStringLiteral("nulo");
    // The brackets are balanced, so depth is the only reason to refuse this text.
    QTest::newRow("nested too deep")
        << (QByteArray(100, '[') + QByteArray(100, ']')) << QStringLiteral("aninhado");
    // The parser's own exception for a number beyond a double used to reach
    // the Open error box in English.
    QTest::newRow("number overflow")
        << QByteArray("1e400") << QStringLiteral("número grande demais");
    QTest::newRow("negative overflow in a member")
        << QByteArray(R"({"parameters": {"Turbo": {"Alert": -1e400}}})")
        << QStringLiteral("número grande demais");
    // Depth has to be limited below the top level as well. At 30000 levels, code that calls itself
    // once per level could exhaust the stack.
    QTest::newRow("deep nesting inside a member")
        << (QByteArray("{\"app\": ") + QByteArray(30000, '[') + QByteArray(30000, ']') + "}")
        << QStringLiteral("aninhado");
}

void TestZvcf::load_rejects_bad_input() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ruim.zvcf"));
    QVERIFY(write_all(path, bytes));
    try {
        load_zvcf(path);
        // Reached only when load_zvcf returns without throwing, so an accepted file counts as a
        // failure.
        QFAIL("the file was accepted");
    } catch (const ZvcfError& e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(reason), e.what());
    }
}

void TestZvcf::save_refuses_what_open_would_refuse_data() {
    QTest::addColumn<QByteArray>("record"); // page 0 of the worked example
    QTest::addColumn<QString>("reason");    // empty: written
    QByteArray zeros = "{\"ExternArc\": [0";
    // Counting starts at 1 because the text above already holds the first zero, which makes 20000
    // in all.
    for (int i = 1; i < 20000; ++i)
        zeros += ", 0";
    zeros += "]}";
    // 260 KB once written one zero a line.
    QTest::newRow("20000 zeros") << zeros << QStringLiteral("grande demais");
    // The record is one object around 29 lists, 30 levels. In the file it sits inside three more
    // objects, the document, "pages" and "screens", for 33 levels in total. The next row has one
    // list fewer, reaches 32 and is accepted.
    QTest::newRow("nested 30 deep")
        << QByteArray("{\"a\": " + QByteArray(29, '[') + QByteArray(29, ']') + "}")
        << QStringLiteral("aninhado fundo demais");
    QTest::newRow("nested 29 deep")
        << QByteArray("{\"a\": " + QByteArray(28, '[') + QByteArray(28, ']') + "}") << QString();
}

// Saving and opening must agree on their limits, otherwise a user could write a file that can no
// longer be opened. A refused save has to leave no file, and an accepted one must load back to the
// same document.
void TestZvcf::save_refuses_what_open_would_refuse() {
    QFETCH(QByteArray, record);
    QFETCH(QString, reason);
    Json data = worked_example();
    data["pages"]["screens"]["0"] = Json::parse(record.constBegin(), record.constEnd());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("limite.zvcf"));
    try {
        save_zvcf(path, data);
        // A save that succeeds is right only for a row without a reason; the text "written" is
        // what a failing row then reports.
        QVERIFY2(reason.isEmpty(), "written");
    } catch (const ZvcfError& e) {
        QVERIFY2(!reason.isEmpty() && QString::fromUtf8(e.what()).contains(reason), e.what());
        QVERIFY(!QFile::exists(path));
        return;
    }
    QCOMPARE(load_zvcf(path), data);
}

void TestZvcf::load_missing_file_fails() {
    QTemporaryDir dir;
    QVERIFY_THROWS_EXCEPTION(ZvcfError, load_zvcf(dir.filePath(QStringLiteral("nada.zvcf"))));
}

void TestZvcf::load_folder_fails() {
    QTemporaryDir dir;
    QVERIFY_THROWS_EXCEPTION(ZvcfError, load_zvcf(dir.path()));
}

void TestZvcf::load_oversized_file_is_refused_unread() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("grande.zvcf"));
    QByteArray big = "{\"app\": \"";
    // The padding alone fills the whole allowance, and the 11 bytes around it push the file over.
    // The text is valid JSON otherwise, so its size is the only ground for refusal.
    big += QByteArray(ZVCF_MAX_FILE_SIZE, 'a');
    big += "\"}";
    QVERIFY(write_all(path, big));
    try {
        load_zvcf(path);
        QFAIL("the file was accepted");
    } catch (const ZvcfError& e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("grande")), e.what());
    }
}

void TestZvcf::load_size_limit_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("accepted");
    // A real file is about a kilobyte; 64 KiB leaves room for every hand edit.
    QTest::newRow("64 KiB") << 64 * 1024 << true;
    QTest::newRow("64 KiB + 1") << 64 * 1024 + 1 << false;
}

// Builds a valid document of exactly the given size, so that the two rows differ by a single byte
// of padding and test the limit from both sides.
void TestZvcf::load_size_limit() {
    QFETCH(int, size);
    QFETCH(bool, accepted);
    // Page members, as many as the size holds: the shape of a file that
    // makes the parse work hardest per byte. The padding string fills it up
    // to exactly `size` bytes.
    QByteArray bytes = "{\"pages\": {\"screens\": {";
    // Used only for its length, never appended. Together with the spare 32 bytes it reserves 46,
    // more than the 21 bytes of the real closing text, so the padding length below cannot become
    // negative.
    const QByteArray end = "}}, \"pad\": \"\"}";
    int members = 0;
    for (;; ++members) {
        const QByteArray member = "\"" + QByteArray::number(members) + "\": {}, ";
        if (bytes.size() + member.size() + end.size() + 32 > size)
            break;
        bytes += member;
    }
    // The extra member "x" follows the comma left by the last numbered member, because JSON does
    // not allow a comma before the closing brace.
    bytes += "\"x\": {}}}, \"pad\": \"";
    // The 2 stands for the closing quote and brace that are added next.
    bytes += QByteArray(size - bytes.size() - 2, 'a');
    bytes += "\"}";
    QCOMPARE(bytes.size(), size);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("paginas.zvcf"));
    QVERIFY(write_all(path, bytes));
    if (accepted) {
        const Json data = load_zvcf(path);
        // The added 1 is the member "x", which the loop did not count.
        QCOMPARE(data["pages"]["screens"].size(), static_cast<std::size_t>(members) + 1);
        // Guards the test itself: members take 9 to 12 bytes each, so about 5500 fit into 64 KiB.
        // A much lower number would mean that the file is mostly padding.
        QVERIFY(members > 5000);
        return;
    }
    try {
        load_zvcf(path);
        QFAIL("the file was accepted");
    } catch (const ZvcfError& e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("grande demais")), e.what());
    }
}

// The conversion accepts a sign, a point at either end and an exponent, and gives an empty
// optional for the rest. It is stricter than the fields of the Save command, where "1,5" is read
// as 1.5 and a blank becomes 0.
void TestZvcf::strict_decimal_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<double>>("expected");
    using D = std::optional<double>;
    QTest::newRow("1.00") << QStringLiteral("1.00") << D(1.0);
    QTest::newRow("0.45") << QStringLiteral("0.45") << D(0.45);
    QTest::newRow("blanks around") << QStringLiteral("  2.25\t") << D(2.25);
    QTest::newRow("whole") << QStringLiteral("7") << D(7.0);
    QTest::newRow("negative") << QStringLiteral("-0.5") << D(-0.5);
    QTest::newRow("plus sign") << QStringLiteral("+3") << D(3.0);
    QTest::newRow("leading point") << QStringLiteral(".5") << D(0.5);
    QTest::newRow("trailing point") << QStringLiteral("5.") << D(5.0);
    QTest::newRow("exponent") << QStringLiteral("1e-05") << D(1e-05);
    QTest::newRow("exponent upper") << QStringLiteral("1.5E+16") << D(1.5e16);
    QTest::newRow("empty") << QString() << D();
    QTest::newRow("blanks only") << QStringLiteral("   ") << D();
    QTest::newRow("comma") << QStringLiteral("1,5") << D();
    QTest::newRow("two points") << QStringLiteral("1.2.3") << D();
    QTest::newRow("point alone") << QStringLiteral(".") << D();
    QTest::newRow("sign alone") << QStringLiteral("-") << D();
    QTest::newRow("letters") << QStringLiteral("abc") << D();
    QTest::newRow("unit") << QStringLiteral("1.5bar") << D();
    QTest::newRow("blank inside") << QStringLiteral("1 5") << D();
    QTest::newRow("infinity") << QStringLiteral("inf") << D();
    QTest::newRow("nan") << QStringLiteral("nan") << D();
    QTest::newRow("hex") << QStringLiteral("0x10") << D();
    QTest::newRow("exponent without digits") << QStringLiteral("1e") << D();
    // A number outside the range of a double is refused and does not turn into infinity.
    QTest::newRow("too large for a double") << QStringLiteral("1e999") << D();
    // These are the digit one in other scripts, U+0661 here and U+FF11 below. Unicode classes both
    // as decimal digits, so a check for digits in general would let them pass.
    QTest::newRow("Arabic-Indic digits") << QString::fromUtf8("\xD9\xA1") << D();
    QTest::newRow("full-width digit") << QString::fromUtf8("\xEF\xBC\x91") << D();
}

void TestZvcf::strict_decimal() {
    QFETCH(QString, text);
    QFETCH(std::optional<double>, expected);
    // The optionals are compared with their own equality, so the numbers must match exactly,
    // without the tolerance that QCOMPARE gives plain doubles.
    QCOMPARE(parse_strict_decimal(text), expected);
}

void TestZvcf::strict_whole_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<qint64>>("expected");
    using W = std::optional<qint64>;
    QTest::newRow("6500") << QStringLiteral("6500") << W(6500);
    QTest::newRow("blanks around") << QStringLiteral(" 6500 ") << W(6500);
    // The Save command caps this same text at 4294967295; here the number is kept as typed.
    QTest::newRow("not clamped") << QStringLiteral("99999999999") << W(99999999999LL);
    QTest::newRow("negative") << QStringLiteral("-10") << W(-10);
    QTest::newRow("plus sign") << QStringLiteral("+7") << W(7);
    QTest::newRow("largest") << QStringLiteral("9223372036854775807")
                             << W(std::numeric_limits<qint64>::max());
    // The negative range reaches one further than the positive one, so a conversion that reads the
    // digits as a positive qint64 and then negates them would refuse this value.
    QTest::newRow("smallest") << QStringLiteral("-9223372036854775808")
                              << W(std::numeric_limits<qint64>::min());
    // One above the largest value is refused, neither capped nor wrapped to a negative number.
    QTest::newRow("beyond 64 bits") << QStringLiteral("9223372036854775808") << W();
    QTest::newRow("6500.0") << QStringLiteral("6500.0") << W();
    // The point could be meant as a thousands separator or as a decimal point, and the text is
    // refused instead of being taken as 6 or 6500. Even "6500.0" above, whose value is whole, is
    // not accepted.
    QTest::newRow("6.500") << QStringLiteral("6.500") << W();
    QTest::newRow("exponent") << QStringLiteral("65e2") << W();
    QTest::newRow("empty") << QString() << W();
    QTest::newRow("sign alone") << QStringLiteral("+") << W();
    QTest::newRow("letters") << QStringLiteral("rpm") << W();
    QTest::newRow("blank inside") << QStringLiteral("65 00") << W();
}

void TestZvcf::strict_whole() {
    QFETCH(QString, text);
    QFETCH(std::optional<qint64>, expected);
    QCOMPARE(parse_strict_whole(text), expected);
}

// Provides the main function with a QCoreApplication but no window system. The include after it
// brings in the code that moc generates for the test class, which is needed because the class is
// defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestZvcf)
#include "test_zvcf.moc"
