// Save and Save As in a real main window through the real file dialog: the
// bytes written, the name the file gets, the prompt before replacing one, what
// the saved document holds, and every way a save can be abandoned (told to
// the user in an "Erro" box, old file whole).
#include "files/zvcf_file.h"
#include "support/console_capture.h"
#include "support/document_fixture.h"
#include "support/file_size_limit.h"
#include "support/unprivileged_run.h"
#include "support/zvcf_example.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QtTest>

#include <sys/resource.h>
#include <unistd.h>

#include <optional>

using Json = nlohmann::ordered_json;

// Runs the window's save actions against files in a test folder and then compares three things:
// the bytes on disk, the document's path and unsaved mark, and the dialogs that were shown. Where
// a file dialog or a question is expected, its answer is queued on answerer_ first, because the
// dialog is answered while the action call is still running. The same object records what was
// shown, and errors_seen() and count() are read afterwards. Failures are provoked through bad
// field text, folder and file permissions, or a temporary file size limit. Functions ending in
// _data supply the rows for the test of the same name.
class TestDocumentSave : public QObject, DocumentFixture {
    Q_OBJECT

private slots:
    void initTestCase() { init_test_case(); }
    // Qt Test calls init() and cleanup() around each data row, not just once per function. Tests
    // that list the folder and expect exactly one file depend on that: a file left by the row
    // before would make the comparison fail.
    void init() { set_up(); }
    void cleanup() { tear_down(); }

    void save_as_worked_example_byte_for_byte();
    void save_as_naming_data();
    void save_as_naming();
    void save_as_appended_name_exists_asks_before_replacing_data();
    void save_as_appended_name_exists_asks_before_replacing();
    void save_as_dialog_cancelled_changes_nothing();
    void save_bound_rewrites_file_and_clears_mark();
    void save_bad_field_text_abandons_data();
    void save_bad_field_text_abandons();
    void save_as_bad_field_text_does_not_bind();
    void save_as_unwritable_path_abandons_data();
    void save_as_unwritable_path_abandons();
    void save_write_fails_midway_keeps_old_file();
    void save_in_folder_that_refuses_new_files_data();
    void save_in_folder_that_refuses_new_files();
    void save_refused_by_permissions_data();
    void save_refused_by_permissions();
    void save_as_new_file_on_a_full_disk_leaves_nothing();
    void collect_edge_cases_data();
    void collect_edge_cases();
    void unticked_boost_sensor_survives_the_file();
};

void TestDocumentSave::save_as_worked_example_byte_for_byte() {
    build_worked_example();
    const QString file = path(QStringLiteral("exemplo.zvcf"));
    answerer_->push_file(file);
    w().action_save_as();
    // Raw bytes are compared, so the expected text first goes through with_platform_newlines to
    // get the line endings a saved file has here.
    QCOMPARE(read_all(file), with_platform_newlines(WORKED_EXAMPLE_TEXT));
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect - exemplo.zvcf"));
    // A count of one also rules out a replace question or an error box.
    QCOMPARE(answerer_->count(), 1);
    QCOMPARE(answerer_->last().type, QStringLiteral("QFileDialog"));
    QCOMPARE(answerer_->last().title, QStringLiteral("Salvar como"));
    // For a file dialog the recorded text is the name filter, not a message.
    QCOMPARE(answerer_->last().text, QStringLiteral("Configuração Zorvex (*.zvcf)"));
}

// The suffix test is case-sensitive: "carro.ZVCF" does not count as ending in ".zvcf" and becomes
// "carro.ZVCF.zvcf", while "carro.zvcf" is left alone.
void TestDocumentSave::save_as_naming_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("no suffix") << QStringLiteral("carro") << QStringLiteral("carro.zvcf");
    QTest::newRow("upper-case suffix")
        << QStringLiteral("carro.ZVCF") << QStringLiteral("carro.ZVCF.zvcf");
    QTest::newRow("suffix as typed")
        << QStringLiteral("carro.zvcf") << QStringLiteral("carro.zvcf");
}

