// The HTTPS module: one blocking HTTPS GET over libcurl. It is a shared
// module of its own so that libcurl and its libraries are loaded only when
// the first request is made (http_client.cpp). Handlers are called from
// inside curl's callbacks; nothing may unwind through curl's C frames, so a
// failure there is stored, the transfer aborted and the failure handed back.
#include "firmware/http_client.h"
#include "firmware/http_module.h"
#include "firmware/http_response.h"
#include "firmware/https_tls.h"

#include <QElapsedTimer>

#include <curl/curl.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <string>

namespace {

void init_curl_once() {
    static const bool done = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)done;
}

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// A refused option would leave the request weaker than it looks (another
// protocol, no verification, no limit): the request fails instead.
void require(CURLcode result, const char* option) {
    if (result != CURLE_OK)
        throw HttpError(std::string("libcurl recusou ") + option + ": " +
                        curl_easy_strerror(result));
}
#define ZORVEX_SETOPT(handle, option, value)                                                       \
    require(curl_easy_setopt(handle, option, value), #option)

struct Transfer {
    CURL* curl = nullptr;
    const HttpStartHandler* on_start = nullptr;
    const HttpChunkHandler* on_chunk = nullptr;
    int timeout_ms = 0;
    qint64 max_body = 0;
    bool too_large = false;

    // The header lines from the last status line on: the final response's
    // head once the body comes (read by http_response.h).
    QByteArray header_lines;
    bool started = false;
    HttpResponseHead head;
    qint64 received = 0;
    std::exception_ptr failure;

    bool connected = false;
    bool timed_out = false;
    QElapsedTimer since_activity;

    // Whether the TLS connection of the response closed as TLS wants.
    TlsCloseWatch* tls = nullptr;

    void read_head() { head = read_http_response_head(header_lines); }
    void start() {
        started = true;
        read_head();
        if (*on_start)
            (*on_start)(head.content_length);
    }
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t length = size * count;
    t->since_activity.restart();
    const QByteArray line(data, static_cast<qsizetype>(length));
    // Each response starts with its status line: the heads before the last
    // one are of no further use, and a new response may come on a new
    // connection (a redirect to another host), whose close_notify counts.
    if (line.startsWith("HTTP/")) {
        t->header_lines.clear();
        t->tls->new_response();
    }
    t->header_lines.append(line);
    return length;
}

size_t on_write(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t length = size * count;
    t->since_activity.restart();
    try {
        if (!t->started)
            t->start();
        // CURLOPT_MAXFILESIZE_LARGE only sees an announced length.
        if (t->max_body > 0 && t->received + static_cast<qint64>(length) > t->max_body) {
            t->too_large = true;
            return 0;
        }
        for (size_t offset = 0; offset < length; offset += HTTP_CHUNK_SIZE) {
            const size_t n = std::min<size_t>(HTTP_CHUNK_SIZE, length - offset);
            const QByteArray chunk(data + offset, static_cast<qsizetype>(n));
            t->received += chunk.size();
            if (*t->on_chunk)
                (*t->on_chunk)(chunk);
        }
    } catch (...) {
        t->failure = std::current_exception();
        return 0; // anything but `length` aborts the transfer
    }
    // A handler may have spent a while in the user interface's events.
    t->since_activity.restart();
    return length;
}

// curl's own low-speed limit counts whole seconds; this one waits the
// request's time-out in milliseconds for each next sign of the server.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (!t->connected) {
        // The connection phase, TLS handshake included, is bounded by
        // CURLOPT_CONNECTTIMEOUT_MS.
        curl_off_t handshake_done = 0;
        curl_easy_getinfo(t->curl, CURLINFO_APPCONNECT_TIME_T, &handshake_done);
        if (handshake_done <= 0)
            return 0;
        t->connected = true;
        t->since_activity.restart();
        return 0;
    }
    if (t->since_activity.elapsed() > t->timeout_ms) {
        t->timed_out = true;
        return 1;
    }
    return 0;
}

