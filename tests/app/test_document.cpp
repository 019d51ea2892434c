// The setup document in a real main window: Save, Save As and Open through
// the real file dialogs, the title and its unsaved mark, New, the close
// prompt with a real link to the simulated gauge, and every way a save or an
// open can be abandoned (told to the user in an "Erro" box, old file whole).
#include "app/zorvex_connect.h"
#include "app/zorvex_read_handler.h"
#include "files/zvcf_file.h"
#include "app/zorvex_page_view.h"
#include "app/zorvex_pid_ui.h"
#include "support/console_capture.h"
#include "support/dialog_answerer.h"
#include "simulator/fake_ports.h"
#include "support/file_size_limit.h"
#include "support/test_files.h"
#include "simulator/gauge_simulator.h"
#include "support/unprivileged_run.h"
#include "support/zvcf_example.h"
#include "support/form_view.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <memory>

namespace {

using Json = nlohmann::ordered_json;

// Builds a page record by pairing the arguments with SLOT_KEYS by position, in that order. An
// empty optional becomes a JSON null, so the key is still present. The array holds six values, so
// SLOT_KEYS must not have more entries than that.
Json record6(std::optional<int> a, std::optional<int> m, std::optional<int> ls,
             std::optional<int> li, std::optional<int> rs, std::optional<int> ri) {
    Json r = Json::object();
    const std::optional<int> v[] = {a, m, ls, li, rs, ri};
    for (std::size_t k = 0; k < SLOT_KEYS.size(); ++k)
        r[SLOT_KEYS[k]] = v[k] ? Json(*v[k]) : Json(nullptr);
    return r;
}

// Chooses a PID in a selector, or clears the selector when there is none. The value is read back
// at the end, so a PID the selector doesn't offer fails here instead of in a later comparison.
void select_pid(QComboBox* combo, std::optional<int> pid) {
    if (!pid) {
        // Index -1 is how a QComboBox shows that nothing is selected.
        combo->setCurrentIndex(-1);
        return;
    }
    set_combobox_by_pid(combo, pid);
    QCOMPARE(current_pid(combo), pid);
}

} // namespace

// Every test works on a new main window, a new answerer and a new temporary folder, all made in
// init(). The dialogs block the call that opens them, so a test first queues its answers on the
// answerer, then triggers the action, and afterwards reads what was seen. The document's state is
// checked through the window's own members, the widgets and the file on disk.
class TestDocument : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // QtTest runs the slots in the order declared here, and a slot ending in _data supplies the
    // rows for the test of the same name.
    void title_data();
    void title();
    void mark_dirty_sets_mark_once_from_change_signals();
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
    void collect_edge_cases_data();
    void collect_edge_cases();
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
    void open_abandoned_midway_changes_nothing();
    void open_dialog_cancelled_changes_nothing();
    void new_empties_document();
    void new_on_fresh_window_leaves_mark_clean();
    void close_without_mark_asks_nothing();
    void close_prompt_data();
    void close_prompt();
    void close_prompt_default_button_is_yes();
    void close_prompt_replace_declined_returns_to_save_as_data();
    void close_prompt_replace_declined_returns_to_save_as();
    void menu_actions_are_wired();
    void first_read_of_connected_gauge_marks_title();

private:
    // Valid between init() and cleanup(), which create and destroy the window.
    MainWindow& w() { return *window_; }
    // Built afresh from the current window at each call, so no view is kept from one test to the
    // next.
    FormView ui() { return FormView(*window_); }
    QString path(const QString& name) const { return dir_->filePath(name); }
    // Fills the form and the pages of the worked example through the widgets.
    void build_worked_example();
    // A saved, bound, clean document at `file`.
    void bind_to_saved(const QString& file);
    void open_file(const QString& file);
    void connect_gauge();
    // Counts from the answerer's last clear(), so bind_to_saved() sets it back to zero.
    int errors_seen() const;

    // The simulator is given a raw pointer to this object and the window gets its lister from it,
    // so both must go before it does.
    std::unique_ptr<FakePorts> ports_;
    // Null unless connect_gauge() or the test itself makes one; most of the document's behaviour
    // needs no gauge.
    std::unique_ptr<GaugeSimulator> sim_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<DialogAnswerer> answerer_;
    std::unique_ptr<QTemporaryDir> dir_;
};

// Several tests close the window, which is the last one open. Without this Qt would ask the
// application to quit while later tests still need its event loop.
void TestDocument::initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

// Order matters: the window is built from the lister of ports_, and the answerer has to exist
// before a test opens a dialog.
void TestDocument::init() {
    ports_ = std::make_unique<FakePorts>();
    window_ = std::make_unique<MainWindow>(ports_->lister());
    window_->show();
    answerer_ = std::make_unique<DialogAnswerer>();
    dir_ = std::make_unique<QTemporaryDir>();
    // Without a usable folder every path built by path() would be meaningless, so the test stops
    // here.
    QVERIFY(dir_->isValid());
}

// Takes things down against their dependencies: the window goes before the simulator, and both go
// before the ports they use.
void TestDocument::cleanup() {
    answerer_.reset();
    // Nothing may ask questions while the window goes.
    window_->is_dirty = false;
    // With the answerer already gone a close prompt would have nobody to answer it, so the cleared
    // flag must come before this.
    window_.reset();
    sim_.reset();
    ports_.reset();
    dir_.reset();
}

// Leaves the window holding the document whose saved form is WORKED_EXAMPLE_TEXT: two pages in the
// cache and page 0 on show. The field edits also mark the document as changed, which callers rely
// on.
void TestDocument::build_worked_example() {
    ui().lineEdit_TurboPressAlert->setText(QStringLiteral("1.00"));
    ui().lineEdit_RpmShiftlight->setText(QStringLiteral("6500"));
    ui().lineEdit_HallmeterLeanValue->setText(QStringLiteral("0.45"));
    ui().lineEdit_HallmeterRichValue->setText(QStringLiteral("0.8"));
    ui().checkBox_ZeroPeakTurbo->setChecked(true);
    ui().checkBox_BlinkShiftlight->setChecked(false);
    ui().checkBox_FlexSensorPresent->setChecked(true);
    ui().checkBox_BoostSensorPresent->setChecked(true);
    ui().radioButton_Boost5barOption->setChecked(true);

    ui().lineEdit_PagesNumber->setText(QStringLiteral("2"));
    // The handler is called by hand, and the check below makes sure the count was taken. With a
    // count below 2 there would be no second page to move to.
    on_pages_number_changed(w());
    QCOMPARE(w().page_qtd, 2);
    const auto combos = ui().slot_combos();
    // One PID for each selector, in the order of slot_combos(). The empty entry stands for a slot
    // with nothing selected and is saved as null.
    const std::optional<int> page0[] = {12, 11, 5, 15, 13, std::nullopt};
    const std::optional<int> page1[] = {20, 12, 82, 4, 92, 47};
    for (std::size_t k = 0; k < combos.size(); ++k)
        select_pid(combos[k], page0[k]);
    // Moving on stores the selectors of the page being left into the cache. So this call saves
    // page 0, and the step back below saves page 1; without that step the second record would be
    // missing from the file.
    go_next_page(w());
    QCOMPARE(w().current_page, 1);
    for (std::size_t k = 0; k < combos.size(); ++k)
        select_pid(combos[k], page1[k]);
    go_prev_page(w());
    QCOMPARE(w().current_page, 0);
}

// Fills the four text fields with values that can be saved, because an empty one would make the
// save fail. Pages and check boxes are left as they are.
void TestDocument::bind_to_saved(const QString& file) {
    ui().lineEdit_TurboPressAlert->setText(QStringLiteral("1.5"));
    ui().lineEdit_RpmShiftlight->setText(QStringLiteral("6000"));
    ui().lineEdit_HallmeterLeanValue->setText(QStringLiteral("0.4"));
    ui().lineEdit_HallmeterRichValue->setText(QStringLiteral("0.9"));
    // Queued before the action, since action_save_as() doesn't return until its dialog has been
    // answered.
    answerer_->push_file(file);
    w().action_save_as();
    QCOMPARE(w().current_zvcf_path, std::optional<QString>(file));
    QVERIFY(!w().is_dirty);
    // Forgets the Save As dialog just answered, so a caller's count() and errors_seen() start from
    // zero.
    answerer_->clear();
}

// Answers the open dialog with `file`. It checks nothing itself, so it serves both for files that
// open and for files that are refused.
void TestDocument::open_file(const QString& file) {
    answerer_->push_file(file);
    w().action_open();
}

// Creating the simulator makes a gauge appear on the fake ports, and the window then connects by
// itself. The wait ends as soon as the window holds a serial link, or fails after 5 seconds. It
// doesn't wait for the first read to finish.
void TestDocument::connect_gauge() {
    sim_ = std::make_unique<GaugeSimulator>(ports_.get());
    QVERIFY(GaugeSimulator::wait_until([this] { return w().serial != nullptr; }, 5000));
}

int TestDocument::errors_seen() const {
    int n = 0;
    // Each comparison adds 1 or 0. Questions and file dialogs don't count, because the type, the
    // title and the critical icon must all match.
    for (const DialogAnswerer::Seen& s : answerer_->seen())
        n += s.type == QStringLiteral("QMessageBox") && s.title == QStringLiteral("Erro") &&
             s.icon == QMessageBox::Critical;
    return n;
}

void TestDocument::title_data() {
    QTest::addColumn<QString>("bound");
    QTest::addColumn<bool>("dirty");
    QTest::addColumn<QString>("expected");
    // An empty QString stands for no binding; title() then leaves current_zvcf_path unset instead
    // of giving it an empty path.
    QTest::newRow("unbound, clean") << QString() << false << QStringLiteral("Zorvex Connect");
    QTest::newRow("unbound, marked") << QString() << true << QStringLiteral("Zorvex Connect *");
    QTest::newRow("bound, clean") << QStringLiteral("/home/ana/carro.zvcf") << false
                                  << QStringLiteral("Zorvex Connect - carro.zvcf");
    // The title takes just the part after the last slash, also from a path with a drive letter.
    QTest::newRow("bound, marked") << QStringLiteral("C:/setups/carro.zvcf") << true
                                   << QStringLiteral("Zorvex Connect - carro.zvcf *");
    QTest::newRow("no folder") << QStringLiteral("carro.zvcf") << true
                               << QStringLiteral("Zorvex Connect - carro.zvcf *");
}

