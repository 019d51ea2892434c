// The readers of what the update's outside parts say, without a server or a
// tool: dfu-util's output lines (cut at LF, CR and CR LF, trimmed, progress
// told apart) and the head of an HTTP response (where its body ends, its
// "Content-Length"), with the judgment whether a body that arrived is whole;
// the fuzzers' findings among them.
#include "firmware/dfu_output.h"
#include "firmware/http_response.h"

#include <QFile>
#include <QtTest>

#include <climits>

// QTest::addColumn and QFETCH look a column's type up by its metatype, so the types that the
// tables below use as columns are declared here, ahead of the test class.
Q_DECLARE_METATYPE(DfuProgress)
Q_DECLARE_METATYPE(BodyEnd)
Q_DECLARE_METATYPE(BodyStop)

namespace {

// The failure text of reading a head, empty when it is read (into `head`,
// when given).
QString refusal(const QByteArray& lines, HttpResponseHead* head = nullptr) {
    // Only HttpError is turned into text. An exception of another type leaves this function and
    // fails the running test instead of passing for a refusal.
    try {
        // The result goes to a local first and reaches `head` after the reader has returned, so a
        // refused head leaves the caller's object as it was.
        const HttpResponseHead read = read_http_response_head(lines);
        if (head)
            *head = read;
        // An empty text stands for success, so the tests that expect a refusal compare against the
        // full message and can't mistake one outcome for the other.
        return {};
    } catch (const HttpError& e) {
        // The messages hold accented letters, as in "inválido", so what() has to be decoded as
        // UTF-8 for the comparisons to match.
        return QString::fromUtf8(e.what());
    }
}

} // namespace

// Qt Test pairs each slot with the one of the same name ending in "_data": the latter fills a
// table, then the slot runs once for each row and fetches the columns by name. Renaming one of a
// pair, or a column, breaks the link at run time and not at compile time.
class TestFirmwareParsers : public QObject {
    Q_OBJECT

private slots:
    // Progress is reported when the trimmed line begins with "Erase" or "Download", in that case,
    // and holds a number directly followed by "%". When either is absent, the rows expect None and
    // 0 together, so a percentage is never given without its phase.
    void dfu_line_data() {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("text"); // empty: no line
        QTest::addColumn<DfuProgress>("progress");
        QTest::addColumn<int>("percent");
        QTest::addColumn<bool>("access_denied");
        const auto none = DfuProgress::None;
        // Trimming touches the ends alone: the tab and the runs of spaces inside the line stay in
        // the text.
        QTest::newRow("erase") << QByteArray("Erase   \t[=====       ]  45%        4096 bytes")
                               << "Erase   \t[=====       ]  45%        4096 bytes"
                               << DfuProgress::Erase << 45 << false;
        QTest::newRow("download, indented")
            << QByteArray("  \tDownload\t[============] 100%  10000 bytes  ")
            << "Download\t[============] 100%  10000 bytes" << DfuProgress::Download << 100
            << false;
        // The 12 is followed by a space, so it is passed over; 34 is the first number that touches
        // a "%", and 56 comes too late.
        QTest::newRow("several percentages: the first")
            << QByteArray("Download 12 34% 56%") << "Download 12 34% 56%" << DfuProgress::Download
            << 34 << false;
        // The digits are read as a number, so 0100 gives 100; a limit on the count of digits would
        // break this row.
        QTest::newRow("leading zeros") << QByteArray("Download 0100%") << "Download 0100%"
                                       << DfuProgress::Download << 100 << false;
        // 99999999999 doesn't fit an int, whose largest value is 2147483647 at 32 bits. The result
        // stops at INT_MAX instead of wrapping to a small or negative number. It isn't brought
        // down to 100 either, so a user of `percent` must be ready for more than 100.
        QTest::newRow("beyond int") << QByteArray("Erase 99999999999%") << "Erase 99999999999%"
                                    << DfuProgress::Erase << INT_MAX << false;
        QTest::newRow("download without a percent")
            << QByteArray("Download done.") << "Download done." << none << 0 << false;
        // The blank parts the digits from the sign, so 50 isn't taken as a percentage and the line
        // counts as ordinary text.
        QTest::newRow("space before the sign")
            << QByteArray("Download 50 %") << "Download 50 %" << none << 0 << false;
        // The phase is looked for at the start of the line, so a message that merely mentions
        // "Erase 50%" doesn't move the progress.
        QTest::newRow("other words first")
            << QByteArray("dfu-util: Erase 50%") << "dfu-util: Erase 50%" << none << 0 << false;
        QTest::newRow("lower case") << QByteArray("erase 50%") << "erase 50%" << none << 0 << false;
        // A byte that is no UTF-8 becomes one replacement character; the line is kept and its 7%
        // is still found after that byte.
        QTest::newRow("not UTF-8")
            << QByteArray("Download \xff 7%") << QStringLiteral("Download \uFFFD 7%")
            << DfuProgress::Download << 7 << false;
        // The flag is separate from progress: the line is kept whole as text, with None and 0, and
        // access_denied alone marks it.
        QTest::newRow("refused for lack of access")
            << QByteArray("dfu-util: Cannot open DFU device 0483:df11 (LIBUSB_ERROR_ACCESS)")
            << "dfu-util: Cannot open DFU device 0483:df11 (LIBUSB_ERROR_ACCESS)" << none << 0
            << true;
        // Trimming leaves nothing here, and a line with no text is reported as no line at all,
        // just as for empty input.
        QTest::newRow("blanks only") << QByteArray(" \t ") << "" << none << 0 << false;
        QTest::newRow("empty") << QByteArray() << "" << none << 0 << false;
    }
    void dfu_line() {
        QFETCH(QByteArray, raw);
        QFETCH(QString, text);
        QFETCH(DfuProgress, progress);
        QFETCH(int, percent);
        QFETCH(bool, access_denied);
        const std::optional<DfuLine> line = read_dfu_line(raw);
        // Both directions are checked: a line that should be dropped must give no value, and one
        // with text must give one. A DfuLine with an empty text would fail here.
        QCOMPARE(line.has_value(), !text.isEmpty());
        // Rows without a line have nothing further to compare, and reading through the empty
        // optional would be undefined.
        if (!line)
            return;
        QCOMPARE(line->text, text);
        QCOMPARE(line->progress, progress);
        QCOMPARE(line->percent, percent);
        QCOMPARE(line->access_denied, access_denied);
    }