void TestDocumentSave::save_as_naming() {
    QFETCH(QString, typed);
    QFETCH(QString, written);
    build_worked_example();
    // Checked up front, since a document that was already unmarked would let the later is_dirty
    // check pass without a save.
    QVERIFY(w().document().is_dirty);
    answerer_->push_file(path(typed));
    w().action_save_as();
    // The exact listing also shows that nothing was created under the typed name: for "carro" the
    // folder must hold "carro.zvcf" and no "carro" beside it.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList{written});
    QCOMPARE(read_all(path(written)), with_platform_newlines(WORKED_EXAMPLE_TEXT));
    QCOMPARE(w().document().current_zvcf_path, std::optional<QString>(path(written)));
    QVERIFY(!w().document().is_dirty);
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect - ") + written);
}

void TestDocumentSave::save_as_appended_name_exists_asks_before_replacing_data() {
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("yes") << QMessageBox::Yes << true;
    QTest::newRow("no") << QMessageBox::No << false;
}

// The typed name "carro" does not exist, so the clash appears only once the suffix is appended and
// the window itself has to ask. The answers are queued in the order the dialogs come up: the file
// name, the button, and after a No the second file dialog.
void TestDocumentSave::save_as_appended_name_exists_asks_before_replacing() {
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(bool, replaced);
    const QString existing = path(QStringLiteral("carro.zvcf"));
    // Text that no save would produce, so the final comparison tells an untouched file from a
    // replaced one.
    QVERIFY(write_all(existing, "outro"));
    build_worked_example();
    answerer_->push_file(path(QStringLiteral("carro")));
    answerer_->push_button(answer);
    // Declining goes back to the dialog, cancelled here.
    if (!replaced)
        answerer_->push_file(QString());
    w().action_save_as();
    // Yes gives the file dialog and the question, 2 in all; No adds the file dialog shown again, 3
    // in all. QCOMPARE returns from the test on a mismatch, so index 1 below is known to exist.
    QCOMPARE(answerer_->count(), replaced ? 2 : 3);
    const DialogAnswerer::Seen& question = answerer_->seen()[1];
    QCOMPARE(question.title, QStringLiteral("Salvar como"));
    QCOMPARE(question.text,
             QStringLiteral("O arquivo \"carro.zvcf\" já existe.\nDeseja substituí-lo?"));
    if (!replaced) {
        QCOMPARE(answerer_->last().type, QStringLiteral("QFileDialog"));
        QCOMPARE(answerer_->last().title, QStringLiteral("Salvar como"));
    }
    QCOMPARE(read_all(existing),
             replaced ? with_platform_newlines(WORKED_EXAMPLE_TEXT) : QByteArray("outro"));
    // Binding and mark move together: after Yes the document has a path and no mark, after No it
    // has no path and stays marked.
    QCOMPARE(w().document().current_zvcf_path.has_value(), replaced);
    QCOMPARE(w().document().is_dirty, !replaced);
}

void TestDocumentSave::save_as_dialog_cancelled_changes_nothing() {
    build_worked_example();
    // An empty path makes the answerer cancel the dialog.
    answerer_->push_file(QString());
    w().action_save_as();
    QCOMPARE(answerer_->count(), 1);
    QVERIFY(!w().document().current_zvcf_path);
    QVERIFY(w().document().is_dirty);
    QVERIFY(QDir(dir_->path()).entryList(QDir::Files).isEmpty());
}

void TestDocumentSave::save_bound_rewrites_file_and_clears_mark() {
    const QString file = path(QStringLiteral("carro.zvcf"));
    bind_to_saved(file);
    ui().lineEdit_RpmShiftlight->setText(QStringLiteral("7200"));
    // The star must be there before the save; otherwise the title check after it would prove
    // nothing about clearing the mark.
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect - carro.zvcf *"));
    w().action_save();
    QCOMPARE(answerer_->count(), 0); // bound: no dialog
    QVERIFY(!w().document().is_dirty);
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect - carro.zvcf"));
    // Json(7200) is a number and would not equal the string "7200", so this also checks that the
    // field's text was converted on the way to the file.
    QCOMPARE(load_zvcf(file)["parameters"]["Shift"]["ShiftLightThrs"], Json(7200));
}

