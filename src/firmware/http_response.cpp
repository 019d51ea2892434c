#include "firmware/http_response.h"

#include <QList>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

namespace {

bool is_digits(const QByteArray& text) {
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A field name's characters (RFC 9110's token).
bool is_token(const QByteArray& text) {
    static constexpr std::string_view OTHERS = "!#$%&'*+-.^_`|~";
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               OTHERS.find(c) != std::string_view::npos;
    });
}

bool is_ows(char c) {
    return c == ' ' || c == '\t';
}

// Without the optional whitespace at both ends: spaces and tabs only. Other
// control characters (CR, VT, FF) are part of the value, which then reads as
// no number and no known coding.
QByteArray without_ows(const QByteArray& text) {
    qsizetype from = 0, to = text.size();
    while (from < to && is_ows(text[from]))
        ++from;
    while (to > from && is_ows(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

// Header text goes into failure texts, which the user sees: a line of it at
// most, control characters written out.
QByteArray shown(const QByteArray& text) {
    constexpr qsizetype MOST = 64;
    QByteArray out;
    for (const char c : text.left(MOST)) {
        if (quint8(c) < 0x20 || c == 0x7F)
            out += "\\x" + QByteArray::number(quint8(c), 16).rightJustified(2, '0').toUpper();
        else
            out += c;
    }
    return text.size() > MOST ? out + "..." : out;
}

[[noreturn]] void invalid_length(const QByteArray& value, const char* why = "") {
    throw HttpError("Content-Length inválido: " + shown(value).toStdString() + why);
}

struct Head {
    int status = 0;
    int major = 1;
    QList<std::pair<QByteArray, QByteArray>> fields; // names in lower case
    // The field a whitespace-preceded line continues (an index into
    // `fields`); none before the first field line and after a line that was
    // not read.
    qsizetype folds_into = -1;
    // Why the head is refused: found while reading, told once it is known to
    // be the last.
    std::string refused;
};

void refuse(Head& head, const char* what, const QByteArray& line) {
    if (head.refused.empty())
        head.refused = what + shown(line).toStdString();
}

// "HTTP/1.1 200 OK", "HTTP/2 200": the version's major number and the
// status, three digits followed by a space or the line's end.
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
    if (code.size() != 3 || !is_digits(code) || (line.size() > space + 4 && line[space + 4] != ' '))
        refuse(head, "Linha de status inválida: ", line);
    else
        head.status = code.toInt();
}

// One field line (RFC 9112, section 5): a name, a colon right after it, the
// value between optional whitespace. A line that begins with whitespace
// continues the field before it (obs-fold); one before any field is not
// read, as a line without a colon or with another name than a token.
void read_field_line(const QByteArray& line, Head& head) {
    if (is_ows(line[0])) {
        if (head.folds_into < 0)
            return;
        auto& [name, value] = head.fields[head.folds_into];
        // libcurl reads the codings of the first line only: read on, the
        // head could say "chunked" where libcurl frames the body otherwise.
        if (name == "transfer-encoding")
            refuse(head, "Cabeçalho inválido: ", line);
        else
            value = without_ows(value + ' ' + without_ows(line));
        return;
    }
    head.folds_into = -1;
    const qsizetype colon = line.indexOf(':');
    if (colon < 0)
        return;
    const QByteArray name = line.left(colon);
    // Whitespace before the colon is taken away by one reader and not by
    // the next (libcurl doesn't see "Content-Length :"): the head is refused.
    if (std::any_of(name.begin(), name.end(), is_ows)) {
        refuse(head, "Cabeçalho inválido: ", line);
        return;
    }
    if (!is_token(name))
        return;
    head.fields.append({name.toLower(), without_ows(line.mid(colon + 1))});
    head.folds_into = head.fields.size() - 1;
}

HttpResponseHead evaluate(const Head& head) {
    if (!head.refused.empty())
        throw HttpError(head.refused);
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
            coding = without_ows(coding).toLower();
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
            continue;
        } else if (line.isEmpty()) {
            in_head = false;
            continue;
        } else {
            read_field_line(line, head);
        }
        // A CR that ends no line (a line that begins with one was the end
        // of the head to libcurl) and a NUL: RFC 9112 lets a recipient refuse
        // the message.
        if (line.contains('\r') || line.contains('\0'))
            refuse(head, "Cabeçalho inválido: ", line);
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