    // The expected list serves two ways of reading the same bytes, at once and byte by byte, so
    // each row also states that the way the stream is cut up doesn't matter.
    void dfu_output_lines_data() {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("LF, CR and CR LF")
            << QByteArray("one\ntwo\rthree\r\nfour") << QStringList{"one", "two", "three", "four"};
        // Each redraw ended by a CR is a line of its own, so the three percentages arrive one
        // after the other and don't run together as one long line.
        QTest::newRow("progress redrawn with CR")
            << QByteArray("Erase 10%\rErase 60%\rErase 100%\r\nErase    done.\n")
            << QStringList{"Erase 10%", "Erase 60%", "Erase 100%", "Erase    done."};
        // The two spaces between the last CR and LF make a line that is empty after trimming, so
        // it is skipped like the others.
        QTest::newRow("empty lines skipped") << QByteArray("\r\n\r\n\n\r  \n") << QStringList{};
        QTest::newRow("nothing") << QByteArray() << QStringList{};
    }
    void dfu_output_lines() {
        QFETCH(QByteArray, output);
        QFETCH(QStringList, lines);
        QStringList whole;
        for (const DfuLine& line : read_dfu_output(output))
            whole << line.text;
        QCOMPARE(whole, lines);
        // The same lines when the stream comes a byte at a time, CR LF split.
        DfuLineSplitter splitter;
        QStringList pieces;
        // The splitter hands out raw pieces, and read_dfu_line trims them and drops the blank
        // ones. Without this step the second list would hold lines that read_dfu_output leaves
        // out.
        const auto take = [&pieces](const QByteArray& raw) {
            if (const std::optional<DfuLine> line = read_dfu_line(raw))
                pieces << line->text;
        };
        // With one byte for each feed, a CR arrives before it is known whether an LF follows, so
        // the splitter has to carry its state from one call to the next.
        for (const char c : output)
            for (const QByteArray& raw : splitter.feed(QByteArray(1, c)))
                take(raw);
        // Text after the last line end is held back until finish(), which belongs after the last
        // feed. In the first row "four" has no line end and would be missing from `pieces` without
        // this call.
        if (const std::optional<QByteArray> rest = splitter.finish())
            take(*rest);
        QCOMPARE(pieces, lines);
    }