void TestDocumentSave::save_bad_field_text_abandons_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    // The field's name as the user knows it, which the error box has to contain so that the bad
    // entry can be found.
    QTest::addColumn<QString>("caption");
    QTest::newRow("alert empty") << "lineEdit_TurboPressAlert"
                                 << ""
                                 << "Alerta pressão de turbo";
    QTest::newRow("alert blanks") << "lineEdit_TurboPressAlert"
                                  << "   "
                                  << "Alerta pressão de turbo";
    // Decimals take a point; a comma is refused rather than read as 1.5 or cut to 1.
    QTest::newRow("alert comma") << "lineEdit_TurboPressAlert"
                                 << "1,5"
                                 << "Alerta pressão de turbo";
    // The shift field takes whole numbers only, so even a zero fraction is refused.
    QTest::newRow("shift 6500.0") << "lineEdit_RpmShiftlight"
                                  << "6500.0"
                                  << "RPM ShiftLight";
    QTest::newRow("shift empty") << "lineEdit_RpmShiftlight"
                                 << ""
                                 << "RPM ShiftLight";
    // Twenty nines are about 1e20, above the largest signed 64-bit value, 9223372036854775807. The
    // eleven nines in collect_edge_cases still fit and are accepted.
    QTest::newRow("shift beyond 64 bits") << "lineEdit_RpmShiftlight"
                                          << "99999999999999999999"
                                          << "RPM ShiftLight";
    QTest::newRow("lean letters") << "lineEdit_HallmeterLeanValue"
                                  << "abc"
                                  << "Hallmeter mistura pobre";
    QTest::newRow("rich comma") << "lineEdit_HallmeterRichValue"
                                << "0,8"
                                << "Hallmeter mistura rica";
}

// The document is bound, so action_save() shows no file dialog and the error box is the only one
// expected. The file, the path and the mark must all come through the failed save unchanged.
void TestDocumentSave::save_bad_field_text_abandons() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, caption);
    const QString file = path(QStringLiteral("carro.zvcf"));
    bind_to_saved(file);
    const QByteArray before = read_all(file);
    // Found by object name so that a row can pick its field as plain text. The check that follows
    // stops the test on a misspelt name before the pointer is used.
    auto* edit = w().findChild<QLineEdit*>(field);
    QVERIFY(edit);
    edit->setText(text);
    QVERIFY(w().document().is_dirty);
    // Must exist before the save, because the failure is also expected as one line on the console,
    // counted below.
    ConsoleCapture console;
    w().action_save();
    QCOMPARE(read_all(file), before);
    QVERIFY(w().document().is_dirty);
    QCOMPARE(w().document().current_zvcf_path, std::optional<QString>(file));
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect - carro.zvcf *"));
    QCOMPARE(errors_seen(), 1);
    // The box shows the path with the platform's separators, so the expected path is converted the
    // same way.
    QVERIFY2(answerer_->last().text.startsWith(
                 QStringLiteral("Não foi possível salvar o arquivo \"%1\": ")
                     .arg(QDir::toNativeSeparators(file))),
             qPrintable(answerer_->last().text));
    QVERIFY2(answerer_->last().text.contains(caption), qPrintable(answerer_->last().text));
    QCOMPARE(console.starting_with(QStringLiteral("Erro ao salvar o arquivo ")).size(), 1);
    // Hidden files are listed too, so that a temporary file left beside the old one would show up
    // whatever its name.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("carro.zvcf")});
}

