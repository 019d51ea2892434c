// The setup document without a window: page moves, page-count changes, the
// pages of a device read and of a new setup, the unsaved mark and the
// binding, and the file it writes and reads.
#include "session/setup_document.h"

#include "files/setup_limits.h"
#include "files/zvcf_file.h"
#include "support/console_capture.h"

#include <QTemporaryDir>
#include <QtTest>

#include <vector>

// Lets a vector of ints be a column of a test table, for addColumn and QFETCH in the page-count
// test. The macro specialises a Qt template, so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(std::vector<int>)

namespace {

using Json = nlohmann::ordered_json;

// A record that names its page.
PageRecord record(int page) {
    return PageRecord{{"ExternArc", page}};
}

// A document of `count` pages, each with its own record, `current` on show.
SetupDocument pages(int count, int current) {
    // The fields are set directly, with no check of current against count, so a test can start
    // from a state the moves alone would not reach, such as page 5 of a setup of 2 pages.
    SetupDocument document;
    document.page_qtd = count;
    document.current_page = current;
    for (int page = 0; page < count; ++page)
        document.screens_cache[page] = record(page);
    return document;
}

// The pages come in the cache's own order, not sorted, so a comparison with an expected list
// checks the order as well as which pages are there.
std::vector<int> keys(const PageCache& cache) {
    std::vector<int> found;
    for (const auto& entry : cache)
        found.push_back(entry.first);
    return found;
}

} // namespace

// A slot ending in _data fills the table for the slot of the same name, which Qt Test then runs
// once per row. Each test builds its own documents, so no state passes from one to the next.
class TestSetupDocument : public QObject {
    Q_OBJECT

private slots:
    void page_moves_data();
    void page_moves();
    void page_count_changes_data();
    void page_count_changes();
    void store_beyond_what_a_file_can_name();
    void received_pages_by_position();
    void new_pages();
    void mark_and_binding();
    void file_written_and_read();
    void file_refused_writes_nothing();
};

void TestSetupDocument::page_moves_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("current");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<bool>("moved");
    QTest::addColumn<int>("now"); // the page on show afterwards
    QTest::newRow("on, within") << 3 << 0 << true << true << 1;
    QTest::newRow("on, from the last") << 3 << 2 << true << false << 2;
    QTest::newRow("back, within") << 3 << 2 << false << true << 1;
    QTest::newRow("back, from the first") << 3 << 0 << false << false << 0;
    QTest::newRow("on, one page") << 1 << 0 << true << false << 0;
    QTest::newRow("on, no pages") << 0 << 0 << true << false << 0;
    // Going back is limited by the first page, not by the count: from 5 the step lands on 4, still
    // beyond the 2 pages, and not on the last page, 1.
    QTest::newRow("back, beyond the count (an opened file)") << 2 << 5 << false << true << 4;
}

void TestSetupDocument::page_moves() {
    QFETCH(int, count);
    QFETCH(int, current);
    QFETCH(bool, forward);
    QFETCH(bool, moved);
    QFETCH(int, now);
    SetupDocument document = pages(count, current);
    // Copied before the move, because the move itself writes into the cache. The shown record has
    // another member than record() gives, so a page stored by mistake would show in the
    // comparison.
    const PageCache before = document.screens_cache;
    const PageRecord shown = PageRecord{{"MainQuadrant", 99}};
    QCOMPARE(forward ? document.next_page(shown) : document.prev_page(shown), moved);
    QCOMPARE(document.current_page, now);
    // The page left is stored as shown; nothing is stored when nothing moves.
    PageCache expected = before;
    if (moved)
        expected[current] = shown;
    QCOMPARE(document.screens_cache, expected);
    // In the row beyond the count, page 5 is stored and page 4 comes on show without an entry in
    // the cache, so this also covers a page that has no record.
    QCOMPARE(document.current_record(), page_record(expected, now));
    QCOMPARE(document.page_qtd, count);
}

void TestSetupDocument::page_count_changes_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<std::vector<int>>("pages"); // the cache's pages afterwards, in order
    QTest::addColumn<int>("now");
    QTest::newRow("the same count") << 3 << 2 << 3 << false << std::vector<int>{0, 1, 2} << 2;
    // The page on show is dropped with the count: page 2 no longer exists among 2 pages, so the
    // document falls back to the new last page, 1. With more pages it stays where it was.
    QTest::newRow("fewer, from the last page")
        << 3 << 2 << 2 << true << std::vector<int>{0, 1} << 1;
    QTest::newRow("more") << 2 << 1 << 4 << true << std::vector<int>{0, 1, 2, 3} << 1;
    QTest::newRow("one") << 4 << 3 << 1 << true << std::vector<int>{0} << 0;
}