void TestDocument::title() {
    QFETCH(QString, bound);
    QFETCH(bool, dirty);
    QFETCH(QString, expected);
    // A new window starts without a name and without a mark, before anything below touches it.
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect"));
    if (!bound.isEmpty())
        w().current_zvcf_path = bound;
    // The members are set directly, so the title doesn't follow until update_window_title() is
    // called.
    w().is_dirty = dirty;
    w().update_window_title();
    QCOMPARE(w().windowTitle(), expected);
}

void TestDocument::mark_dirty_sets_mark_once_from_change_signals() {
    QVERIFY(!w().is_dirty);
    // setText() raises the field's change signal, and that alone sets the flag and the star.
    ui().lineEdit_HallmeterRichValue->setText(QStringLiteral("1"));
    QVERIFY(w().is_dirty);
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect *"));
    // A second mark must not add a second star to the title.
    w().mark_dirty();
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect *"));
    // A choice the program makes in a selector is not an edit.
    w().is_dirty = false;
    w().update_window_title();
    // The selection changes from code here. QComboBox raises activated() for a user's choice and
    // not for this, so loading a page into the selectors doesn't mark the document.
    set_combobox_by_pid(ui().comboBox_LeftSuperiorQuadrant, 5);
    QVERIFY(!w().is_dirty);
    // A choice the user makes is.
    emit ui().comboBox_LeftSuperiorQuadrant->activated(2);
    QVERIFY(w().is_dirty);
}

void TestDocument::save_as_worked_example_byte_for_byte() {
    build_worked_example();
    const QString file = path(QStringLiteral("exemplo.zvcf"));
    answerer_->push_file(file);
    w().action_save_as();
    // Bytes are compared and not parsed values, so key order, indentation, number format and line
    // ends all count.
    QCOMPARE(read_all(file), with_platform_newlines(WORKED_EXAMPLE_TEXT));
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect - exemplo.zvcf"));
    // The name is new, so the file dialog is the whole exchange and no question about replacing
    // follows.
    QCOMPARE(answerer_->count(), 1);
    QCOMPARE(answerer_->last().type, QStringLiteral("QFileDialog"));
    QCOMPARE(answerer_->last().title, QStringLiteral("Salvar como"));
    // For a file dialog the answerer records the name filter as the text.
    QCOMPARE(answerer_->last().text, QStringLiteral("Zorvex Setup (*.zvcf)"));
}

// The suffix is appended unless the name already ends in it, and the comparison is case-sensitive:
// carro.ZVCF becomes carro.ZVCF.zvcf.
void TestDocument::save_as_naming_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("no suffix") << QStringLiteral("carro") << QStringLiteral("carro.zvcf");
    QTest::newRow("upper-case suffix") << QStringLiteral("carro.ZVCF")
                                       << QStringLiteral("carro.ZVCF.zvcf");
    QTest::newRow("suffix as typed") << QStringLiteral("carro.zvcf") << QStringLiteral("carro.zvcf");
}

void TestDocument::save_as_naming() {
    QFETCH(QString, typed);
    QFETCH(QString, written);
    build_worked_example();
    QVERIFY(w().is_dirty);
    answerer_->push_file(path(typed));
    w().action_save_as();
    // A single entry shows that no second file was left under the name as typed.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList{written});
    QCOMPARE(read_all(path(written)), with_platform_newlines(WORKED_EXAMPLE_TEXT));
    // The binding holds the name with its suffix, so the next Save goes to the file that was
    // really written.
    QCOMPARE(w().current_zvcf_path, std::optional<QString>(path(written)));
    QVERIFY(!w().is_dirty);
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect - ") + written);
}

void TestDocument::save_as_appended_name_exists_asks_before_replacing_data() {
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("yes") << QMessageBox::Yes << true;
    QTest::newRow("no") << QMessageBox::No << false;
}

void TestDocument::save_as_appended_name_exists_asks_before_replacing() {
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(bool, replaced);
    const QString existing = path(QStringLiteral("carro.zvcf"));
    QVERIFY(write_all(existing, "outro"));
    build_worked_example();
    // The name is given without its suffix. No file called "carro" exists, so the clash appears
    // after the suffix is added, and the window has to ask about it itself.
    answerer_->push_file(path(QStringLiteral("carro")));
    answerer_->push_button(answer);
    // Declining goes back to the dialog, cancelled here.
    if (!replaced)
        answerer_->push_file(QString());
    w().action_save_as();
    // Yes gives two dialogs, the file dialog and the question. No gives three, because the file
    // dialog is shown again.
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
    // A refusal leaves the document unbound and still marked, just as if no save had been tried.
    QCOMPARE(w().current_zvcf_path.has_value(), replaced);
    QCOMPARE(w().is_dirty, !replaced);
}

void TestDocument::save_as_dialog_cancelled_changes_nothing() {
    build_worked_example();
    // An empty string is the answerer's way of cancelling a file dialog.
    answerer_->push_file(QString());
    w().action_save_as();
    QCOMPARE(answerer_->count(), 1);
    QVERIFY(!w().current_zvcf_path);
    QVERIFY(w().is_dirty);
    QVERIFY(QDir(dir_->path()).entryList(QDir::Files).isEmpty());
}

void TestDocument::save_bound_rewrites_file_and_clears_mark() {
    const QString file = path(QStringLiteral("carro.zvcf"));
    // The document is bound and clean here, so the edit that follows is the one change to be
    // saved.
    bind_to_saved(file);
    ui().lineEdit_RpmShiftlight->setText(QStringLiteral("7200"));
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect - carro.zvcf *"));
    w().action_save();
    QCOMPARE(answerer_->count(), 0); // bound: no dialog
    QVERIFY(!w().is_dirty);
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect - carro.zvcf"));
    // Read back from disk, which shows that the new value reached the file and that it is written
    // as a whole number.
    QCOMPARE(load_zvcf(file)["parameters"]["Shift"]["ShiftLightThrs"], Json(7200));
}

// Each row puts one bad text into one field, together with the caption by which the error box must
// name that field.
void TestDocument::save_bad_field_text_abandons_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("caption");
    QTest::newRow("alert empty") << "lineEdit_TurboPressAlert" << "" << "Alerta pressão de turbo";
    QTest::newRow("alert blanks") << "lineEdit_TurboPressAlert" << "   " << "Alerta pressão de turbo";
    // A decimal comma is refused, although the user's language writes numbers that way.
    QTest::newRow("alert comma") << "lineEdit_TurboPressAlert" << "1,5" << "Alerta pressão de turbo";
    // The shift light value must be a whole number, so even a fraction of zero is refused.
    QTest::newRow("shift 6500.0") << "lineEdit_RpmShiftlight" << "6500.0" << "RPM ShiftLight";
    QTest::newRow("shift empty") << "lineEdit_RpmShiftlight" << "" << "RPM ShiftLight";
    // Twenty digits are more than a signed 64-bit integer can hold, whose largest value is
    // 9223372036854775807.
    QTest::newRow("shift beyond 64 bits") << "lineEdit_RpmShiftlight" << "99999999999999999999"
                                          << "RPM ShiftLight";
    QTest::newRow("lean letters") << "lineEdit_HallmeterLeanValue" << "abc"
                                  << "Hallmeter mistura pobre";
    QTest::newRow("rich comma") << "lineEdit_HallmeterRichValue" << "0,8"
                                << "Hallmeter mistura rica";
}

void TestDocument::save_bad_field_text_abandons() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, caption);
    const QString file = path(QStringLiteral("carro.zvcf"));
    bind_to_saved(file);
    const QByteArray before = read_all(file);
    // The row gives the widget's object name, so a renamed field fails at the next check instead
    // of crashing.
    auto* edit = w().findChild<QLineEdit*>(field);
    QVERIFY(edit);
    edit->setText(text);
    QVERIFY(w().is_dirty);
    // Starts capturing just before the save, so a single error line is expected and nothing from
    // the setup mixes in.
    ConsoleCapture console;
    w().action_save();
    // The old bytes are still there, so the fields are checked before the file is touched.
    QCOMPARE(read_all(file), before);
    QVERIFY(w().is_dirty);
    QCOMPARE(w().current_zvcf_path, std::optional<QString>(file));
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect - carro.zvcf *"));
    QCOMPARE(errors_seen(), 1);
    QVERIFY2(answerer_->last().text.startsWith(
                 QStringLiteral("Não foi possível salvar o arquivo \"%1\": ")
                     .arg(QDir::toNativeSeparators(file))),
             qPrintable(answerer_->last().text));
    QVERIFY2(answerer_->last().text.contains(caption), qPrintable(answerer_->last().text));
    QCOMPARE(console.starting_with(QStringLiteral("Erro ao salvar o arquivo ")).size(), 1);
    // Hidden files are listed too, so a leftover temporary file with a leading dot would be found.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("carro.zvcf")});
}

void TestDocument::save_as_bad_field_text_does_not_bind() {
    build_worked_example();
    // One bad field in an otherwise complete document; what is tested is that the chosen name is
    // not kept when the save fails.
    ui().lineEdit_TurboPressAlert->setText(QStringLiteral("1,5"));
    answerer_->push_file(path(QStringLiteral("novo.zvcf")));
    w().action_save_as();
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("novo.zvcf"))));
    QVERIFY(!w().current_zvcf_path);
    QVERIFY(w().is_dirty);
    QCOMPARE(errors_seen(), 1);
}

// Neither target can be created as a file: one lies in a folder that doesn't exist, the other is
// itself a folder.
void TestDocument::save_as_unwritable_path_abandons_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("make_folder");
    QTest::newRow("missing folder") << QStringLiteral("nao/existe/carro.zvcf") << false;
    QTest::newRow("a folder") << QStringLiteral("pasta.zvcf") << true;
}

void TestDocument::save_as_unwritable_path_abandons() {
    QFETCH(QString, target);
    QFETCH(bool, make_folder);
    if (make_folder)
        QVERIFY(QDir(dir_->path()).mkdir(target));
    build_worked_example();
    answerer_->push_file(path(target));
    w().action_save_as();
    QCOMPARE(errors_seen(), 1);
    QVERIFY(answerer_->last().text.contains(QStringLiteral("não foi possível criar o arquivo")));
    QVERIFY(!w().current_zvcf_path);
    QVERIFY(w().is_dirty);
    // The missing path must not have been created, and the folder must still be a folder, so both
    // rows compare with make_folder.
    QCOMPARE(QFileInfo(path(target)).isDir(), make_folder);
}