void TestDocumentSave::save_as_bad_field_text_does_not_bind() {
    build_worked_example();
    // Spoils one field after the example has filled the form; the other fields stay valid, so this
    // text alone causes the failure.
    ui().lineEdit_TurboPressAlert->setText(QStringLiteral("1,5"));
    answerer_->push_file(path(QStringLiteral("novo.zvcf")));
    w().action_save_as();
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("novo.zvcf"))));
    // A name was chosen in the dialog, but it must not become the document's path when the
    // contents could not be saved: a later Save would then write to a file the user never got.
    QVERIFY(!w().document().current_zvcf_path);
    QVERIFY(w().document().is_dirty);
    QCOMPARE(errors_seen(), 1);
}

void TestDocumentSave::save_as_unwritable_path_abandons_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("make_folder");
    // The first row fails because the parent folders are not there, the second because a folder
    // already has the target's name.
    QTest::newRow("missing folder") << QStringLiteral("nao/existe/carro.zvcf") << false;
    QTest::newRow("a folder") << QStringLiteral("pasta.zvcf") << true;
}

void TestDocumentSave::save_as_unwritable_path_abandons() {
    QFETCH(QString, target);
    QFETCH(bool, make_folder);
    if (make_folder)
        QVERIFY(QDir(dir_->path()).mkdir(target));
    build_worked_example();
    answerer_->push_file(path(target));
    w().action_save_as();
    QCOMPARE(errors_seen(), 1);
    QVERIFY(answerer_->last().text.contains(QStringLiteral("não foi possível criar o arquivo")));
    QVERIFY(!w().document().current_zvcf_path);
    QVERIFY(w().document().is_dirty);
    // The folder in the way must still be a folder, and in the other row the save must not have
    // created one at the target.
    QCOMPARE(QFileInfo(path(target)).isDir(), make_folder);
}

void TestDocumentSave::save_write_fails_midway_keeps_old_file() {
    const QString file = path(QStringLiteral("carro.zvcf"));
    bind_to_saved(file);
    const QByteArray before = read_all(file);
    build_worked_example(); // a longer document than the saved one
    {
        // The limit equals the old file's length and the new text is longer, so the write starts
        // and is then cut off. The block confines the limit to the save, leaving the checks
        // unaffected.
        FileSizeLimit limit(static_cast<rlim_t>(before.size()));
        w().action_save();
    }
    QCOMPARE(read_all(file), before);
    QVERIFY(w().document().is_dirty);
    QCOMPARE(errors_seen(), 1);
    // "gravar" reports a write that broke off, as opposed to "criar" in the tests where the file
    // could not be opened for writing at all.
    QVERIFY(answerer_->last().text.contains(QStringLiteral("não foi possível gravar o arquivo")));
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("carro.zvcf")});
}

void TestDocumentSave::save_in_folder_that_refuses_new_files_data() {
    QTest::addColumn<bool>("stops_part_way");
    QTest::newRow("written in place") << false;
    QTest::newRow("stops part way") << true;
}

