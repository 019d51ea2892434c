// The header lines of an HTTP response as libcurl hands them to the HTTPS
// module: the head of the last response is read from the whole text and,
// as the module keeps it, from its last status line on, with the same
// result; a refused head is refused with one of the reader's texts; a head
// that is read keeps the rules of RFC 9112, checked here on the text itself
// (a status code of three digits followed by a space or the line's end, no
// CR that ends no line, no NUL, no whitespace before a colon, a length or
// chunked framing only from a field line that begins with its name and
// colon, as libcurl reads them); and the judgment of the body: exactly the
// announced bytes are whole, fewer are short, and a cut body without a
// length is never whole.
#include "fuzz_support.h"

#include "firmware/http_response.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <algorithm>

namespace {

// The module keeps the lines from the last one beginning with "HTTP/".
QByteArray from_last_status_line(const QByteArray& lines) {
    qsizetype from = 0;
    for (qsizetype at = 0; at < lines.size();) {
        if (lines.mid(at, 5) == "HTTP/")
            from = at;
        const qsizetype end = lines.indexOf('\n', at);
        if (end < 0)
            break;
        at = end + 1;
    }
    return lines.mid(from);
}

std::optional<HttpResponseHead> read(const QByteArray& lines, QString& failure) {
    try {
        return read_http_response_head(lines);
    } catch (const HttpError& e) {
        failure = QString::fromUtf8(e.what());
        fuzz_require(failure.startsWith(QStringLiteral("Content-Length inválido: ")) ||
                         failure.startsWith(QStringLiteral("Cabeçalho inválido: ")) ||
                         failure.startsWith(QStringLiteral("Linha de status inválida: ")),
                     "a head is refused with one of the reader's texts");
        return std::nullopt;
    }
}

// The lines of the last head, each without its line end: its status line
// and the field lines up to the empty line. Empty without a status line.
QList<QByteArray> last_head(const QByteArray& lines) {
    QList<QByteArray> head;
    const QByteArray kept = from_last_status_line(lines);
    if (!kept.startsWith("HTTP/"))
        return head;
    for (QByteArray line : kept.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            break;
        head.append(line);
    }
    return head;
}

bool is_ows(char c) {
    return c == ' ' || c == '\t';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Optional whitespace is spaces and tabs.
QByteArray without_ows(const QByteArray& text) {
    qsizetype from = 0, to = text.size();
    while (from < to && is_ows(text[from]))
        ++from;
    while (to > from && is_ows(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

// The rules of RFC 9112 a head that is read keeps.
void require_rfc_rules(const QList<QByteArray>& lines, const HttpResponseHead& head) {
    if (lines.isEmpty()) {
        fuzz_require(head.status == 0, "no status without a status line");
        return;
    }
    const QByteArray& status_line = lines.first();
    const qsizetype space = status_line.indexOf(' ');
    const QByteArray code = space < 0 ? QByteArray() : status_line.mid(space + 1, 3);
    fuzz_require(code.size() == 3 && std::all_of(code.begin(), code.end(), is_digit) &&
                     (status_line.size() == space + 4 || status_line[space + 4] == ' '),
                 "the status code is three digits followed by a space or the line's end");
    fuzz_require(head.status == code.toInt(), "the status is the status line's code");
    // The values of the lines that begin with "Content-Length:", each with
    // the lines that continue it (obs-fold, read as one space).
    QList<QByteArray> lengths;
    bool chunked_line = false, in_length = false, in_transfer_encoding = false;
    for (const QByteArray& line : lines) {
        fuzz_require(!line.contains('\r') && !line.contains('\0'),
                     "no CR that ends no line, and no NUL, in a head that is read");
        if (&line == &lines.first())
            continue;
        if (is_ows(line[0])) {
            fuzz_require(!in_transfer_encoding, "no folded Transfer-Encoding");
            if (in_length)
                lengths.last() = without_ows(lengths.last() + ' ' + without_ows(line));
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        fuzz_require(colon < 0 || std::none_of(line.begin(), line.begin() + colon, is_ows),
                     "no whitespace before a colon in a head that is read");
        const QByteArray lower = line.toLower();
        in_length = lower.startsWith("content-length:");
        if (in_length)
            lengths.append(without_ows(line.mid(colon + 1)));
        in_transfer_encoding = lower.startsWith("transfer-encoding:");
        chunked_line = chunked_line || (in_transfer_encoding && lower.contains("chunked"));
    }
    fuzz_require(!head.content_length || !lengths.isEmpty(),
                 "a length only from a line that begins with \"Content-Length:\"");
    for (const QByteArray& length : lengths)
        fuzz_require(!head.content_length || (std::all_of(length.begin(), length.end(), is_digit) &&
                                              length.toLongLong() == *head.content_length),
                     "a length is digits between spaces and tabs, the same in every line");
    fuzz_require(head.body_end != BodyEnd::Chunked || chunked_line,
                 "chunks only from a line that begins with \"Transfer-Encoding:\"");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = fuzz_bytes(data, size);
    QString failure;
    QString kept_failure;
    const std::optional<HttpResponseHead> head = read(bytes, failure);
    const std::optional<HttpResponseHead> kept = read(from_last_status_line(bytes), kept_failure);
    fuzz_require(head == kept && failure == kept_failure,
                 "the last head reads the same from its status line on");
    if (!head)
        return 0;
    require_rfc_rules(last_head(bytes), *head);

    fuzz_require(head->status >= 0 && head->status <= 999, "a status has three digits");
    fuzz_require(!head->content_length || *head->content_length >= 0, "a length is not negative");
    fuzz_require(head->body_end != BodyEnd::Length || head->content_length,
                 "a body framed by its length has one");
    for (const BodyStop stop : {BodyStop::Confirmed, BodyStop::Cut}) {
        if (const std::optional<qint64> length = head->content_length) {
            if (head->body_end == BodyEnd::Length)
                fuzz_require(!body_shortfall(*head, *length, stop),
                             "every announced byte is the whole body");
            if (*length > 0)
                fuzz_require(body_shortfall(*head, *length - 1, stop).has_value(),
                             "a byte short of the length is short");
        }
    }
    if (head->body_end != BodyEnd::Length)
        fuzz_require(body_shortfall(*head, 0, BodyStop::Cut).has_value(),
                     "a cut body without its length is not whole");
    return 0;
}