void TestDocument::save_write_fails_midway_keeps_old_file() {
    const QString file = path(QStringLiteral("carro.zvcf"));
    bind_to_saved(file);
    const QByteArray before = read_all(file);
    // The greater length matters: the limit below is the size of the old file, so the new text
    // can't be written in full.
    build_worked_example(); // a longer document than the saved one
    {
        // The block confines the limit to the save, so that the reads and checks after it run
        // without one.
        FileSizeLimit limit(static_cast<rlim_t>(before.size()));
        w().action_save();
    }
    // The write was cut off, yet the file holds the complete old document and not the first part
    // of the new one.
    QCOMPARE(read_all(file), before);
    QVERIFY(w().is_dirty);
    QCOMPARE(errors_seen(), 1);
    QVERIFY(answerer_->last().text.contains(QStringLiteral("não foi possível gravar o arquivo")));
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("carro.zvcf")});
}

void TestDocument::save_in_folder_that_refuses_new_files_data() {
    QTest::addColumn<bool>("stops_part_way");
    QTest::newRow("written in place") << false;
    QTest::newRow("stops part way") << true;
}

void TestDocument::save_in_folder_that_refuses_new_files() {
    // A bound file the user may write, in a folder that refuses new files
    // (as root the check runs again as nobody): Save rewrites it in place,
    // and a write that stops part way is told in the error box, old text
    // put back.
    if (geteuid() == 0) {
        RERUN_AS_NOBODY();
        return;
    }
    QFETCH(bool, stops_part_way);
    const QString file = path(QStringLiteral("carro.zvcf"));
    bind_to_saved(file);
    const QByteArray before = read_all(file);
    build_worked_example(); // a longer document than the saved one
    // A folder without write permission takes no new entries. The file in it can still be written,
    // since that depends on the file's own permissions.
    QFile::setPermissions(dir_->path(), QFile::ReadOwner | QFile::ExeOwner);
    {
        // Made optional so that one row saves without a limit, while in the other the limit lasts
        // until the block ends.
        std::optional<FileSizeLimit> limit;
        if (stops_part_way)
            limit.emplace(static_cast<rlim_t>(before.size()));
        w().action_save();
    }
    // Gives the write permission back before any check can leave the test, because the temporary
    // folder can't be emptied without it.
    QFile::setPermissions(dir_->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("carro.zvcf")});
    if (!stops_part_way) {
        QCOMPARE(errors_seen(), 0);
        QCOMPARE(read_all(file), with_platform_newlines(WORKED_EXAMPLE_TEXT));
        QVERIFY(!w().is_dirty);
        // This row has nothing more to check; what follows is about the write that stopped.
        return;
    }
    QCOMPARE(errors_seen(), 1);
    // The file was being overwritten directly when the write stopped, so equal bytes here mean
    // that the old text was put back.
    QCOMPARE(read_all(file), before);
    QVERIFY(w().is_dirty);
    const QString text = answerer_->last().text;
    QVERIFY2(text.startsWith(QStringLiteral("Não foi possível salvar o arquivo \"%1\": não foi "
                                            "possível gravar o arquivo")
                                 .arg(QDir::toNativeSeparators(file))),
             qPrintable(text));
    // The message must also tell the user that the old content was restored, not just that the
    // save failed.
    QVERIFY2(text.endsWith(QStringLiteral("por isso o arquivo foi regravado diretamente, e a "
                                          "gravação parou no meio: o conteúdo anterior do "
                                          "arquivo foi restaurado.")),
             qPrintable(text));
}

// "boost" is the saved sensor number: 0 with no option chosen, 1 for 3 bar, 3 for X300. The page
// count is 0 until something sets it, and New sets it to 1.
void TestDocument::collect_edge_cases_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QByteArray>("pages");
    QTest::addColumn<int>("boost");
    QTest::newRow("before any read") << "fields" << QByteArray(R"({"page_qtd":0,"screens":{}})") << 0;
    QTest::newRow("after New") << "new" << QByteArray(R"({"page_qtd":1,"screens":{}})") << 0;
    QTest::newRow("box off, 3 bar kept") << "box_off_3bar"
                                          << QByteArray(R"({"page_qtd":0,"screens":{}})") << 1;
    QTest::newRow("X300") << "x300" << QByteArray(R"({"page_qtd":0,"screens":{}})") << 3;
}

void TestDocument::collect_edge_cases() {
    QFETCH(QString, setup);
    QFETCH(QByteArray, pages);
    QFETCH(int, boost);
    // New must come first, because it empties the fields that are filled below.
    if (setup == QStringLiteral("new"))
        w().action_new();
    // Blanks around a number are accepted and dropped, while a text of blanks alone is refused.
    ui().lineEdit_TurboPressAlert->setText(QStringLiteral(" 2.25 "));
    // 99999999999 doesn't fit 32 bits but fits 64, and must come through unchanged.
    ui().lineEdit_RpmShiftlight->setText(QStringLiteral("99999999999"));
    ui().lineEdit_HallmeterLeanValue->setText(QStringLiteral("-0.5"));
    ui().lineEdit_HallmeterRichValue->setText(QStringLiteral("7"));
    if (setup == QStringLiteral("box_off_3bar")) {
        ui().checkBox_BoostSensorPresent->setChecked(true);
        ui().radioButton_Boost3barOption->setChecked(true);
        // Unchecking the box disables the options and leaves the 3 bar one selected, so 1 is still
        // collected for it.
        ui().checkBox_BoostSensorPresent->setChecked(false);
        QVERIFY(!ui().radioButton_Boost3barOption->isEnabled());
    }
    if (setup == QStringLiteral("x300")) {
        ui().checkBox_BoostSensorPresent->setChecked(true);
        ui().radioButton_BoostX300Option->setChecked(true);
    }
    const Json data = w().collect_zvcf_data();
    QCOMPARE(data["pages"], Json::parse(pages));
    QCOMPARE(data["parameters"]["BoostSensorType"], Json(boost));
    QCOMPARE(data["parameters"]["Turbo"]["Alert"], Json(2.25));
    QCOMPARE(data["parameters"]["Shift"]["ShiftLightThrs"], Json(99999999999LL));
    QCOMPARE(data["parameters"]["Oxygen"]["HallmeterLeanValue"], Json(-0.5));
    // The text "7" has no fraction, yet it must be stored as a floating-point number. Comparing
    // with 7 would not show the difference, so the type is checked, and then the written form
    // "7.0".
    QVERIFY(data["parameters"]["Oxygen"]["HallmeterRichValue"].is_number_float());
    QCOMPARE(QByteArray::fromStdString(zvcf_text(data)).count("\"HallmeterRichValue\": 7.0"), 1);
}

void TestDocument::round_trip_keeps_every_field_and_page() {
    // Three pages: one stored from the selectors, one in a foreign key order
    // as a gauge may send it, and one empty.
    ui().lineEdit_TurboPressAlert->setText(QStringLiteral("2.5"));
    ui().lineEdit_RpmShiftlight->setText(QStringLiteral(" 7000 "));
    // Exponent notation is accepted, and the text must come back from the file in the same form.
    ui().lineEdit_HallmeterLeanValue->setText(QStringLiteral("1e-05"));
    ui().lineEdit_HallmeterRichValue->setText(QStringLiteral("1.5"));
    ui().checkBox_ZeroPeakTurbo->setChecked(false);
    ui().checkBox_BlinkShiftlight->setChecked(true);
    ui().checkBox_FlexSensorPresent->setChecked(false);
    ui().checkBox_BoostSensorPresent->setChecked(true);
    ui().radioButton_BoostX300Option->setChecked(true);
    // A record with three of the six slots and with keys in an unusual order. It shows that
    // records pass through the file as they are and are not rebuilt from the selectors.
    Json foreign = Json::object();
    foreign["RightInferiorQuadrant"] = 47;
    foreign["ExternArc"] = 20;
    foreign["MainQuadrant"] = nullptr;
    w().screens_cache = PageCache{};
    // Pages are put in as 2, 0, 1 on purpose, since the cache keeps the order of insertion and the
    // file has to keep it too.
    w().screens_cache[2] = record6(12, 11, 5, 15, 13, std::nullopt);
    w().screens_cache[0] = foreign;
    w().screens_cache[1] = Json::object();
    w().page_qtd = 3;
    // The snapshot to compare with, taken before the save so that the save itself can't influence
    // it.
    const Json saved = w().collect_zvcf_data();

    const QString file = path(QStringLiteral("ida_e_volta.zvcf"));
    answerer_->push_file(file);
    w().action_save_as();
    QVERIFY(QFileInfo::exists(file));

    // Empties the window first, so whatever is found after the open can only have come from the
    // file.
    w().action_new();
    QVERIFY(w().screens_cache.empty());
    QCOMPARE(ui().lineEdit_TurboPressAlert->text(), QString());

    open_file(file);
    QCOMPARE(errors_seen(), 0);
    QCOMPARE(w().collect_zvcf_data(), saved);
    QCOMPARE(w().page_qtd, 3);
    // Pages in the order they entered the cache, records in their own order.
    std::vector<int> order;
    for (const auto& [index, record] : w().screens_cache)
        order.push_back(index);
    QCOMPARE(order, (std::vector<int>{2, 0, 1}));
    // The first key of page 0 is still the first one inserted above.
    QCOMPARE(w().screens_cache[0].begin().key(), std::string("RightInferiorQuadrant"));
    // The alert is shown again with two decimals, so "2.5" comes back as "2.50". The value is the
    // same, as the comparison of collected data shows.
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
    QCOMPARE(w().current_page, 0);
    QCOMPARE(ui().lineEdit_PagesNumber->text(), QStringLiteral("3"));
    QCOMPARE(ui().label_SelectedPage->text(), QStringLiteral("Página 1 de 3"));
    // Page 0 is on show although page 2 comes first in the cache, and its PIDs are found by key,
    // whatever their order.
    QCOMPARE(current_pid(ui().comboBox_ExternArc), std::optional<int>(20));
    QCOMPARE(current_pid(ui().comboBox_RightInferiorQuadrant), std::optional<int>(47));
    // Bound and clean although opening changed every field.
    QCOMPARE(w().current_zvcf_path, std::optional<QString>(file));
    QVERIFY(!w().is_dirty);
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect - ida_e_volta.zvcf"));
    // And the file written again is the same file.
    w().action_save();
    // The parsed content is compared, and it must equal the snapshot taken before the first save.
    QCOMPARE(load_zvcf(file), saved);
}