void TestDocumentSave::save_in_folder_that_refuses_new_files() {
    // A bound file the user may write, in a folder that refuses new files
    // (as root the check runs again as nobody): Save rewrites it in place,
    // and a write that stops part way is told in the error box, old text
    // put back.
    if (geteuid() == 0) {
        // Root normally bypasses permission bits, so the read-only folder would refuse nothing and
        // the fallback under test would not be reached.
        RERUN_AS_NOBODY();
        return;
    }
    QFETCH(bool, stops_part_way);
    const QString file = path(QStringLiteral("carro.zvcf"));
    bind_to_saved(file);
    const QByteArray before = read_all(file);
    build_worked_example(); // a longer document than the saved one
    // Without write permission no entry can be added to the folder, so a temporary file is
    // impossible. The execute bit stays because the existing file cannot be reached without it.
    QFile::setPermissions(dir_->path(), QFile::ReadOwner | QFile::ExeOwner);
    {
        // Optional so that one row alone runs under the limit, which ends with the block. Set to
        // the old length, it stops the longer new text but still leaves exactly enough room to put
        // the old text back.
        std::optional<FileSizeLimit> limit;
        if (stops_part_way)
            limit.emplace(static_cast<rlim_t>(before.size()));
        w().action_save();
    }
    // Restored before the first check, because a failing QCOMPARE returns at once and would leave
    // a folder whose contents cannot be deleted.
    QFile::setPermissions(dir_->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("carro.zvcf")});
    if (!stops_part_way) {
        QCOMPARE(errors_seen(), 0);
        QCOMPARE(read_all(file), with_platform_newlines(WORKED_EXAMPLE_TEXT));
        QVERIFY(!w().document().is_dirty);
        return;
    }
    QCOMPARE(errors_seen(), 1);
    QCOMPARE(read_all(file), before);
    QVERIFY(w().document().is_dirty);
    const QString text = answerer_->last().text;
    QVERIFY2(text.startsWith(QStringLiteral("Não foi possível salvar o arquivo \"%1\": não foi "
                                            "possível gravar o arquivo")
                                 .arg(QDir::toNativeSeparators(file))),
             qPrintable(text));
    // The message claims that the earlier content was restored; the byte comparison above confirms
    // that this is true on disk.
    QVERIFY2(text.endsWith(QStringLiteral("por isso o arquivo foi regravado diretamente, e a "
                                          "gravação parou no meio: o conteúdo anterior do "
                                          "arquivo foi restaurado.")),
             qPrintable(text));
}

void TestDocumentSave::save_refused_by_permissions_data() {
    QTest::addColumn<bool>("exists");        // a file of that name is there
    QTest::addColumn<bool>("file_writable"); // ... and may be written
    QTest::addColumn<bool>("folder_writable");
    QTest::addColumn<QString>("reason");
    // On POSIX systems a rename can replace a read-only file when its folder is writable, so the
    // folder's permissions alone would let this save through. The row requires the file's own
    // protection to be respected.
    QTest::newRow("read-only file")
        << true << false << true << QStringLiteral("não foi possível criar o arquivo");
    // With no file there, file_writable has no effect in this row; the folder alone causes the
    // refusal.
    QTest::newRow("new file in a read-only folder")
        << false << true << false << QStringLiteral("não foi possível criar o arquivo");
    QTest::newRow("read-only file in a read-only folder")
        << true << false << false << QStringLiteral("não foi possível criar o arquivo");
}

// Save As over a name the user may not write: the "Erro" box names the file
// and says why, the file there keeps its text, and the document stays unbound
// and marked (as root the check runs again as nobody).
void TestDocumentSave::save_refused_by_permissions() {
    if (geteuid() == 0) {
        RERUN_AS_NOBODY();
        return;
    }
    QFETCH(bool, exists);
    QFETCH(bool, file_writable);
    QFETCH(bool, folder_writable);
    QFETCH(QString, reason);
    const QString file = path(QStringLiteral("carro.zvcf"));
    const QByteArray before = "{\"pages\": {}}";
    if (exists) {
        QVERIFY(write_all(file, before));
        if (!file_writable)
            QVERIFY(QFile::setPermissions(file, QFile::ReadOwner));
    }
    // Comes after the file is written, since nothing can be created in the folder from here on.
    if (!folder_writable)
        QVERIFY(QFile::setPermissions(dir_->path(), QFile::ReadOwner | QFile::ExeOwner));
    build_worked_example();
    answerer_->push_file(file);
    w().action_save_as();
    // Undone ahead of the checks, so that an early return cannot leave the folder locked.
    QFile::setPermissions(dir_->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(errors_seen(), 1);
    const QString text = answerer_->last().text;
    QVERIFY2(text.startsWith(QStringLiteral("Não foi possível salvar o arquivo \"%1\": %2")
                                 .arg(QDir::toNativeSeparators(file), reason)),
             qPrintable(text));
    QVERIFY(!w().document().current_zvcf_path);
    QVERIFY(w().document().is_dirty);
    QCOMPARE(QFileInfo::exists(file), exists);
    if (exists)
        QCOMPARE(read_all(file), before);
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden),
             exists ? QStringList{QStringLiteral("carro.zvcf")} : QStringList{});
}

