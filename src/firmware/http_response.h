// The head of an HTTP response as libcurl hands it over, and what it says
// about where the body ends; and whether the body that arrived is the whole
// of it. Pure: text in, values out. Compiled into the HTTPS module, which
// reads every response with it, and into the gauge library for its tests.
#pragma once

#include "firmware/http_client.h"

#include <QByteArray>
#include <QString>

#include <optional>

// What ends the body of a response.
enum class BodyEnd {
    Length,  // its "Content-Length"
    Chunked, // the last chunk of "Transfer-Encoding: chunked"
    Close,   // the end of the connection: HTTP/1 with neither of the two
    Stream,  // the end of its stream: HTTP/2 and later frame every body
};

struct HttpResponseHead {
    int status = 0; // 0: no status line yet
    std::optional<qint64> content_length;
    BodyEnd body_end = BodyEnd::Close;

    bool operator==(const HttpResponseHead&) const = default;
};

// Header lines of a request as libcurl delivers them, each with its line
// end: the heads of the responses in order (redirects, interim answers, a
// proxy's), each a status line, header lines and an empty line, maybe
// trailers after a chunked body. Reads the head of the last response, the
// one from the last line that begins with "HTTP/"; a head whose empty line
// hasn't come yet counts as far as it goes. Field lines are read as RFC 9112
// reads them: the name a token with the colon right after it, the value
// between optional spaces and tabs (CR, VT and FF belong to the value); a
// line that begins with whitespace continues the field before it, and is
// not read before the first field; a line without a colon or whose name is
// no token is not read either. Throws HttpError for a status code that is
// not three digits followed by a space or the line's end, whitespace before
// a colon, a CR that ends no line or a NUL, a folded "Transfer-Encoding", a
// "Content-Length" that is no whole number, several that differ, or one
// beside "Transfer-Encoding" (a response can't be framed by both): a head
// that libcurl may frame otherwise than it reads here.
HttpResponseHead read_http_response_head(const QByteArray& header_lines);

// How the body's transfer stopped.
enum class BodyStop {
    // libcurl reported the transfer done, and a body that ends with the
    // connection ended with TLS's close_notify (or the TLS library would
    // have reported its absence).
    Confirmed,
    // The connection ended before the body's end had been confirmed.
    Cut,
};

// The failure text when `received` bytes are not the whole body, absent
// when they are: a body short of its "Content-Length", or any body cut
// before its end was confirmed. Without a length, a connection that closes
// without close_notify can't be told from a complete body, and is taken for
// a cut: an attacker who cuts the connection must not pass a part of an
// image for the whole.
std::optional<QString> body_shortfall(const HttpResponseHead& head, qint64 received, BodyStop stop);