    // A row gives the raw header lines and what is read from them: the status, the length if there
    // is one, and what ends the body. The rows here must be read without an error; refused heads
    // have tables of their own.
    void http_head_data() {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("length"); // -1: none
        QTest::addColumn<BodyEnd>("end");
        QTest::newRow("length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n") << 200
                                << qint64(5) << BodyEnd::Length;
        QTest::newRow("neither: to the close")
            << QByteArray("HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n")
            << 200 << qint64(-1) << BodyEnd::Close;
        QTest::newRow("chunked") << QByteArray(
                                        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
                                 << 200 << qint64(-1) << BodyEnd::Chunked;
        // The two field lines count as one list, "gzip, CHUNKED". Its last coding decides how the
        // body ends, and the case of the letters doesn't matter.
        QTest::newRow("chunked last")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: "
                          "CHUNKED\r\n\r\n")
            << 200 << qint64(-1) << BodyEnd::Chunked;
        // The list ends in gzip, so chunks don't mark the end of the body and it runs to the close
        // of the connection.
        QTest::newRow("chunked not last: to the close")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, gzip\r\n\r\n") << 200
            << qint64(-1) << BodyEnd::Close;
        // In HTTP/2 the stream itself ends the body. The length is still kept, because
        // body_shortfall compares it with what arrived. The status line ends in a blank with no
        // reason after it, which is accepted.
        QTest::newRow("HTTP/2 with a length")
            << QByteArray("HTTP/2 200 \r\ncontent-length: 7\r\n\r\n") << 200 << qint64(7)
            << BodyEnd::Stream;
        QTest::newRow("HTTP/2 without")
            << QByteArray("HTTP/2 200 \r\n\r\n") << 200 << qint64(-1) << BodyEnd::Stream;
        QTest::newRow("unknown version: to the close")
            << QByteArray("HTTP/x 200 OK\r\n\r\n") << 200 << qint64(-1) << BodyEnd::Close;
        // The input holds two heads in a row and the last one counts. Neither the status 302 nor
        // the length 0 of the first may carry over, or the body after it would be taken as empty.
        QTest::newRow("the last of a redirect")
            << QByteArray("HTTP/1.1 302 Found\r\nLocation: /b\r\nContent-Length: 0\r\n\r\n"
                          "HTTP/1.0 200 OK\r\n\r\n")
            << 200 << qint64(-1) << BodyEnd::Close;
        QTest::newRow("after an interim answer")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: "
                          "3\r\n\r\n")
            << 200 << qint64(3) << BodyEnd::Length;
        // The block after the blank line doesn't begin with a status line, so it opens no new
        // head. If its length were taken, it would stand beside Transfer-Encoding and the whole
        // response would be refused.
        QTest::newRow("trailers are not the head")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nContent-Length: "
                          "99\r\n\r\n")
            << 200 << qint64(-1) << BodyEnd::Chunked;
        // The blank line at the end isn't required: the fields that have come so far are read.
        QTest::newRow("head not ended yet")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 12\r\n") << 200 << qint64(12)
            << BodyEnd::Length;
        QTest::newRow("LF line ends, blanks, case")
            << QByteArray("HTTP/1.1 200 OK\nCONTENT-LENGTH:   42  \n\n") << 200 << qint64(42)
            << BodyEnd::Length;
        // Repeated lengths are compared as numbers, so 5 and 005 agree. Two that differ are
        // refused.
        QTest::newRow("the same length twice")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 005\r\n\r\n")
            << 200 << qint64(5) << BodyEnd::Length;
        // The second line begins with a space and so continues the first, which gives the value 5.
        // Read alone, the first line would be an empty length and an error.
        QTest::newRow("folded") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length:\r\n 5\r\n\r\n")
                                << 200 << qint64(5) << BodyEnd::Length;
        // This is 2^63 - 1, the largest qint64. One more is refused in the table of refused heads,
        // so the two rows pin the limit from both sides.
        QTest::newRow("largest") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: "
                                               "9223372036854775807\r\n\r\n")
                                 << 200 << std::numeric_limits<qint64>::max() << BodyEnd::Length;
        // Without a status line there is no head to which the field could belong: the status stays
        // 0 and the length isn't taken.
        QTest::newRow("no status line")
            << QByteArray("Content-Length: 5\r\n\r\n") << 0 << qint64(-1) << BodyEnd::Close;
        // Optional whitespace is spaces and tabs, any number of them.
        QTest::newRow("tabs around the value")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length:\t5\t\r\n\r\n") << 200 << qint64(5)
            << BodyEnd::Length;
        QTest::newRow("several spaces, no space at all")
            << QByteArray("HTTP/1.1 200 OK\r\nServer:nginx\r\nContent-Length:     5    \r\n\r\n")
            << 200 << qint64(5) << BodyEnd::Length;
        // An empty value is an error for Content-Length alone; other fields may have one and don't
        // disturb the length after them.
        QTest::newRow("another field's empty value")
            << QByteArray("HTTP/1.1 200 OK\r\nX-Empty:\r\nX-Blank:  \r\nContent-Length: 5\r\n\r\n")
            << 200 << qint64(5) << BodyEnd::Length;
        QTest::newRow("status without a reason")
            << QByteArray("HTTP/1.1 204\r\nContent-Length: 0\r\n\r\n") << 204 << qint64(0)
            << BodyEnd::Length;
        QTest::newRow("another field folded")
            << QByteArray("HTTP/1.1 200 OK\r\nX-Note: one\r\n\t two\r\nContent-Length: 5\r\n\r\n")
            << 200 << qint64(5) << BodyEnd::Length;
        // Not read: a whitespace-preceded line before the first field, a
        // name that is no token, and what continues such a line.
        QTest::newRow("first field line folded")
            << QByteArray("HTTP/1.1 200 OK\r\n Content-Length: 5\r\n\r\n") << 200 << qint64(-1)
            << BodyEnd::Close;
        // The line is skipped without an error, unlike one with a space or tab before the colon,
        // which is refused.
        QTest::newRow("a vertical tab before the colon: no token")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length\x0b: 5\r\n\r\n") << 200 << qint64(-1)
            << BodyEnd::Close;
        QTest::newRow("continuing a line not read")
            << QByteArray("HTTP/1.1 200 OK\r\nnot a field\r\n Content-Length: 5\r\n\r\n") << 200
            << qint64(-1) << BodyEnd::Close;
        // Other control characters belong to the value.
        QTest::newRow("chunked and a vertical tab: another coding")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\x0b\r\n\r\n") << 200
            << qint64(-1) << BodyEnd::Close;
        // "30x" is no valid code, yet the head is read: only the status line of the last head is
        // judged.
        QTest::newRow("an earlier head's bad status line")
            << QByteArray("HTTP/1.1 30x Found\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n")
            << 200 << qint64(3) << BodyEnd::Length;
    }
    void http_head() {
        QFETCH(QByteArray, lines);
        QFETCH(int, status);
        QFETCH(qint64, length);
        QFETCH(BodyEnd, end);
        const HttpResponseHead head = read_http_response_head(lines);
        QCOMPARE(head.status, status);
        // The column can't hold an optional, so -1 stands for none. A length of 0 is a real one
        // and must arrive as a value.
        QCOMPARE(head.content_length,
                 length < 0 ? std::optional<qint64>() : std::optional<qint64>(length));
        QCOMPARE(head.body_end, end);
    }

    // Each row gives the field lines alone. The test puts a valid status line before them and a
    // blank line after, so the error can come only from the fields.
    void http_head_refused_data() {
        QTest::addColumn<QByteArray>("fields");
        QTest::addColumn<QString>("error");
        QTest::newRow("not a number")
            << QByteArray("Content-Length: 12abc\r\n") << "Content-Length inválido: 12abc";
        QTest::newRow("negative") << QByteArray("Content-Length: -1\r\n")
                                  << "Content-Length inválido: -1";
        QTest::newRow("signed") << QByteArray("Content-Length: +5\r\n")
                                << "Content-Length inválido: +5";
        QTest::newRow("empty") << QByteArray("Content-Length:\r\n") << "Content-Length inválido: ";
        // A list in one field line is refused even when its members agree, while two separate
        // lines with the same number are accepted.
        QTest::newRow("a list") << QByteArray("Content-Length: 5, 5\r\n")
                                << "Content-Length inválido: 5, 5";
        QTest::newRow("beyond 64 bits") << QByteArray("Content-Length: 9223372036854775808\r\n")
                                        << "Content-Length inválido: 9223372036854775808";
        QTest::newRow("two that differ") << QByteArray("Content-Length: 5\r\nContent-Length: 6\r\n")
                                         << "Content-Length inválido: 5, 6";
        // Each of the two fields would be accepted alone; together they give two answers to where
        // the body ends.
        QTest::newRow("beside Transfer-Encoding")
            << QByteArray("Content-Length: 5\r\nTransfer-Encoding: chunked\r\n")
            << "Content-Length inválido: 5 junto com Transfer-Encoding";
        // The message quotes at most 64 characters of the value: of the 100 here, 64 remain and
        // "..." marks the cut.
        QTest::newRow("long value cut in the text")
            << QByteArray("Content-Length: " + QByteArray(100, 'x') + "\r\n")
            << "Content-Length inválido: " + QString(64, u'x') + "...";
        // Optional whitespace is spaces and tabs only.
        QTest::newRow("length and a vertical tab")
            << QByteArray("Content-Length: 5\x0b\r\n") << "Content-Length inválido: 5\\x0B";
        // The literal is split because a hex escape takes all the hex digits that follow: written
        // in one piece, "\x0c5" would be a single character.
        QTest::newRow("length and a form feed") << QByteArray("Content-Length: \x0c"
                                                              "5\r\n")
                                                << "Content-Length inválido: \\x0C5";
        // Framing libcurl may read otherwise.
        QTest::newRow("space before the colon")
            << QByteArray("Content-Length : 5\r\n") << "Cabeçalho inválido: Content-Length : 5";
        // The rule holds for any field name, not just those that frame the body, and the tab is
        // shown as \x09 in the text.
        QTest::newRow("tab before the colon")
            << QByteArray("X-Other\t: 1\r\n") << "Cabeçalho inválido: X-Other\\x09: 1";
        QTest::newRow("a line that begins with a CR")
            << QByteArray("\rContent-Length: 5\r\n")
            << "Cabeçalho inválido: \\x0DContent-Length: 5";
        // Taken as a line end, the CR would turn the rest into a second field with a length. The
        // line is refused whole instead.
        QTest::newRow("a CR inside a line")
            << QByteArray("X-Other: a\rContent-Length: 5\r\n")
            << "Cabeçalho inválido: X-Other: a\\x0DContent-Length: 5";
        QTest::newRow("a NUL") << QByteArray("X-Other: a\0b\r\n", 15)
                               << "Cabeçalho inválido: X-Other: a\\x00b";
        QTest::newRow("Transfer-Encoding after a CR")
            << QByteArray("\rTransfer-Encoding: chunked\r\n")
            << "Cabeçalho inválido: \\x0DTransfer-Encoding: chunked";
        // Folding is accepted for Content-Length but not here. The message quotes the continuation
        // line with its leading blank, not the line it continues.
        QTest::newRow("Transfer-Encoding folded")
            << QByteArray("Transfer-Encoding: gzip\r\n , chunked\r\n")
            << "Cabeçalho inválido:  , chunked";
    }
    void http_head_refused() {
        QFETCH(QByteArray, fields);
        QFETCH(QString, error);
        QCOMPARE(refusal("HTTP/1.1 200 OK\r\n" + fields + "\r\n"), error);
    }

    // The accepted form is one space, exactly three digits, then the end of the line or another
    // space. Each row breaks one part of it.
    void http_status_line_refused_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("four digits") << QByteArray("HTTP/1.1 2001");
        QTest::newRow("two digits") << QByteArray("HTTP/1.1 20 OK");
        QTest::newRow("not a number") << QByteArray("HTTP/1.1 2x0 OK");
        QTest::newRow("a tab after the code") << QByteArray("HTTP/1.1 200\tOK");
        QTest::newRow("two spaces before the code") << QByteArray("HTTP/1.1  200 OK");
        QTest::newRow("no code") << QByteArray("HTTP/1.1");
    }
    void http_status_line_refused() {
        QFETCH(QByteArray, line);
        // A valid length follows the bad line, so the refusal is due to the status line alone. The
        // tab is the one control character in these rows, so replacing it is enough to build the
        // expected text.
        QCOMPARE(refusal(line + "\r\nContent-Length: 5\r\n\r\n"),
                 "Linha de status inválida: " + QString::fromLatin1(line).replace(u'\t', "\\x09"));
    }

    // Each name is that of a file with the raw bytes of one input, read from disk by the test, so
    // these rows run on the saved input and not on a copy written in this source.
    void http_head_fuzz_findings_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error"); // empty: read, without a length
        QTest::newRow("space before the colon") << "space_before_colon"
                                                << "Cabeçalho inválido: Content-Length : 5";
        QTest::newRow("a line that begins with a CR")
            << "line_starting_with_cr"
            << "Cabeçalho inválido: \\x0DContent-Length: 5";
        // Not read: the body runs to the end of the connection, whole only
        // with TLS's close_notify.
        QTest::newRow("first field line folded") << "first_field_line_folded"
                                                 << "";
        QTest::newRow("length ending in a vertical tab") << "length_ending_in_vertical_tab"
                                                         << "Content-Length inválido: 5\\x0B";
        QTest::newRow("Transfer-Encoding after a CR")
            << "transfer_encoding_after_cr"
            << "Cabeçalho inválido: \\x0DTransfer-Encoding: chunked";
        QTest::newRow("status of four digits") << "status_of_four_digits"
                                               << "Linha de status inválida: HTTP/1.1 2001";
    }
    void http_head_fuzz_findings() {
        QFETCH(QString, name);
        QFETCH(QString, error);
        // The macro is joined to the literal beside it by the compiler, so the build has to define
        // it as a quoted string.
        QFile file(QStringLiteral(ZORVEX_FUZZ_REPRODUCERS "/http_head/") + name);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        HttpResponseHead head;
        QCOMPARE(refusal(file.readAll(), &head), error);
        // For a refused head `head` still has its defaults, so there is nothing more to compare.
        if (!error.isEmpty())
            return;
        QCOMPARE(head.status, 200);
        QCOMPARE(head.content_length, std::optional<qint64>());
        QCOMPARE(head.body_end, BodyEnd::Close);
    }

    // With Length the count alone decides; with Close and Chunked the confirmed end alone decides;
    // with Stream both must hold.
    void body_whole_or_short_data() {
        QTest::addColumn<BodyEnd>("end");
        QTest::addColumn<qint64>("length"); // -1: none
        QTest::addColumn<qint64>("received");
        QTest::addColumn<BodyStop>("stop");
        QTest::addColumn<QString>("shortfall"); // empty: whole
        const QString cut =
            QStringLiteral("Download incompleto: %1 bytes recebidos, sem o fim confirmado pelo "
                           "servidor");
        QTest::newRow("all announced bytes")
            << BodyEnd::Length << qint64(10) << qint64(10) << BodyStop::Confirmed << "";
        // All 10 bytes are there, so the missing confirmation changes nothing.
        QTest::newRow("all announced bytes, then a hang-up")
            << BodyEnd::Length << qint64(10) << qint64(10) << BodyStop::Cut << "";
        QTest::newRow("short of the length")
            << BodyEnd::Length << qint64(10) << qint64(4) << BodyStop::Cut
            << "Download incompleto: 4 de 10 bytes recebidos";
        QTest::newRow("to a confirmed close")
            << BodyEnd::Close << qint64(-1) << qint64(20000) << BodyStop::Confirmed << "";
        QTest::newRow("to a close without close_notify")
            << BodyEnd::Close << qint64(-1) << qint64(10000) << BodyStop::Cut << cut.arg(10000);
        // Even no bytes at all can't be taken for an empty body when the end wasn't confirmed.
        QTest::newRow("empty, to a close without close_notify")
            << BodyEnd::Close << qint64(-1) << qint64(0) << BodyStop::Cut << cut.arg(0);
        QTest::newRow("chunks cut")
            << BodyEnd::Chunked << qint64(-1) << qint64(300) << BodyStop::Cut << cut.arg(300);
        QTest::newRow("chunks to the last")
            << BodyEnd::Chunked << qint64(-1) << qint64(300) << BodyStop::Confirmed << "";
        // All 7 bytes came, but a stream also needs its confirmed end; with BodyEnd::Length the
        // same count would be whole.
        QTest::newRow("stream cut at its length")
            << BodyEnd::Stream << qint64(7) << qint64(7) << BodyStop::Cut << cut.arg(7);
        // The confirmed end doesn't make up for missing bytes, and the message is the one with
        // both counts, 3 of 7.
        QTest::newRow("stream short of its length")
            << BodyEnd::Stream << qint64(7) << qint64(3) << BodyStop::Confirmed
            << "Download incompleto: 3 de 7 bytes recebidos";
    }
    void body_whole_or_short() {
        QFETCH(BodyEnd, end);
        QFETCH(qint64, length);
        QFETCH(qint64, received);
        QFETCH(BodyStop, stop);
        QFETCH(QString, shortfall);
        // The head is filled in by hand, so these rows test the judgment apart from the reading of
        // header lines.
        HttpResponseHead head;
        head.status = 200;
        head.body_end = end;
        if (length >= 0)
            head.content_length = length;
        // No shortfall becomes a null QString, which compares equal to the empty text of the
        // "whole" rows.
        QCOMPARE(body_shortfall(head, received, stop).value_or(QString()), shortfall);
    }
};

// This main runs the slots without a GUI. The .moc file is included after it because the Q_OBJECT
// class is defined in this .cpp and not in a header.
QTEST_GUILESS_MAIN(TestFirmwareParsers)
#include "test_firmware_parsers.moc"