// What is missing from the file falls back to a default: one page, an alert of 0.00, and empty
// shift and lean texts. A page count that is present is taken as it stands, even above 8 or below
// zero.
void TestDocument::open_defaults_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("page_qtd");
    QTest::addColumn<QString>("alert");
    QTest::addColumn<QString>("shift");
    QTest::addColumn<QString>("lean");
    QTest::newRow("empty object") << QByteArray("{}") << 1 << "0.00" << "" << "";
    // The whole number 1 is shown as "1.0", because the field is read as a floating-point value.
    QTest::newRow("without pages")
        << QByteArray(R"({"parameters": {"Turbo": {"Alert": 1.5, "ZeroPowerOn": 1},
             "Shift": {"ShiftLightThrs": 6500, "BlinkMode": true},
             "Oxygen": {"HallmeterLeanValue": 1, "HallmeterRichValue": 0.8}}})")
        << 1 << "1.50" << "6500" << "1.0";
    QTest::newRow("without parameters")
        << QByteArray(R"({"app": "Outro", "pages": {"page_qtd": 4, "screens": {}}})") << 4 << "0.00"
        << "" << "";
    QTest::newRow("empty blocks")
        << QByteArray(R"({"pages": {}, "parameters": {"Turbo": {}, "Shift": {}, "Oxygen": {}}})")
        << 1 << "0.00" << "" << "";
    QTest::newRow("integer alert, count above 8")
        << QByteArray(R"({"pages": {"page_qtd": 12}, "parameters": {"Turbo": {"Alert": 2}}})") << 12
        << "2.00" << "" << "";
    QTest::newRow("count of a byte") << QByteArray(R"({"pages": {"page_qtd": 255}})") << 255
                                     << "0.00" << "" << "";
    QTest::newRow("count beyond a byte") << QByteArray(R"({"pages": {"page_qtd": 256}})") << 256
                                         << "0.00" << "" << "";
    QTest::newRow("negative count") << QByteArray(R"({"pages": {"page_qtd": -1}})") << -1 << "0.00"
                                    << "" << "";
    QTest::newRow("largest int count") << QByteArray(R"({"pages": {"page_qtd": 2147483647}})")
                                       << 2147483647 << "0.00" << "" << "";
    // Written as a subtraction because 2147483648 doesn't fit an int, so the literal with a minus
    // sign would have a wider type.
    QTest::newRow("smallest int count") << QByteArray(R"({"pages": {"page_qtd": -2147483648}})")
                                        << (-2147483647 - 1) << "0.00" << "" << "";
}

void TestDocument::open_defaults() {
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
    // A page from before the open, which must be gone afterwards even when the file has no pages
    // block.
    w().screens_cache[0] = record6(12, 11, 5, 15, 13, 47);
    w().page_qtd = 1;
    const QString file = path(QStringLiteral("padrao.zvcf"));
    QVERIFY(write_all(file, bytes));
    open_file(file);
    QCOMPARE(errors_seen(), 0);
    QCOMPARE(w().page_qtd, page_qtd);
    QVERIFY(w().screens_cache.empty());
    QCOMPARE(ui().lineEdit_TurboPressAlert->text(), alert);
    QCOMPARE(ui().lineEdit_RpmShiftlight->text(), shift);
    QCOMPARE(ui().lineEdit_HallmeterLeanValue->text(), lean);
    // Just the row "without pages" contains this key. It holds 1 for one flag and true for the
    // other, so both forms must check their box.
    const bool has_parameters = bytes.contains("ZeroPowerOn");
    QCOMPARE(ui().checkBox_ZeroPeakTurbo->isChecked(), has_parameters);
    QCOMPARE(ui().checkBox_BlinkShiftlight->isChecked(), has_parameters);
    // A file that doesn't carry the sensors leaves them alone.
    QVERIFY(ui().checkBox_FlexSensorPresent->isChecked());
    QCOMPARE(w().current_zvcf_path, std::optional<QString>(file));
    QVERIFY(!w().is_dirty);
}

// The sensors are the inner part of a parameters object. "option" gives the selected radio button,
// counted from 1, and equals the number in the file.
void TestDocument::open_flex_and_boost_data() {
    QTest::addColumn<QByteArray>("sensors");
    QTest::addColumn<bool>("flex");
    QTest::addColumn<bool>("box");
    QTest::addColumn<int>("option"); // 0 none, 1..3
    QTest::newRow("5 bar") << QByteArray(R"("FlexSensorType": 1, "BoostSensorType": 2)") << true
                           << true << 2;
    QTest::newRow("3 bar") << QByteArray(R"("FlexSensorType": 0, "BoostSensorType": 1)") << false
                           << true << 1;
    // The flex value is true here and 1 in the first row; both forms are accepted.
    QTest::newRow("X300") << QByteArray(R"("FlexSensorType": true, "BoostSensorType": 3)") << true
                          << true << 3;
    QTest::newRow("no sensor") << QByteArray(R"("FlexSensorType": 0, "BoostSensorType": 0)")
                               << false << false << 0;
}

void TestDocument::open_flex_and_boost() {
    QFETCH(QByteArray, sensors);
    QFETCH(bool, flex);
    QFETCH(bool, box);
    QFETCH(int, option);
    // Start from the opposite state: 5 bar selected with the box checked.
    ui().checkBox_BoostSensorPresent->setChecked(true);
    ui().radioButton_Boost5barOption->setChecked(true);
    // Set to the opposite of the expected state, so a file that was not applied can't pass by
    // chance.
    ui().checkBox_FlexSensorPresent->setChecked(!flex);
    const QString file = path(QStringLiteral("sensores.zvcf"));
    QVERIFY(write_all(file, "{\"parameters\": {" + sensors + "}}"));
    open_file(file);
    QCOMPARE(errors_seen(), 0);
    QCOMPARE(ui().checkBox_FlexSensorPresent->isChecked(), flex);
    QCOMPARE(ui().checkBox_BoostSensorPresent->isChecked(), box);
    QRadioButton* options[] = {ui().radioButton_Boost3barOption, ui().radioButton_Boost5barOption,
                               ui().radioButton_BoostX300Option};
    // With option 2, for example, just options[1] may be checked, while all three are enabled.
    // With option 0 none is checked and all are disabled.
    for (int k = 0; k < 3; ++k) {
        QCOMPARE(options[k]->isChecked(), option == k + 1);
        QCOMPARE(options[k]->isEnabled(), box);
    }
    // What was opened saves back as it came.
    ui().lineEdit_RpmShiftlight->setText(QStringLiteral("1"));
    ui().lineEdit_HallmeterLeanValue->setText(QStringLiteral("1"));
    ui().lineEdit_HallmeterRichValue->setText(QStringLiteral("1"));
    QCOMPARE(w().collect_zvcf_data()["parameters"]["BoostSensorType"], Json(option));
    // The group is exclusive again after "no sensor".
    options[0]->setChecked(true);
    options[1]->setChecked(true);
    QVERIFY(!options[0]->isChecked());
}

// Opening a flex setup has to extend the supported PIDs before the selectors are filled. PID 82 is
// missing from the set at first, and the file's page 0 uses it.
void TestDocument::open_with_supported_set_flex_before_rebuild() {
    w().available_pids = std::set<int>{5, 12, 13};
    ui().checkBox_FlexSensorPresent->setChecked(false);
    const QString file = path(QStringLiteral("flex.zvcf"));
    QVERIFY(write_all(file, R"({"pages": {"page_qtd": 1, "screens": {"0": {
        "ExternArc": 20, "LeftSuperiorQuadrant": 82, "LeftInferiorQuadrant": 13,
        "RightSuperiorQuadrant": 60}}}, "parameters": {"FlexSensorType": 1}})"));
    open_file(file);
    QCOMPARE(errors_seen(), 0);
    // The flex flag added 82. Had the selectors been filled before this, the left superior one
    // would not have offered it.
    QCOMPARE(w().available_pids, (std::optional<std::set<int>>(std::set<int>{5, 12, 13, 82})));
    // The outer arc shows 20 although the supported set doesn't contain it.
    QCOMPARE(current_pid(ui().comboBox_ExternArc), std::optional<int>(20));
    QCOMPARE(current_pid(ui().comboBox_LeftSuperiorQuadrant), std::optional<int>(82));
    QCOMPARE(current_pid(ui().comboBox_LeftInferiorQuadrant), std::optional<int>(13));
    // Not supported by the vehicle: the first supported entry in catalogue
    // order, while the cache keeps the file's PID.
    QCOMPARE(current_pid(ui().comboBox_RightSuperiorQuadrant), std::optional<int>(82));
    QCOMPARE(w().screens_cache[0]["RightSuperiorQuadrant"], Json(60));
}

void TestDocument::open_screens_shapes() {
    ConsoleCapture console;
    const QString file = path(QStringLiteral("paginas.zvcf"));
    // Six of the eight names are no page number: the word, the negative one, the one with a
    // fraction, the one with a leading blank, the one far too large and the empty one. They are
    // skipped without an error box, and the rest of the file is used.
    QVERIFY(write_all(file, R"({"pages": {"page_qtd": 2, "screens": {
        "1": {"ExternArc": 12},
        "abc": {"ExternArc": "lixo"},
        "-1": {}, "1.0": {}, " 2": {}, "99999999999": {}, "": {},
        "0": {"MainQuadrant": 12, "ExternArc": null}}}})"));
    open_file(file);
    QCOMPARE(errors_seen(), 0);
    std::vector<int> order;
    for (const auto& [index, record] : w().screens_cache)
        order.push_back(index);
    // The two usable pages keep the order of the file, so 1 comes before 0.
    QCOMPARE(order, (std::vector<int>{1, 0}));
    QCOMPARE(w().screens_cache[0], Json::parse(R"({"MainQuadrant": 12, "ExternArc": null})"));
    QCOMPARE(console.starting_with(QStringLiteral("Página ignorada no arquivo")).size(), 6);
    QVERIFY(console.contains(
        QStringLiteral("Página ignorada no arquivo: o nome \"abc\" não é um número de página")));
    // Page 0 is shown first even though page 1 is the first one in the file.
    QCOMPARE(current_pid(ui().comboBox_MainQuadrant), std::optional<int>(12));

    // An empty array is an empty cache.
    QVERIFY(write_all(file, R"({"pages": {"page_qtd": 1, "screens": []}})"));
    open_file(file);
    QCOMPARE(errors_seen(), 0);
    QVERIFY(w().screens_cache.empty());
}

