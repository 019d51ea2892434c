// The header lines of an HTTP response as libcurl hands them to the HTTPS
// module: the head of the last response is read from the whole text and,
// as the module keeps it, from its last status line on, with the same
// result; a refused head is refused with the length's own text; and the
// judgment of the body: exactly the announced bytes are whole, fewer are
// short, and a cut body without a length is never whole.
#include "fuzz_support.h"

#include "firmware/http_response.h"

#include <QByteArray>
#include <QString>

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
        fuzz_require(failure.startsWith(QStringLiteral("Content-Length inválido: ")),
                     "a head is refused for its length only");
        return std::nullopt;
    }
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