void TestSetupDocument::page_count_changes() {
    QFETCH(int, count);
    QFETCH(int, current);
    QFETCH(int, to);
    QFETCH(bool, changed);
    QFETCH(std::vector<int>, pages);
    QFETCH(int, now);
    // The leading :: is needed, since the column fetched into the local pages hides the helper of
    // that name.
    SetupDocument document = ::pages(count, current);
    QCOMPARE(document.set_page_count(to), changed);
    QCOMPARE(document.page_qtd, to);
    QCOMPARE(keys(document.screens_cache), pages);
    QCOMPARE(document.current_page, now);
    // The pages kept keep their records; the new ones are empty.
    for (int page : pages)
        QCOMPARE(document.screens_cache[page], page < count ? record(page) : PageRecord::object());
}

void TestSetupDocument::store_beyond_what_a_file_can_name() {
    // Pages count from 0 in the document and from 1 in the message: index 256 is the page it calls
    // 257, one past the last that can be stored, index 255.
    SetupDocument document = pages(2, SETUP_MAX_PAGES);
    ConsoleCapture console;
    QVERIFY(!document.store_page(record(7)));
    QCOMPARE(keys(document.screens_cache), (std::vector<int>{0, 1}));
    QCOMPARE(console.lines(),
             QStringList{QStringLiteral("Páginas: a página 257 passa de 256 e não é guardada")});
    // The refusal leaves nothing behind: once the page on show is within range, the same document
    // stores the same record.
    document.current_page = 1;
    QVERIFY(document.store_page(record(7)));
    QCOMPARE(document.screens_cache[1], record(7));
}

void TestSetupDocument::received_pages_by_position() {
    SetupDocument document = pages(5, 4);
    // Records go to pages by their position in the list. Two records for a count of 3 fill pages 0
    // and 1, and page 2 gets an empty record; the five earlier pages and the place on page 4 are
    // gone.
    document.take_received_pages(3, {record(10), record(11)});
    QCOMPARE(document.page_qtd, 3);
    QCOMPARE(document.current_page, 0);
    QCOMPARE(keys(document.screens_cache), (std::vector<int>{0, 1, 2}));
    QCOMPARE(document.screens_cache[1], record(11));
    QCOMPARE(document.screens_cache[2], PageRecord::object());
    // The count as it came, however wild; records beyond it dropped.
    document.take_received_pages(1, {record(10), record(11)});
    QCOMPARE(keys(document.screens_cache), std::vector<int>{0});
    document.take_received_pages(0, {});
    QCOMPARE(document.page_qtd, 0);
    QVERIFY(document.screens_cache.empty());
}

void TestSetupDocument::new_pages() {
    SetupDocument document = pages(3, 2);
    // A new setup has one page but no entry for it in the cache, unlike set_page_count, which adds
    // an empty record for each page it gains.
    document.take_new_pages();
    QCOMPARE(document.page_qtd, 1);
    QCOMPARE(document.current_page, 0);
    QVERIFY(document.screens_cache.empty());
}

void TestSetupDocument::mark_and_binding() {
    SetupDocument document;
    QVERIFY(!document.file_name());
    // The result tells whether the mark is new: true on the first call, false on the second, while
    // is_dirty stays set until bind clears it.
    QVERIFY(document.mark_dirty());
    QVERIFY(!document.mark_dirty());
    QVERIFY(document.is_dirty);
    document.bind(QStringLiteral("C:/setups/carro.zvcf"));
    QVERIFY(!document.is_dirty);
    QCOMPARE(document.file_name(), std::optional<QString>(QStringLiteral("carro.zvcf")));
    document.unbind();
    QVERIFY(!document.current_zvcf_path);
}

void TestSetupDocument::file_written_and_read() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("carro.zvcf"));
    SetupDocument document = pages(2, 1);
    // The four texts must be numbers for the write to go through; a form left empty is refused, as
    // the last test shows.
    FormState form;
    form.turbo_press_alert = QStringLiteral("1.5");
    form.rpm_shiftlight = QStringLiteral("6500");
    form.hallmeter_lean_value = QStringLiteral("0.45");
    form.hallmeter_rich_value = QStringLiteral("0.8");
    document.write_file(path, form);
    QCOMPARE(load_zvcf(path), document.collect(form));
    // Writing binds nothing: that is the caller's once it is written.
    QVERIFY(!document.current_zvcf_path);

    const ZvcfDocument read = SetupDocument::read_file(path);
    QCOMPARE(read.pages.page_qtd, 2);
    QCOMPARE(read.pages.cache, document.screens_cache);
    QCOMPARE(read.shift_text, QStringLiteral("6500"));
    SetupDocument opened;
    // Reading and taking are two steps: read_file is static and changes no document, and
    // take_file_pages then puts the pages in place. The setup was written from page 1, yet the
    // opened one starts on page 0.
    opened.take_file_pages(read.pages);
    QCOMPARE(opened.screens_cache, document.screens_cache);
    QCOMPARE(opened.current_page, 0);
}

void TestSetupDocument::file_refused_writes_nothing() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("carro.zvcf"));
    // Empty fields are no numbers.
    QVERIFY_THROWS_EXCEPTION(ZvcfError, pages(1, 0).write_file(path, FormState{}));
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY_THROWS_EXCEPTION(ZvcfError, SetupDocument::read_file(path));
}

QTEST_GUILESS_MAIN(TestSetupDocument)
#include "test_setup_document.moc"