void TestDocument::open_many_page_members_bounded_work() {
    // A file at the size limit made of page members that no setup has:
    // thousands of pages named 256 and up, beside two real ones, one of them
    // named twice.
    QByteArray bytes = R"({"pages": {"page_qtd": 2, "screens": {"1": {"ExternArc": 12}, )";
    // Closes the document and names page 1 again as "01", which reads as the same number as "1".
    const QByteArray tail = R"("01": {"ExternArc": 20}, "0": {"MainQuadrant": 12}}}})";
    int ignored = 0;
    // The loop has no condition of its own; it ends when the next member together with the tail
    // would pass the size limit.
    for (int name = 256;; ++name) {
        const QByteArray member = "\"" + QByteArray::number(name) + "\": {}, ";
        if (bytes.size() + member.size() + tail.size() > ZVCF_MAX_FILE_SIZE)
            break;
        bytes += member;
        ++ignored;
    }
    bytes += tail;
    QVERIFY(bytes.size() <= ZVCF_MAX_FILE_SIZE);
    // Guards the test itself: with fewer members the file would not show that the work stays
    // bounded.
    QVERIFY(ignored > 4000);
    const QString file = path(QStringLiteral("muitas.zvcf"));
    QVERIFY(write_all(file, bytes));

    ConsoleCapture console;
    open_file(file);
    QCOMPARE(errors_seen(), 0);
    QCOMPARE(w().current_zvcf_path, std::optional<QString>(file));
    std::vector<int> order;
    for (const auto& [index, record] : w().screens_cache)
        order.push_back(index);
    // None of the skipped names left a record, not even an empty one.
    QCOMPARE(order, (std::vector<int>{1, 0}));
    // Named twice: the first place, the last record.
    QCOMPARE(w().screens_cache[1].dump(), std::string(R"({"ExternArc":20})"));
    // One line on the console for each skipped page, so the count matches the number of members
    // written.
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
    // The key is written back as "1", not in the "01" form that supplied the record.
    QCOMPARE(saved["pages"]["screens"].begin().key(), std::string("1"));

    // The highest page a setup can name is taken.
    QVERIFY(write_all(file, R"({"pages": {"page_qtd": 1, "screens": {"255": {"ExternArc": 12}}}})"));
    open_file(file);
    QCOMPARE(errors_seen(), 0);
    QCOMPARE(w().screens_cache.size(), std::size_t(1));
    // 255 is accepted and 256 was refused above, which fixes the bound from both sides.
    QCOMPARE(w().screens_cache.begin()->first, 255);
}

// None of these values is a usable PID, not even 12.0. The file must still open, and the value
// must survive another save.
void TestDocument::open_record_values_kept_as_they_came_data() {
    QTest::addColumn<QByteArray>("value"); // the value of "ExternArc" in page 0's record
    QTest::newRow("text") << QByteArray(R"("12")");
    QTest::newRow("fraction") << QByteArray("12.5");
    QTest::newRow("whole as fraction") << QByteArray("12.0");
    QTest::newRow("beyond int") << QByteArray("99999999999");
    QTest::newRow("negative beyond int") << QByteArray("-99999999999");
    QTest::newRow("object") << QByteArray(R"({"a": 1})");
    QTest::newRow("array") << QByteArray("[12]");
    QTest::newRow("true") << QByteArray("true");
}

void TestDocument::open_record_values_kept_as_they_came() {
    QFETCH(QByteArray, value);
    // Arc on 20 before: a value that is no PID leaves it there.
    set_combobox_by_pid(ui().comboBox_ExternArc, 20);
    // The second key holds a valid PID, which shows that one unusable value doesn't keep the rest
    // of the record from the selectors.
    const QByteArray record = "{\"ExternArc\": " + value + ", \"MainQuadrant\": 11}";
    const QString file = path(QStringLiteral("valores.zvcf"));
    QVERIFY(write_all(file, "{\"pages\": {\"page_qtd\": 1, \"screens\": {\"0\": " + record + "}}}"));
    open_file(file);
    QCOMPARE(errors_seen(), 0);
    QCOMPARE(w().current_zvcf_path, std::optional<QString>(file));
    QCOMPARE(w().screens_cache.size(), std::size_t(1));
    // The dumped texts are compared because equality of JSON numbers treats 12.0 and 12 as the
    // same, while the text shows the difference.
    QCOMPARE(w().screens_cache[0].dump(), Json::parse(record).dump());
    QCOMPARE(current_pid(ui().comboBox_ExternArc), std::optional<int>(20));
    QCOMPARE(current_pid(ui().comboBox_MainQuadrant), std::optional<int>(11));
    // For such a value record_pid() gives no PID, which is why the selector kept its 20.
    QCOMPARE(record_pid(w().screens_cache[0], "ExternArc"), std::optional<int>());

    // Saved as it is, and that file opens again to the same record.
    ui().lineEdit_RpmShiftlight->setText(QStringLiteral("6500"));
    ui().lineEdit_HallmeterLeanValue->setText(QStringLiteral("0.4"));
    ui().lineEdit_HallmeterRichValue->setText(QStringLiteral("0.9"));
    w().action_save();
    QCOMPARE(errors_seen(), 0);
    // Drops the record from memory, so the second open must bring it back from the file.
    w().action_new();
    open_file(file);
    QCOMPARE(errors_seen(), 0);
    QCOMPARE(w().screens_cache[0].dump(), Json::parse(record).dump());
}

void TestDocument::gauge_records_save_and_reopen() {
    // Records as a gauge may send them: values that are no PID, keys out of
    // slot order, and a page that is not all there.
    const Json page0 = Json::parse(
        R"({"ExternArc": 12.0, "MainQuadrant": "11", "LeftSuperiorQuadrant": 5,
            "RightInferiorQuadrant": [4], "LeftInferiorQuadrant": null, "Extra": {"a": 1}})");
    const Json page1 = Json::parse(R"({"RightSuperiorQuadrant": 99999999999, "ExternArc": 20})");
    // Starts from the simulator's normal answer and replaces just the screen block, so the other
    // parameters arrive valid and the later save finds its fields filled.
    Json answer = Json::parse(GaugeSimulator::default_read_answer().toStdString());
    answer["ScreenParameters"] = {
        {"PageQtd", 2},
        {"ScreensPIDs", Json::array({{{"Page", 0}, {"PIDs", page0}}, {{"Page", 1}, {"PIDs", page1}}})}};
    sim_ = std::make_unique<GaugeSimulator>(ports_.get());
    // Set before waiting for the link, so that the window's first read already gets this answer.
    sim_->set_read_answer(QByteArray::fromStdString(answer.dump()));
    QVERIFY(GaugeSimulator::wait_until([this] { return w().serial != nullptr; }, 5000));
    // The link comes up before the answer has been read, so a second wait is needed until both
    // pages are in the cache.
    QVERIFY(GaugeSimulator::wait_until([this] { return w().screens_cache.size() == 2; }, 5000));
    QCOMPARE(w().screens_cache[0].dump(), page0.dump());

    const QString file = path(QStringLiteral("do_aparelho.zvcf"));
    answerer_->push_file(file);
    w().action_save_as();
    QCOMPARE(errors_seen(), 0);
    const QByteArray written = read_all(file);
    // The values must reach the file in the form the gauge sent, the fraction still a fraction and
    // the text still in quotes.
    QVERIFY(written.contains("\"ExternArc\": 12.0"));
    QVERIFY(written.contains("\"MainQuadrant\": \"11\""));

    w().action_new();
    QVERIFY(w().screens_cache.empty());
    open_file(file);
    QCOMPARE(errors_seen(), 0);
    QCOMPARE(w().current_zvcf_path, std::optional<QString>(file));
    QVERIFY(!w().is_dirty);
    QCOMPARE(w().page_qtd, 2);
    QCOMPARE(w().screens_cache.size(), std::size_t(2));
    QCOMPARE(w().screens_cache[0].dump(), page0.dump());
    QCOMPARE(w().screens_cache[1].dump(), page1.dump());
    // The selectors show what is a PID and keep the rest as it was.
    QCOMPARE(current_pid(ui().comboBox_LeftSuperiorQuadrant), std::optional<int>(5));
    // And saving the opened file writes the same bytes.
    w().action_save();
    QCOMPARE(errors_seen(), 0);
    // Saving, opening and saving again gives equal bytes, so nothing is rounded or reordered on
    // the way.
    QCOMPARE(read_all(file), written);
}

// The rule behind these rows: what a gauge read lets into the cache must also pass the limits that
// Save and Open apply. A record that would not is refused when it is read.
void TestDocument::device_read_what_enters_the_cache_saves_and_opens_again_data() {
    QTest::addColumn<QByteArray>("screen"); // the "ScreenParameters" block
    QTest::addColumn<int>("pages");         // records in the cache after the read; -1: refused
    // Builds a JSON list with `count` copies of one record, a comma before each but the first. The
    // entries carry no "Page" key.
    const auto records = [](int count, const QByteArray& record) {
        QByteArray list;
        for (int i = 0; i < count; ++i)
            list += (i ? ", {\"PIDs\": " : "{\"PIDs\": ") + record + "}";
        return "[" + list + "]";
    };
    // One zero is written here and 19999 by the loop, so the list holds 20000.
    QByteArray zeros = "{\"ExternArc\": [0";
    for (int i = 1; i < 20000; ++i)
        zeros += ", 0";
    zeros += "]}";
    // The record's own braces count as one level, so 39 brackets make a depth of 40. In the next
    // row 28 brackets make 29, which is accepted.
    QTest::newRow("a record nested 40 deep")
        << "{\"PageQtd\": 1, \"ScreensPIDs\": " +
               records(1, "{\"ExternArc\": " + QByteArray(39, '[') + QByteArray(39, ']') + "}") + "}"
        << -1;
    QTest::newRow("a record nested 29 deep")
        << "{\"PageQtd\": 1, \"ScreensPIDs\": " +
               records(1, "{\"ExternArc\": " + QByteArray(28, '[') + QByteArray(28, ']') + "}") + "}"
        << 1;
    QTest::newRow("a record of 20000 zeros")
        << "{\"PageQtd\": 1, \"ScreensPIDs\": " + records(1, zeros) + "}" << -1;
    // Of 300 pages 256 are kept, as many as the page numbers 0 to 255 allow; the surplus doesn't
    // make the whole block fail.
    QTest::newRow("300 pages")
        << "{\"PageQtd\": 300, \"ScreensPIDs\": " + records(300, "{\"ExternArc\": 12}") + "}"
        << 256;
    // The largest ordinary setup: all pages with their slots filled. It has to be accepted and
    // still fit into a file that Open takes.
    QTest::newRow("256 full pages")
        << "{\"PageQtd\": 256, \"ScreensPIDs\": " +
               records(256, R"({"ExternArc": 160, "MainQuadrant": 160, "LeftSuperiorQuadrant": 160,
                   "LeftInferiorQuadrant": 160, "RightSuperiorQuadrant": 160,
                   "RightInferiorQuadrant": null})") +
               "}"
        << 256;
}