// A disk that fills up under a new file: the box says so, and neither the
// file nor the temporary file of the write is left behind.
void TestDocumentSave::save_as_new_file_on_a_full_disk_leaves_nothing() {
    build_worked_example();
    const QString file = path(QStringLiteral("novo.zvcf"));
    answerer_->push_file(file);
    {
        // 64 bytes let the file be created but are too few for the example's text, so the failure
        // comes during the write and not at creation.
        FileSizeLimit limit(64);
        w().action_save_as();
    }
    QCOMPARE(errors_seen(), 1);
    QVERIFY(answerer_->last().text.contains(QStringLiteral("não foi possível gravar o arquivo")));
    QVERIFY(!w().document().current_zvcf_path);
    QVERIFY(w().document().is_dirty);
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
}

void TestDocumentSave::collect_edge_cases_data() {
    // Selects the steps the test performs; "fields" matches none of its branches, so that row only
    // fills in the four texts.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QByteArray>("pages");
    // The sensor code expected in the data: 0 for no sensor, 3 for X300. The 3 bar option is 1, as
    // unticked_boost_sensor_survives_the_file shows.
    QTest::addColumn<int>("boost");
    QTest::newRow("before any read")
        << "fields" << QByteArray(R"({"page_qtd":0,"screens":{}})") << 0;
    QTest::newRow("after New") << "new" << QByteArray(R"({"page_qtd":1,"screens":{}})") << 0;
    // The option left selected under an unticked box is no sensor, in the
    // file as on the gauge.
    QTest::newRow("box off, 3 bar left selected")
        << "box_off_3bar" << QByteArray(R"({"page_qtd":0,"screens":{}})") << 0;
    QTest::newRow("X300") << "x300" << QByteArray(R"({"page_qtd":0,"screens":{}})") << 3;
}

void TestDocumentSave::collect_edge_cases() {
    QFETCH(QString, setup);
    QFETCH(QByteArray, pages);
    QFETCH(int, boost);
    // New has to run before the texts are set, because it replaces the form's contents and would
    // clear them.
    if (setup == QStringLiteral("new"))
        w().action_new();
    // Blanks around a number are dropped, giving 2.25; a field of blanks alone is refused, as the
    // bad text rows show.
    ui().lineEdit_TurboPressAlert->setText(QStringLiteral(" 2.25 "));
    // Beyond 32 bits, whose unsigned maximum is 4294967295, so a narrower conversion on the way
    // would change or reject the value.
    ui().lineEdit_RpmShiftlight->setText(QStringLiteral("99999999999"));
    ui().lineEdit_HallmeterLeanValue->setText(QStringLiteral("-0.5"));
    ui().lineEdit_HallmeterRichValue->setText(QStringLiteral("7"));
    if (setup == QStringLiteral("box_off_3bar")) {
        // Ticks the box, selects 3 bar and unticks again, which leaves the option disabled. The
        // sensor code must then follow the box, not the option.
        ui().checkBox_BoostSensorPresent->setChecked(true);
        ui().radioButton_Boost3barOption->setChecked(true);
        ui().checkBox_BoostSensorPresent->setChecked(false);
        QVERIFY(!ui().radioButton_Boost3barOption->isEnabled());
    }
    if (setup == QStringLiteral("x300")) {
        ui().checkBox_BoostSensorPresent->setChecked(true);
        ui().radioButton_BoostX300Option->setChecked(true);
    }
    // Collected directly rather than through a file, so that the type of each number can be
    // examined as well as its value.
    const Json data = w().collect_zvcf_data();
    QCOMPARE(data["pages"], Json::parse(pages));
    QCOMPARE(data["parameters"]["BoostSensorType"], Json(boost));
    QCOMPARE(data["parameters"]["Turbo"]["Alert"], Json(2.25));
    QCOMPARE(data["parameters"]["Shift"]["ShiftLightThrs"], Json(99999999999LL));
    QCOMPARE(data["parameters"]["Oxygen"]["HallmeterLeanValue"], Json(-0.5));
    // nlohmann's comparison treats 7 and 7.0 as equal, so an equality check would miss an integer
    // here. The type is tested instead, and then the text, where "7" has to come out as 7.0.
    QVERIFY(data["parameters"]["Oxygen"]["HallmeterRichValue"].is_number_float());
    QCOMPARE(QByteArray::fromStdString(zvcf_text(data)).count("\"HallmeterRichValue\": 7.0"), 1);
}

