// One blocking HTTPS GET over libcurl, the only way the program talks to the
// update host: verified TLS against the platform's certificate store, HTTPS
// only (redirects included), HTTP error statuses as failures, and the body
// handed on in pieces of at most 4096 bytes as it arrives. libcurl lives in a
// shared module of its own, loaded on the first request; a module that can't
// be loaded fails the request like a libcurl that can't start.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

// Largest piece of body handed to a chunk handler.
inline constexpr int HTTP_CHUNK_SIZE = 4096;

// Every failure of a request: connection, TLS, time-out, HTTP status, a body
// shorter than announced or larger than allowed, an option libcurl refused,
// or a failure of a handler. The text is the one shown to the user.
class HttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct HttpRequest {
    QString url;
    // Sent as given; nothing else is added but what HTTP itself needs (Host).
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    // Bounds the connection (TCP and TLS handshake) and every wait for more
    // of the response.
    int timeout_ms = 30000;
    // Bounds the whole request, so that a server trickling its answer can't
    // hold a caller for ever; 0: no bound but timeout_ms.
    int total_timeout_ms = 0;
    // Largest body accepted, announced or not; 0: no limit.
    qint64 max_body_bytes = 0;
};

// Called once, before the first piece of body (or at the end when the body
// is empty), with the final response's "Content-Length" (absent when the
// server sent none).
using HttpStartHandler = std::function<void(std::optional<qint64> content_length)>;
using HttpChunkHandler = std::function<void(const QByteArray& chunk)>;

// Runs the GET to its end. Throws HttpError on every failure; an exception
// thrown by a handler aborts the transfer and is rethrown as it was. A body
// that ends before its "Content-Length" is a failure.
void http_get(const HttpRequest& request, const HttpStartHandler& on_start,
              const HttpChunkHandler& on_chunk);

// The whole body in memory.
QByteArray http_get_body(const HttpRequest& request);

// Only for tests: trust the CA certificates in this PEM file instead of the
// platform's store ("" restores the store). The program never calls it.
void http_set_ca_file_for_tests(const QString& pem_path);

// Only for tests: load the HTTPS module from this file alone (absent: the
// usual places). The next request loads it afresh.
void http_set_module_file_for_tests(const std::optional<QString>& path);