void TestDocument::device_read_what_enters_the_cache_saves_and_opens_again() {
    QFETCH(QByteArray, screen);
    QFETCH(int, pages);
    // A page from before the read, so that a refused block can be told from one that emptied the
    // cache.
    w().screens_cache[0] = record6(12, 11, 5, 15, 13, 47);
    w().page_qtd = 1;
    ConsoleCapture console;
    // The response goes straight to the handler, so this test needs no simulated gauge and no
    // waiting.
    handle_read_response(
        w(), QString::fromUtf8(R"({"Type": "Read", "TurboParameters": {"Alert": 1.5},
            "ShiftParameters": {"ShiftLightThrs": 6500}, "OxygenParameters":
            {"HallmeterLeanValue": 0.4, "HallmeterRichValue": 0.9}, "ScreenParameters": )" +
                               screen + "}"));
    if (pages < 0) {
        // Refused as a block the gauge got wrong; the pages stay as they were.
        QCOMPARE(console.starting_with(QStringLiteral("Erro na mensagem recebida: ")).size(), 1);
        QCOMPARE(w().screens_cache.size(), std::size_t(1));
        QCOMPARE(w().page_qtd, 1);
    } else {
        QCOMPARE(w().screens_cache.size(), std::size_t(pages));
    }
    // Each entry joins the page number and the dumped record, so the final comparison covers the
    // order of pages, their numbers and the exact form of the values.
    std::vector<std::string> before;
    for (const auto& [index, record] : w().screens_cache)
        before.push_back(std::to_string(index) + record.dump());

    const QString file = path(QStringLiteral("lido.zvcf"));
    answerer_->push_file(file);
    w().action_save_as();
    // The fields were empty before the read, so a save without error shows that the other blocks
    // were taken, also in the rows whose screen block was refused.
    QCOMPARE(errors_seen(), 0);
    w().action_new();
    open_file(file);
    QCOMPARE(errors_seen(), 0);
    QCOMPARE(w().current_zvcf_path, std::optional<QString>(file));
    std::vector<std::string> after;
    for (const auto& [index, record] : w().screens_cache)
        after.push_back(std::to_string(index) + record.dump());
    // In the refused rows this is the round trip of the one page that was there before.
    QCOMPARE(after, before);
}

void TestDocument::open_huge_page_count_stays_bounded() {
    connect_gauge();
    // From here on reads go unanswered, so values from the gauge can't replace the document being
    // opened.
    sim_->set_answer_reads(false);
    const QString file = path(QStringLiteral("enorme.zvcf"));
    QVERIFY(write_all(file, R"({"pages": {"page_qtd": 2000000000, "screens": {"0": {"ExternArc": 20}}},
        "parameters": {"Turbo": {"Alert": 1}, "Shift": {"ShiftLightThrs": 6500},
        "Oxygen": {"HallmeterLeanValue": 0.4, "HallmeterRichValue": 0.9}}})"));
    open_file(file);
    QCOMPARE(errors_seen(), 0);
    // The count is kept as it came, while the cache below holds just the one record in the file.
    // Memory follows the records, not the count.
    QCOMPARE(w().page_qtd, 2000000000);
    QCOMPARE(w().screens_cache.size(), std::size_t(1));
    QCOMPARE(ui().lineEdit_PagesNumber->text(), QStringLiteral("2000000000"));
    QCOMPARE(ui().label_SelectedPage->text(), QStringLiteral("Página 1 de 2000000000"));

    // Each page move stores one record; the file save writes what there is.
    go_next_page(w());
    go_next_page(w());
    QCOMPARE(w().current_page, 2);
    // Leaving page 0 stored it over its old record, and leaving page 1 added one. Page 2 is on
    // show and has no record yet.
    QCOMPARE(w().screens_cache.size(), std::size_t(2));
    const Json data = w().collect_zvcf_data();
    QCOMPARE(data["pages"]["page_qtd"], Json(2000000000));
    // Collecting adds nothing for the page on show or for the many pages without a record.
    QCOMPARE(data["pages"]["screens"].size(), std::size_t(2));

    // The device Save refuses a count the gauge can't hold, and sends nothing.
    w().on_save_parameters();
    QCOMPARE(answerer_->last().title, QStringLiteral("Erro ao salvar parâmetros"));
    QVERIFY2(answerer_->last().text.contains(QStringLiteral("passa do máximo de 255")),
             qPrintable(answerer_->last().text));
    // Nothing arrived at the gauge, so the count was checked before anything was sent.
    QVERIFY(!sim_->last_save());

    // Normalizing fills no more than the fill limit of empty records.
    normalize_pages_cache(w());
    QCOMPARE(w().screens_cache.size(), std::size_t(PAGE_FILL_LIMIT));
    // The record that was there before keeps its content; the filling adds records just for pages
    // that lack one.
    QCOMPARE(record_pid(w().screens_cache.at(0), "ExternArc"), std::optional<int>(20));
    QCOMPARE(w().current_page, 2);

    // The page-count field brings it back within 1 to 8.
    on_pages_number_changed(w());
    QCOMPARE(w().page_qtd, 8);
    QCOMPARE(ui().lineEdit_PagesNumber->text(), QStringLiteral("8"));
    QCOMPARE(w().screens_cache.size(), std::size_t(8));
}

// Each row gives a file that must be refused as a whole and a piece of text the error box must
// contain, often the path of the bad member.
void TestDocument::open_refused_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{}") << "BOM";
    QTest::newRow("invalid UTF-8") << QByteArray("{\"app\": \"\xFF\"}") << "UTF-8";
    QTest::newRow("not JSON") << QByteArray("{\"pages\": ") << "JSON válido";
    // The text value alone is as long as the limit, so the braces and the key around it push the
    // file over.
    QTest::newRow("over the size limit")
        << (QByteArray(R"({"app": ")") + QByteArray(ZVCF_MAX_FILE_SIZE, 'a') + R"("})")
        << "grande demais";
    QTest::newRow("array") << QByteArray("[]") << "objeto JSON";
    QTest::newRow("pages not an object") << QByteArray(R"({"pages": []})") << "\"pages\"";
    QTest::newRow("page_qtd text") << QByteArray(R"({"pages": {"page_qtd": "2"}})")
                                   << "pages/page_qtd";
    QTest::newRow("page_qtd fraction") << QByteArray(R"({"pages": {"page_qtd": 2.5}})")
                                       << "pages/page_qtd";
    // 2147483648 is one more than the largest int, and the row for the value below int uses one
    // less than the smallest. open_defaults() takes both bounds themselves.
    QTest::newRow("page_qtd beyond int") << QByteArray(R"({"pages": {"page_qtd": 2147483648}})")
                                         << "fora do intervalo";
    QTest::newRow("page_qtd huge") << QByteArray(R"({"pages": {"page_qtd": 4000000000}})")
                                   << "fora do intervalo";
    QTest::newRow("page_qtd below int") << QByteArray(R"({"pages": {"page_qtd": -2147483649}})")
                                        << "fora do intervalo";
    QTest::newRow("screens not empty array")
        << QByteArray(R"({"pages": {"screens": [{"ExternArc": 12}]}})") << "pages/screens";
    QTest::newRow("screens text") << QByteArray(R"({"pages": {"screens": "0"}})") << "pages/screens";
    QTest::newRow("record not an object") << QByteArray(R"({"pages": {"screens": {"0": 12}}})")
                                          << "pages/screens/0";
    // A good record comes first, and the bad one is still found and named by its key.
    QTest::newRow("record null") << QByteArray(R"({"pages": {"screens": {"1": {}, "0": null}}})")
                                 << "pages/screens/0";
    // 1e400 is beyond the range of a double, whose largest value is about 1.8e308.
    QTest::newRow("number overflow") << QByteArray("1e400") << "número grande demais";
    // Compact in the file, 260 KB once saved: Open takes only what Save can
    // write back.
    QByteArray zeros = R"({"pages": {"screens": {"0": {"ExternArc": [0)";
    for (int i = 1; i < 20000; ++i)
        zeros += ",0";
    zeros += "]}}}}";
    QTest::newRow("a record that saves too large") << zeros << "não caberiam";
    QTest::newRow("parameters not an object") << QByteArray(R"({"parameters": 5})")
                                              << "\"parameters\"";
    // Good pages followed by a bad block: the pages are not taken either.
    QTest::newRow("good pages, parameters not an object")
        << QByteArray(R"({"pages": {"page_qtd": 3, "screens": {"0": {"ExternArc": 20}}},
                          "parameters": 5})")
        << "\"parameters\"";
    // The last value read is the bad one. The fields and the page before it are valid and differ
    // from the document in the window, so applying any of them early would show.
    QTest::newRow("good pages and fields, boost 7")
        << QByteArray(R"({"pages": {"page_qtd": 2, "screens": {"0": {"ExternArc": 20}}},
                          "parameters": {"Turbo": {"Alert": 3, "ZeroPowerOn": false},
                          "Shift": {"ShiftLightThrs": 7000}, "FlexSensorType": 1,
                          "BoostSensorType": 7}})")
        << "fora do intervalo de 0 a 3";
    QTest::newRow("Turbo not an object") << QByteArray(R"({"parameters": {"Turbo": null}})")
                                         << "parameters/Turbo";
    QTest::newRow("Alert text") << QByteArray(R"({"parameters": {"Turbo": {"Alert": "1.5"}}})")
                                << "parameters/Turbo/Alert";
    QTest::newRow("Alert null") << QByteArray(R"({"parameters": {"Turbo": {"Alert": null}}})")
                                << "parameters/Turbo/Alert";
    QTest::newRow("ZeroPowerOn text")
        << QByteArray(R"({"parameters": {"Turbo": {"ZeroPowerOn": "sim"}}})")
        << "parameters/Turbo/ZeroPowerOn";
    QTest::newRow("ShiftLightThrs fraction")
        << QByteArray(R"({"parameters": {"Shift": {"ShiftLightThrs": 6500.5}}})")
        << "parameters/Shift/ShiftLightThrs";
    // This value fits an unsigned 64-bit integer but not a signed one, and the field takes the
    // signed range.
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