// "Sensor boost presente" unticked by the user on the gauge's 3 bar setup:
// the file says "no sensor" (its only difference from the file with the box
// ticked), opening it leaves the box unticked, and Configurar Parâmetros
// then tells the gauge "no sensor" too.
void TestDocumentSave::unticked_boost_sensor_survives_the_file() {
    connect_gauge();
    // The gauge's data arrives asynchronously, so the test waits up to 5000 ms for it before it
    // looks at the box and the option.
    QVERIFY(GaugeSimulator::wait_until([this] { return w().session().available_pids.has_value(); },
                                       5000));
    QVERIFY(ui().checkBox_BoostSensorPresent->isChecked());
    QVERIFY(ui().radioButton_Boost3barOption->isChecked());
    const QString ticked = path(QStringLiteral("com_sensor.zvcf"));
    answerer_->push_file(ticked);
    w().action_save_as();

    QTest::mouseClick(ui().checkBox_BoostSensorPresent, Qt::LeftButton);
    QVERIFY(!ui().checkBox_BoostSensorPresent->isChecked());
    QVERIFY(ui().radioButton_Boost3barOption->isChecked()); // disabled, still selected
    const QString unticked = path(QStringLiteral("sem_sensor.zvcf"));
    answerer_->push_file(unticked);
    w().action_save_as();
    const QByteArray with_sensor = read_all(ticked);
    // The newline directly after the digit, with no comma, ties the match to the last member of
    // its object and keeps a longer number starting with 1 from matching. Exactly one match means
    // the replacement below changes a single digit.
    const QByteArray member = QByteArray("\"BoostSensorType\": 1") + ZVCF_NEWLINE;
    QCOMPARE(with_sensor.count(member), 1);
    QByteArray expected = with_sensor;
    expected.replace(member, QByteArray("\"BoostSensorType\": 0") + ZVCF_NEWLINE);
    QCOMPARE(read_all(unticked), expected);

    // Opened over a window with the box ticked again, the file unticks it.
    QTest::mouseClick(ui().checkBox_BoostSensorPresent, Qt::LeftButton);
    // Needed because an open that ignored the sensor value would otherwise find the box already
    // unticked and pass.
    QVERIFY(ui().checkBox_BoostSensorPresent->isChecked());
    answerer_->clear();
    open_file(unticked);
    QCOMPARE(errors_seen(), 0);
    QVERIFY(!ui().checkBox_BoostSensorPresent->isChecked());
    // Unlike the click above, which left 3 bar selected but disabled, opening a file with sensor
    // code 0 must clear the selection too.
    for (QRadioButton* option : {ui().radioButton_Boost3barOption, ui().radioButton_Boost5barOption,
                                 ui().radioButton_BoostX300Option}) {
        QVERIFY(!option->isEnabled());
        QVERIFY(!option->isChecked());
    }
    QTest::mouseClick(ui().pushButton_ConfigParameters, Qt::LeftButton);
    // The save reaches the simulator asynchronously; a timeout ends the test here, before the
    // empty optional would be dereferenced.
    QVERIFY(GaugeSimulator::wait_until([this] { return sim_->last_save().has_value(); }, 5000));
    QVERIFY2(sim_->last_save()->endsWith("\"BoostSensorType\": {\"BoostType\": 0}}"),
             sim_->last_save()->constData());
}

QTEST_MAIN(TestDocumentSave)
#include "test_document_save.moc"