void curl_get(const HttpRequest& request, const HttpStartHandler& on_start,
              const HttpChunkHandler& on_chunk, const QString& ca_path,
              std::exception_ptr& handler_failure) {
    init_curl_once();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        throw HttpError("libcurl não pôde ser iniciada");

    std::unique_ptr<curl_slist, SlistDeleter> headers;
    const auto add_header = [&headers](const QByteArray& line) {
        // On failure the list is left as it was, still owned here.
        curl_slist* grown = curl_slist_append(headers.get(), line.constData());
        if (!grown)
            throw HttpError("sem memória para os cabeçalhos");
        (void)headers.release();
        headers.reset(grown);
    };
    bool has_accept = false;
    for (const auto& [name, value] : request.headers) {
        has_accept = has_accept || name.compare("accept", Qt::CaseInsensitive) == 0;
        add_header(name + ": " + value);
    }
    if (!has_accept)
        add_header("Accept:"); // else curl sends "Accept: */*" of its own accord

    Transfer t;
    t.curl = curl.get();
    t.on_start = &on_start;
    t.on_chunk = &on_chunk;
    t.timeout_ms = std::max(1, request.timeout_ms);
    t.max_body = std::max<qint64>(0, request.max_body_bytes);
    const int total_ms = std::max(0, request.total_timeout_ms);

    char error_text[CURL_ERROR_SIZE] = {};
    const QByteArray url = request.url.toUtf8();
    const QByteArray ca_file = ca_path.toLocal8Bit();
    CURL* c = curl.get();
    ZORVEX_SETOPT(c, CURLOPT_ERRORBUFFER, error_text);
    ZORVEX_SETOPT(c, CURLOPT_URL, url.constData());
    ZORVEX_SETOPT(c, CURLOPT_HTTPGET, 1L);
    ZORVEX_SETOPT(c, CURLOPT_HTTPHEADER, headers.get());
    // Firmware is code the gauge will run: it never travels, nor is it
    // redirected, over anything but verified HTTPS.
    ZORVEX_SETOPT(c, CURLOPT_PROTOCOLS_STR, "https");
    ZORVEX_SETOPT(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    ZORVEX_SETOPT(c, CURLOPT_FOLLOWLOCATION, 1L);
    ZORVEX_SETOPT(c, CURLOPT_MAXREDIRS, 30L);
    ZORVEX_SETOPT(c, CURLOPT_SSL_VERIFYPEER, 1L);
    ZORVEX_SETOPT(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // Without a CA file, the platform's store: the system's CA certificates
    // with OpenSSL, Windows' own store with Schannel.
    if (!ca_file.isEmpty())
        require(trust_only_ca_file(c, ca_file), "CURLOPT_CAINFO");
    ZORVEX_SETOPT(c, CURLOPT_FAILONERROR, 1L);
    ZORVEX_SETOPT(c, CURLOPT_NOSIGNAL, 1L);
    ZORVEX_SETOPT(c, CURLOPT_BUFFERSIZE, static_cast<long>(HTTP_CHUNK_SIZE));
    ZORVEX_SETOPT(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(t.timeout_ms));
    if (total_ms > 0)
        ZORVEX_SETOPT(c, CURLOPT_TIMEOUT_MS, static_cast<long>(total_ms));
    if (t.max_body > 0)
        ZORVEX_SETOPT(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.max_body));
    ZORVEX_SETOPT(c, CURLOPT_HEADERFUNCTION, on_header);
    ZORVEX_SETOPT(c, CURLOPT_HEADERDATA, &t);
    ZORVEX_SETOPT(c, CURLOPT_WRITEFUNCTION, on_write);
    ZORVEX_SETOPT(c, CURLOPT_WRITEDATA, &t);
    ZORVEX_SETOPT(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    ZORVEX_SETOPT(c, CURLOPT_XFERINFODATA, &t);
    ZORVEX_SETOPT(c, CURLOPT_NOPROGRESS, 0L);

    TlsCloseWatch tls(c);
    t.tls = &tls;

    t.since_activity.start();
    const CURLcode code = curl_easy_perform(c);
    if (t.failure) {
        handler_failure = t.failure;
        return;
    }
    if (t.too_large || code == CURLE_FILESIZE_EXCEEDED)
        throw HttpError(QStringLiteral("Resposta grande demais (mais de %1 bytes) em %2")
                            .arg(t.max_body)
                            .arg(request.url)
                            .toStdString());
    // The same code ends a connection attempt that ran out of its own,
    // shorter time; past the handshake only the deadline is left.
    curl_off_t handshake_done = 0;
    curl_easy_getinfo(c, CURLINFO_APPCONNECT_TIME_T, &handshake_done);
    if (code == CURLE_OPERATION_TIMEDOUT && total_ms > 0 &&
        (handshake_done > 0 || total_ms <= t.timeout_ms))
        throw HttpError(QStringLiteral("Tempo esgotado (%1 ms no total) em %2")
                            .arg(total_ms)
                            .arg(request.url)
                            .toStdString());
    if (t.timed_out)
        throw HttpError(QStringLiteral("Tempo esgotado (%1 ms sem resposta) em %2")
                            .arg(t.timeout_ms)
                            .arg(request.url)
                            .toStdString());
    // A body cut short is told as what it left, whatever libcurl made of
    // the hang-up (a short body or a receive error, by version).
    const bool hang_up = code == CURLE_PARTIAL_FILE || code == CURLE_RECV_ERROR;
    if (code == CURLE_OK || (hang_up && !t.header_lines.isEmpty())) {
        if (!t.started) {
            if (code == CURLE_OK)
                t.start();
            else
                t.read_head();
        }
        BodyStop stop = BodyStop::Confirmed;
        if (code != CURLE_OK || (t.head.body_end == BodyEnd::Close && !tls.close_confirmed()))
            stop = BodyStop::Cut;
        if (const std::optional<QString> shortfall = body_shortfall(t.head, t.received, stop))
            throw HttpError(QStringLiteral("%1 (%2)").arg(*shortfall, request.url).toStdString());
        if (code == CURLE_OK)
            return;
    }
    const std::string text = error_text[0] ? error_text : curl_easy_strerror(code);
    throw HttpError(text + " (" + request.url.toStdString() + ")");
}

} // namespace

extern "C" Q_DECL_EXPORT void zorvex_https_get_v1(HttpModuleCall* call) {
    try {
        std::exception_ptr handler_failure;
        curl_get(*call->request, *call->on_start, *call->on_chunk, call->ca_file, handler_failure);
        if (handler_failure) {
            call->failed = true;
            call->exception = handler_failure;
        }
    } catch (const HttpError& e) {
        call->failed = true;
        call->error = e.what();
    } catch (...) {
        call->failed = true;
        call->exception = std::current_exception();
    }
}