void TestDocument::open_refused() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const QString good = path(QStringLiteral("bom.zvcf"));
    // The window needs a bound, saved document first, so that the test can show that a refused
    // file replaces neither the content nor the binding.
    bind_to_saved(good);
    ui().checkBox_FlexSensorPresent->setChecked(false);
    ui().checkBox_BoostSensorPresent->setChecked(true);
    ui().radioButton_Boost5barOption->setChecked(true);
    // The page state is set directly in the members, so the label and the selectors have to be
    // refreshed by hand below to agree with it.
    w().screens_cache[0] = record6(12, 11, 5, 15, 13, 47);
    w().page_qtd = 1;
    w().current_page = 0;
    ui().lineEdit_PagesNumber->setText(QStringLiteral("1"));
    update_page_label(w());
    apply_current_page(w());
    // The check boxes above marked the document. The flag is cleared so that a mark found after
    // the refusal could only come from the open.
    w().is_dirty = false;
    w().update_window_title();
    // Taken from the window and not from the file, which doesn't yet hold the page and the sensors
    // set above.
    const Json before = w().collect_zvcf_data();
    // Indexes are recorded instead of PIDs, so that a selector that was cleared or refilled also
    // shows.
    QList<int> selected;
    for (QComboBox* combo : ui().slot_combos())
        selected << combo->currentIndex();

    const QString bad = path(QStringLiteral("ruim.zvcf"));
    QVERIFY(write_all(bad, bytes));
    ConsoleCapture console;
    open_file(bad);
    // One box for one refusal; bind_to_saved() cleared what was seen before.
    QCOMPARE(errors_seen(), 1);
    const QString text = answerer_->last().text;
    QVERIFY2(text.startsWith(QStringLiteral("Não foi possível abrir o arquivo \"%1\": ")
                                 .arg(QDir::toNativeSeparators(bad))),
             qPrintable(text));
    QVERIFY2(text.contains(reason), qPrintable(text));
    QCOMPARE(console.starting_with(QStringLiteral("Erro ao abrir o arquivo ")).size(), 1);
    // Nothing of the file reached the window: same document, same binding,
    // still clean.
    QCOMPARE(w().current_zvcf_path, std::optional<QString>(good));
    QCOMPARE(w().collect_zvcf_data(), before);
    QVERIFY(!w().is_dirty);
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect - bom.zvcf"));
    QCOMPARE(w().current_page, 0);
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
    QCOMPARE(load_zvcf(good), before);
}

// Neither can be read like a file: opening a pipe for reading can block until a writer appears,
// and a folder has no content to read.
void TestDocument::open_not_a_regular_file_refused_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("named pipe") << "fifo";
    QTest::newRow("folder") << "folder";
}

void TestDocument::open_not_a_regular_file_refused() {
    QFETCH(QString, kind);
    const QString odd = path(QStringLiteral("x.zvcf"));
    // The C calls below need the name as bytes in the system's encoding.
    const QByteArray native_odd = QFile::encodeName(odd);
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(native_odd.constData(), 0600), 0);
    else
        QVERIFY(QDir().mkdir(odd));
    // Should the open wait on the pipe, a writer comes by after a while and
    // lets it go, so that the test fails instead of hanging.
    std::atomic<bool> done{false};
    std::atomic<bool> released{false};
    std::thread rescuer([&] {
        // Waits at most 300 * 10 ms = 3 seconds, looking at `done` on each round so that a normal
        // run ends quickly.
        for (int i = 0; i < 300 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (done || kind != QLatin1String("fifo"))
            return;
        // Opening a pipe for writing without blocking succeeds only while a reader has it open or
        // is waiting on it. So a valid descriptor means the window was stuck in its open.
        const int fd = ::open(native_odd.constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            released = true;
            ::close(fd);
        }
    });
    w().is_dirty = false;
    w().update_window_title();
    ConsoleCapture console;
    open_file(odd);
    // Set before the join; otherwise the thread would wait out its full 3 seconds.
    done = true;
    rescuer.join();
    // Fails when the open was freed by the rescuer and didn't return on its own.
    QVERIFY(!released);
    QCOMPARE(errors_seen(), 1);
    const QString text = answerer_->last().text;
    QVERIFY2(text.startsWith(QStringLiteral("Não foi possível abrir o arquivo \"%1\": ")
                                 .arg(QDir::toNativeSeparators(odd))),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("não é um arquivo comum")), qPrintable(text));
    QVERIFY(!w().current_zvcf_path);
    QVERIFY(!w().is_dirty);
}

// The bad value sits behind a valid page and a valid alert. Neither may appear in the window, so
// the whole file has to be checked before the first value is applied.
void TestDocument::open_abandoned_midway_changes_nothing() {
    ui().lineEdit_RpmShiftlight->setText(QStringLiteral("1234"));
    w().is_dirty = false;
    w().update_window_title();
    const QString file = path(QStringLiteral("meio.zvcf"));
    QVERIFY(write_all(file, R"({"pages": {"page_qtd": 2, "screens": {"0": {"ExternArc": 20}}},
        "parameters": {"Turbo": {"Alert": 3}, "Shift": {"ShiftLightThrs": "x"}}})"));
    open_file(file);
    QCOMPARE(errors_seen(), 1);
    // 0 is the count of a window that has neither read nor opened anything, so the file's 2 was
    // not taken.
    QCOMPARE(w().page_qtd, 0);
    QVERIFY(w().screens_cache.empty());
    QCOMPARE(ui().lineEdit_PagesNumber->text(), QString());
    QVERIFY(current_pid(ui().comboBox_ExternArc) != std::optional<int>(20));
    QCOMPARE(ui().lineEdit_TurboPressAlert->text(), QString());
    // The text typed before the open is still there, neither cleared nor replaced by a default.
    QCOMPARE(ui().lineEdit_RpmShiftlight->text(), QStringLiteral("1234"));
    QVERIFY(!w().current_zvcf_path);
    QVERIFY(!w().is_dirty);
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect"));
}

void TestDocument::open_dialog_cancelled_changes_nothing() {
    ui().lineEdit_RpmShiftlight->setText(QStringLiteral("1234"));
    // The edit above set the flag; it is cleared so that a mark set by the cancelled open would be
    // seen.
    w().is_dirty = false;
    answerer_->push_file(QString());
    w().action_open();
    QCOMPARE(answerer_->count(), 1);
    QCOMPARE(answerer_->last().title, QStringLiteral("Abrir arquivo"));
    QCOMPARE(answerer_->last().text, QStringLiteral("Zorvex Setup (*.zvcf)"));
    QVERIFY(!w().current_zvcf_path);
    QVERIFY(!w().is_dirty);
    QCOMPARE(ui().lineEdit_RpmShiftlight->text(), QStringLiteral("1234"));
}

void TestDocument::new_empties_document() {
    const QString file = path(QStringLiteral("carro.zvcf"));
    build_worked_example();
    answerer_->push_file(file);
    w().action_save_as();
    QVERIFY(!w().is_dirty);
    // Leaves page 0, so that the check of current_page after New shows a real return to the first
    // page.
    go_next_page(w());
    QCOMPARE(w().current_page, 1);

    // New asks no question here, because the document was just saved and its mark is clear.
    w().action_new();
    QVERIFY(!w().current_zvcf_path);
    QVERIFY(w().is_dirty); // the reset changed the fields
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect *"));
    QCOMPARE(w().page_qtd, 1);
    QVERIFY(w().screens_cache.empty());
    QCOMPARE(w().current_page, 0);
    QCOMPARE(ui().lineEdit_PagesNumber->text(), QStringLiteral("1"));
    QCOMPARE(ui().label_SelectedPage->text(), QStringLiteral("Página 1 de 1"));
    QCOMPARE(ui().lineEdit_TurboPressAlert->text(), QString());
    QVERIFY(!ui().checkBox_FlexSensorPresent->isChecked());
    // An empty first page shows as selectors without a choice, not as their first entries.
    for (QComboBox* combo : ui().slot_combos())
        QCOMPARE(combo->currentIndex(), -1);
    // The file it was bound to is untouched.
    QCOMPARE(read_all(file), with_platform_newlines(WORKED_EXAMPLE_TEXT));
}

// In a fresh window the fields are already empty, so clearing them raises no change signal and the
// document stays unmarked. The page count goes to 1 without counting as an edit.
void TestDocument::new_on_fresh_window_leaves_mark_clean() {
    w().action_new();
    QVERIFY(!w().is_dirty);
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect"));
    QCOMPARE(ui().lineEdit_PagesNumber->text(), QStringLiteral("1"));
}

// A connected gauge must not cause a question either; the mark alone decides.
void TestDocument::close_without_mark_asks_nothing() {
    connect_gauge();
    sim_->set_answer_reads(false);
    // The first read may already have filled the fields and set the mark, so it is cleared right
    // before the close.
    w().is_dirty = false;
    QVERIFY(w().close());
    QCOMPARE(answerer_->count(), 0);
    // Closing also drops the serial link, so the port isn't held by a window that is gone.
    QVERIFY(!w().serial);
    QVERIFY(!w().isVisible());
}

void TestDocument::close_prompt_data() {
    QTest::addColumn<QString>("answer"); // Yes, No, Cancel, Escape
    QTest::addColumn<QString>("bound");  // "", or a file name already saved
    QTest::addColumn<QString>("save_as"); // file typed in Save As ("" cancels), "-" none shown
    QTest::addColumn<bool>("bad_field");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QString>("written"); // file expected afterwards, "" none
    QTest::newRow("cancel") << "Cancel" << "" << "-" << false << false << "";
    QTest::newRow("escape") << "Escape" << "" << "-" << false << false << "";
    QTest::newRow("no") << "No" << "" << "-" << false << true << "";
    // Cancelling the file dialog after Yes still closes the window without saving, unlike the last
    // row, where a save that fails keeps it open.
    QTest::newRow("yes, unbound, dialog cancelled") << "Yes" << "" << "" << false << true << "";
    QTest::newRow("yes, unbound, saved") << "Yes" << "" << "saida.zvcf" << false << true
                                         << "saida.zvcf";
    QTest::newRow("yes, bound, saved") << "Yes" << "carro.zvcf" << "-" << false << true
                                       << "carro.zvcf";
    QTest::newRow("yes, save abandoned") << "Yes" << "carro.zvcf" << "-" << true << false << "";
}

