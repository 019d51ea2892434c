#include "firmware/http_response.h"

#include <QList>

#include <algorithm>
#include <string>
#include <utility>

namespace {

bool is_digits(const QByteArray& text) {
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Header values go into failure texts, which the user sees: a line of them
// at most.
QByteArray shown(const QByteArray& value) {
    constexpr qsizetype MOST = 64;
    return value.size() > MOST ? value.left(MOST) + "..." : value;
}

[[noreturn]] void invalid_length(const QByteArray& value, const char* why = "") {
    throw HttpError("Content-Length inválido: " + shown(value).toStdString() + why);
}

struct Head {
    int status = 0;
    int major = 1;
    QList<std::pair<QByteArray, QByteArray>> fields; // names in lower case
};

// "HTTP/1.1 200 OK", "HTTP/2 200": the version's major number and the status.
void read_status_line(const QByteArray& line, Head& head) {
    const qsizetype space = line.indexOf(' ');
    const QByteArray version = line.mid(5, space < 0 ? -1 : space - 5);
    const qsizetype point = version.indexOf('.');
    const QByteArray major = point < 0 ? version : version.left(point);
    bool ok = false;
    const int number = major.size() <= 2 && is_digits(major) ? major.toInt(&ok) : 0;
    // An unknown version is read as HTTP/1, whose bodies need the most to
    // be taken as whole.
    head.major = ok ? number : 1;
    const QByteArray code = space < 0 ? QByteArray() : line.mid(space + 1, 3);
    head.status = code.size() == 3 && is_digits(code) ? code.toInt() : 0;
}

HttpResponseHead evaluate(const Head& head) {
    HttpResponseHead result;
    result.status = head.status;
    QList<QByteArray> lengths;
    QByteArray codings;
    bool has_transfer_encoding = false;
    for (const auto& [name, value] : head.fields) {
        if (name == "content-length") {
            lengths.append(value);
        } else if (name == "transfer-encoding") {
            has_transfer_encoding = true;
            codings += ',' + value;
        }
    }
    for (const QByteArray& length : lengths) {
        bool ok = false;
        const qint64 value = is_digits(length) ? length.toLongLong(&ok) : 0;
        if (!ok)
            invalid_length(length);
        if (result.content_length && *result.content_length != value)
            invalid_length(lengths.join(", "));
        result.content_length = value;
    }
    if (result.content_length && has_transfer_encoding)
        invalid_length(lengths.first(), " junto com Transfer-Encoding");

    if (head.major >= 2) {
        result.body_end = BodyEnd::Stream;
    } else if (has_transfer_encoding) {
        // Chunked only when it is the last coding applied; else the body
        // runs to the end of the connection.
        QList<QByteArray> list = codings.split(',');
        for (QByteArray& coding : list)
            coding = coding.trimmed().toLower();
        list.removeAll(QByteArray());
        result.body_end =
            !list.isEmpty() && list.last() == "chunked" ? BodyEnd::Chunked : BodyEnd::Close;
    } else if (result.content_length) {
        result.body_end = BodyEnd::Length;
    }
    return result;
}

} // namespace

HttpResponseHead read_http_response_head(const QByteArray& header_lines) {
    Head head;
    bool in_head = false;
    for (QByteArray line : header_lines.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.startsWith("HTTP/")) {
            // A status line: no header field's name holds a "/".
            head = Head{};
            read_status_line(line, head);
            in_head = true;
        } else if (!in_head) {
            // Trailers after a chunked body, or nothing.
        } else if (line.isEmpty()) {
            in_head = false;
        } else if ((line.startsWith(' ') || line.startsWith('\t')) && !head.fields.isEmpty()) {
            // A folded line continues the field before it.
            QByteArray& value = head.fields.last().second;
            value = (value + ' ' + line.trimmed()).trimmed();
        } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
            head.fields.append(
                {line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
        }
    }
    return evaluate(head);
}

std::optional<QString> body_shortfall(const HttpResponseHead& head, qint64 received,
                                      BodyStop stop) {
    if (head.content_length && received < *head.content_length)
        return QStringLiteral("Download incompleto: %1 de %2 bytes recebidos")
            .arg(received)
            .arg(*head.content_length);
    if (stop == BodyStop::Cut && head.body_end != BodyEnd::Length)
        return QStringLiteral("Download incompleto: %1 bytes recebidos, sem o fim confirmado "
                              "pelo servidor")
            .arg(received);
    return std::nullopt;
}