void TestDocument::close_prompt() {
    QFETCH(QString, answer);
    QFETCH(QString, bound);
    QFETCH(QString, save_as);
    QFETCH(bool, bad_field);
    QFETCH(bool, closes);
    QFETCH(QString, written);
    connect_gauge();
    sim_->set_answer_reads(false);
    QByteArray bound_before;
    if (!bound.isEmpty()) {
        bind_to_saved(path(bound));
        bound_before = read_all(path(bound));
    }
    // Valid values in all four fields, since a save from the prompt would otherwise fail. 7777 is
    // the value by which the checks at the end recognise this edit in the file.
    ui().lineEdit_TurboPressAlert->setText(QStringLiteral("1.5"));
    ui().lineEdit_HallmeterLeanValue->setText(QStringLiteral("0.4"));
    ui().lineEdit_HallmeterRichValue->setText(QStringLiteral("0.9"));
    ui().lineEdit_RpmShiftlight->setText(QStringLiteral("7777"));
    if (bad_field)
        ui().lineEdit_TurboPressAlert->setText(QStringLiteral("1,5"));
    QVERIFY(w().is_dirty);

    if (answer == QStringLiteral("Yes"))
        answerer_->push_button(QMessageBox::Yes);
    else if (answer == QStringLiteral("No"))
        answerer_->push_button(QMessageBox::No);
    else if (answer == QStringLiteral("Cancel"))
        answerer_->push_button(QMessageBox::Cancel);
    // Escape is a real key press on the box.
    DialogAnswerer::Seen escaped;
    // close() doesn't return while the box is open, so the key has to come from a timer that runs
    // in the box's own event loop.
    QTimer escape_key;
    if (answer == QStringLiteral("Escape")) {
        // Tells the answerer to leave the box alone, so that the key press is what closes it.
        answerer_->set_hold(true);
        connect(&escape_key, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // The timer keeps firing, so this waits until the box is visible and then acts just
            // once, using the recorded title as the sign that it has.
            if (!box || !box->isVisible() || !escaped.title.isEmpty())
                return;
            // Recorded before the key is sent, because the box is gone afterwards and the checks
            // below still need its texts.
            escaped = {QStringLiteral("QMessageBox"), box->windowTitle(), box->text(), box->icon()};
            QTest::keyClick(box, Qt::Key_Escape);
        });
        // Repeats every 5 ms, because the box doesn't exist yet when the timer starts.
        escape_key.start(5);
    }
    // "-" means that no Save As dialog may appear, so nothing is queued. An empty name queues a
    // cancel.
    if (save_as != QStringLiteral("-"))
        answerer_->push_file(save_as.isEmpty() ? QString() : path(save_as));

    const bool closed = w().close();
    QCOMPARE(closed, closes);
    // In the Escape row the answerer held back, so the prompt comes from what the timer recorded.
    const DialogAnswerer::Seen& prompt =
        answer == QStringLiteral("Escape") ? escaped : answerer_->seen().front();
    QCOMPARE(prompt.title, QStringLiteral("Alterações não salvas"));
    QCOMPARE(prompt.text,
             QStringLiteral("Existem alterações não salvas.\nDeseja salvar antes de sair?"));
    QCOMPARE(prompt.icon, QMessageBox::Question);
    if (save_as != QStringLiteral("-")) {
        QVERIFY(answerer_->count() >= 2);
        QCOMPARE(answerer_->seen()[1].type, QStringLiteral("QFileDialog"));
        QCOMPARE(answerer_->seen()[1].title, QStringLiteral("Salvar como"));
    }
    QCOMPARE(w().isVisible(), !closes);
    // A close that was called off must keep the gauge connected, not just the window visible.
    QCOMPARE(w().serial != nullptr, !closes);
    if (!closes) {
        QVERIFY(w().is_dirty);
        QVERIFY(w().windowTitle().endsWith(QStringLiteral(" *")));
    }
    if (bad_field) {
        QCOMPARE(errors_seen(), 1);
        // The failed save must leave the bound file as it was when it was first saved.
        QCOMPARE(read_all(path(bound)), bound_before);
    }
    // With an expected file its content must hold the edit. Otherwise an unbound document must
    // have left the folder empty.
    if (!written.isEmpty())
        QCOMPARE(load_zvcf(path(written))["parameters"]["Shift"]["ShiftLightThrs"], Json(7777));
    else if (bound.isEmpty())
        QVERIFY(QDir(dir_->path()).entryList(QDir::Files).isEmpty());
}

void TestDocument::close_prompt_default_button_is_yes() {
    // Return on the prompt presses its default button: Yes, which saves the
    // bound document and closes.
    const QString file = path(QStringLiteral("carro.zvcf"));
    bind_to_saved(file);
    ui().lineEdit_RpmShiftlight->setText(QStringLiteral("7777"));
    QVERIFY(w().is_dirty);
    // The answerer must not press a button itself, or the test would not show which one is the
    // default.
    answerer_->set_hold(true);
    bool seen = false;
    bool yes_is_default = false;
    QTimer enter_key;
    connect(&enter_key, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Acts once and not before the box is visible, since the timer fires every 5 ms.
        if (!box || !box->isVisible() || seen)
            return;
        seen = true;
        // A box without a default button must not pass, so null is ruled out before the
        // comparison.
        yes_is_default = box->defaultButton() != nullptr &&
                         box->defaultButton() == box->button(QMessageBox::Yes);
        QTest::keyClick(box, Qt::Key_Return);
    });
    enter_key.start(5);
    QVERIFY(w().close());
    QVERIFY(seen);
    QVERIFY(yes_is_default);
    QVERIFY(!w().isVisible());
    // Return did the same as pressing Yes: the changed value is in the bound file.
    QCOMPARE(load_zvcf(file)["parameters"]["Shift"]["ShiftLightThrs"], Json(7777));
}

// After the refusal the user may give another name, pick the same file again or cancel. The window
// closes in all three cases.
void TestDocument::close_prompt_replace_declined_returns_to_save_as_data() {
    QTest::addColumn<QString>("second"); // name given in the dialog shown again, "" cancels it
    QTest::newRow("then another name") << "outro.zvcf";
    QTest::newRow("then replaced after all") << "carro.zvcf";
    QTest::newRow("then cancelled") << "";
}

void TestDocument::close_prompt_replace_declined_returns_to_save_as() {
    // Close -> Yes -> Save As "carro" -> "carro.zvcf already exists, replace?"
    // -> No is not a cancelled dialog: the dialog comes back, and the work is
    // saved wherever the user then says.
    QFETCH(QString, second);
    const QString existing = path(QStringLiteral("carro.zvcf"));
    QVERIFY(write_all(existing, "outro"));
    build_worked_example();
    QVERIFY(w().is_dirty);
    // The queued answers follow the order in which the dialogs appear: the close prompt, Save As,
    // the question about replacing, and Save As again.
    answerer_->push_button(QMessageBox::Yes);
    answerer_->push_file(path(QStringLiteral("carro")));
    answerer_->push_button(QMessageBox::No);
    answerer_->push_file(second.isEmpty() ? QString() : path(second));
    QVERIFY(w().close());
    // Four also in the row that names carro.zvcf: given with its suffix, the name needs nothing
    // appended, and the window asks no second question.
    QCOMPARE(answerer_->count(), 4);
    QCOMPARE(answerer_->seen()[2].text,
             QStringLiteral("O arquivo \"carro.zvcf\" já existe.\nDeseja substituí-lo?"));
    QCOMPARE(answerer_->seen()[3].type, QStringLiteral("QFileDialog"));
    QCOMPARE(answerer_->seen()[3].title, QStringLiteral("Salvar como"));
    if (second.isEmpty()) {
        // Cancelling the dialog is the user's choice to leave unsaved.
        QCOMPARE(read_all(existing), QByteArray("outro"));
        QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList{"carro.zvcf"});
    } else {
        QCOMPARE(read_all(path(second)), with_platform_newlines(WORKED_EXAMPLE_TEXT));
        // With another name the declined file must keep its old content; in the other row it is
        // the one just written.
        if (second != QStringLiteral("carro.zvcf"))
            QCOMPARE(read_all(existing), QByteArray("outro"));
    }
}

// Starts from the menu entries instead of calling the window's methods, so a missing or wrong
// connection shows. The four steps build on each other: the file saved first is the one opened
// last.
void TestDocument::menu_actions_are_wired() {
    // Salvar Como: asks for a name, writes and binds.
    build_worked_example();
    const QString file = path(QStringLiteral("menu.zvcf"));
    answerer_->push_file(file);
    ui().actionSalvar_Como->trigger();
    QCOMPARE(answerer_->count(), 1);
    QCOMPARE(answerer_->last().title, QStringLiteral("Salvar como"));
    QCOMPARE(read_all(file), with_platform_newlines(WORKED_EXAMPLE_TEXT));
    QCOMPARE(w().current_zvcf_path, std::optional<QString>(file));
    QVERIFY(!w().is_dirty);

    // Salvar: bound, so it writes without asking.
    ui().lineEdit_RpmShiftlight->setText(QStringLiteral("7100"));
    QVERIFY(w().is_dirty);
    ui().actionSalvar->trigger();
    // Still the one dialog from Save As, since nothing was cleared in between.
    QCOMPARE(answerer_->count(), 1);
    QVERIFY(!w().is_dirty);
    QCOMPARE(load_zvcf(file)["parameters"]["Shift"]["ShiftLightThrs"], Json(7100));

    // Novo: unbound and empty.
    ui().actionNovo->trigger();
    QVERIFY(!w().current_zvcf_path);
    QVERIFY(w().screens_cache.empty());
    QCOMPARE(w().page_qtd, 1);
    QCOMPARE(ui().lineEdit_RpmShiftlight->text(), QString());
    // The star comes from emptying the fields, which counts as a change, so the mark is set when
    // Open follows without a question.
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect *"));

    // Abrir: asks for a file and brings the saved document back.
    answerer_->push_file(file);
    ui().actionAbrir->trigger();
    // The open dialog is the second one; Save and New added none.
    QCOMPARE(answerer_->count(), 2);
    QCOMPARE(answerer_->last().title, QStringLiteral("Abrir arquivo"));
    QCOMPARE(errors_seen(), 0);
    QCOMPARE(w().current_zvcf_path, std::optional<QString>(file));
    QVERIFY(!w().is_dirty);
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect - menu.zvcf"));
    QCOMPARE(ui().lineEdit_RpmShiftlight->text(), QStringLiteral("7100"));
    QCOMPARE(w().page_qtd, 2);
    // Both pages come back although Save ran between Save As and Open, so rewriting the file kept
    // them.
    QCOMPARE(w().screens_cache.size(), std::size_t(2));
}

// Values read from a gauge are not in any file yet, so the window treats them as unsaved work.
void TestDocument::first_read_of_connected_gauge_marks_title() {
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect"));
    connect_gauge();
    // Waits in two steps: first until the window has asked the gauge, then until the answer has
    // reached the field. A failure then tells which half did not happen.
    QVERIFY(GaugeSimulator::wait_until([this] { return sim_->read_requests() >= 1; }, 5000));
    QVERIFY(GaugeSimulator::wait_until(
        [this] { return !ui().lineEdit_RpmShiftlight->text().isEmpty(); }, 5000));
    QVERIFY(w().is_dirty);
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect *"));
    // Saving what the gauge sent clears it.
    answerer_->push_file(path(QStringLiteral("do_aparelho.zvcf")));
    w().action_save_as();
    QCOMPARE(errors_seen(), 0);
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect - do_aparelho.zvcf"));
}

QTEST_MAIN(TestDocument)
#include "test_document.moc"
