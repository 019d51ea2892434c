// The HTTPS client against a real server on 127.0.0.1: bodies in pieces,
// headers, redirects, and every way a request must fail (status, plain
// HTTP, truncated body, bad length, untrusted or misnamed certificate,
// silence beyond the time-out, a trickle beyond the whole request's deadline,
// a body over the size limit, an option libcurl refuses, a malformed head
// before a cut body), and the HTTPS module that holds libcurl: loaded by the
// first request, and a module that can't be loaded failing the request with
// libcurl's start-up text.
#include "firmware/http_client.h"
#include "support/update_host.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <dlfcn.h>

#include <stdexcept>

namespace {

// The bytes come from a shift-and-xor generator with a fixed start, so each run gives the same
// ones and a lost, repeated or swapped piece shows up in a comparison. The start must not be 0, or
// each further value would be 0 too. A shorter result is the beginning of a longer one.
QByteArray pattern_bytes(int size) {
    // The contents are left unset because the loop below writes each byte.
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = 0x2545F491u;
    for (int i = 0; i < size; ++i) {
        // The value is unsigned and 32 bits wide, so bits shifted out on the left are dropped
        // without overflow trouble.
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = static_cast<char>(x & 0xFF);
    }
    return bytes;
}

// Holds what the two handlers of one request were told, so that a test can check the order and the
// sizes of the calls as well as the body.
struct Received {
    int starts = 0;
    // Stays true once set, so one piece that came too early can't be hidden by later ones in the
    // right order.
    bool chunk_before_start = false;
    std::optional<qint64> content_length;
    QList<int> chunk_sizes;
    QByteArray body;
};

// Runs one request and returns what its handlers saw. The last two limits are off at 0, which is
// their default. When the request fails the HttpError passes through and what was received is
// lost, so tests that need the partial body call http_get themselves.
Received get(const QString& url, int timeout_ms = 5000,
             std::vector<std::pair<QByteArray, QByteArray>> headers = {}, int total_timeout_ms = 0,
             qint64 max_body_bytes = 0) {
    Received r;
    // Both handlers write into the local `r` by reference, which works because they are called
    // before http_get returns.
    http_get(
        HttpRequest{url, std::move(headers), timeout_ms, total_timeout_ms, max_body_bytes},
        [&r](std::optional<qint64> length) {
            ++r.starts;
            r.content_length = length;
        },
        [&r](const QByteArray& chunk) {
            // Must be judged against `starts` as it is when the piece arrives; after the request
            // the order could no longer be told.
            r.chunk_before_start = r.chunk_before_start || r.starts == 0;
            r.chunk_sizes.append(static_cast<int>(chunk.size()));
            r.body.append(chunk);
        });
    return r;
}

// Whether a shared object whose file name contains `name` is mapped.
bool mapped(const QByteArray& name) {
    // Linux lists the files mapped into the process here. If it can't be opened the answer is "not
    // mapped", and the checks that expect the library after a request then fail.
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains(name);
}

} // namespace

// One server lives through all the tests, while init() sets it up afresh before each test and each
// row. Qt Test runs the slots in the order of their declaration, and the test of the first loading
// depends on being the first to make a request.
class TestHttpClient : public QObject {
    Q_OBJECT

    UpdateHost host;
    // Tests below count on this size: the limits 19999 and 20000 and the error texts with 10000 of
    // 20000 bytes must change with it.
    QByteArray image = pattern_bytes(20000);

    // The target is a whole URL inside a query, so it is percent-encoded; otherwise a "?" or "&"
    // of its own would be read as part of the outer address.
    QString redirect_to(const QString& target) const {
        return host.url(QStringLiteral("/redirect?to=") +
                        QString::fromLatin1(QUrl::toPercentEncoding(target)));
    }

private slots:
    // Runs once, before the other tests. When a check fails here Qt Test runs none of them, so
    // they need not check the server again.
    void initTestCase() {
        QVERIFY2(host.start(), qPrintable(host.error()));
        host.put(QStringLiteral("/fw.bin"), image);
        host.put(QStringLiteral("/empty.bin"), QByteArray());
        host.put(QStringLiteral("/small.bin"), pattern_bytes(200));
        host.put(QStringLiteral("/tiny.bin"), pattern_bytes(5));
    }
    // Some tests replace the CA file and don't put it back, so the tests after them depend on
    // host.use() here. Clearing the requests lets each test count from zero.
    void init() {
        host.use();
        host.clear_requests();
    }
    void cleanupTestCase() { UpdateHost::release(); }

    // First: nothing before it has made a request in this process.
    void module_libcurl_is_loaded_by_the_first_request_only() {
        // A library stays in the map once it is loaded, so the absence can be checked only before
        // the first request. It also means that the test program itself must not be linked to
        // libcurl.
        QVERIFY(!mapped("libcurl"));
        QVERIFY(!mapped("zorvex_https"));
        // The body is checked too, so that the mapping below is the result of a request that
        // worked.
        QCOMPARE(get(host.url(QStringLiteral("/small.bin"))).body.size(), 200);
        QVERIFY(mapped("libcurl"));
        QVERIFY(mapped("zorvex_https"));
    }

    // The three rows fail at different steps, from finding the file to looking up its entry, yet
    // must give the same error text.
    void module_missing_or_unusable_fails_with_the_libcurl_text_data() {
        QTest::addColumn<QString>("module");
        QTest::newRow("no such file") << QStringLiteral("/nonexistent/libzorvex_https.so");
        // This source file serves as a path that is no shared object.
        QTest::newRow("not a library") << QStringLiteral(__FILE__);
        // dladdr tells which file holds qVersion. That Qt library can be loaded but doesn't have
        // the entry that the HTTPS module offers.
        Dl_info info{};
        QVERIFY(dladdr(reinterpret_cast<void*>(&qVersion), &info) && info.dli_fname);
        QTest::newRow("a library without the entry") << QString::fromLocal8Bit(info.dli_fname);
    }
    void module_missing_or_unusable_fails_with_the_libcurl_text() {
        QFETCH(QString, module);
        // Earlier tests have already loaded the real module, so setting another file has to take
        // effect on the next request and not just on the first.
        http_set_module_file_for_tests(module);
        QString failure;
        try {
            get(host.url(QStringLiteral("/fw.bin")));
        } catch (const HttpError& e) {
            failure = QString::fromUtf8(e.what());
        }
        // Put back before the checks: a failed QCOMPARE returns at once, and the unusable module
        // would then stay set for the tests that follow.
        http_set_module_file_for_tests(std::nullopt);
        QCOMPARE(failure, QStringLiteral("libcurl não pôde ser iniciada"));
        // The failure must come before anything is sent, so the server has seen no request.
        QVERIFY(host.requests().isEmpty());
        // Found in its usual place again, the module serves the next request.
        QCOMPARE(get(host.url(QStringLiteral("/fw.bin"))).body, image);
    }

    void get_delivers_body_in_pieces_of_at_most_4096_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<bool>("has_length");
        QTest::newRow("with Content-Length") << "/fw.bin" << image << true;
        QTest::newRow("without Content-Length") << "/nolength/fw.bin" << image << false;
        // A length of 0 is still an announced length, so the start handler gets a value and not an
        // empty optional.
        QTest::newRow("empty body") << "/empty.bin" << QByteArray() << true;
    }
    void get_delivers_body_in_pieces_of_at_most_4096() {
        QFETCH(QString, path);
        QFETCH(QByteArray, expected);
        QFETCH(bool, has_length);

        const Received r = get(host.url(path));
        // The start handler is called exactly once, before the first piece, and also when the body
        // is empty and no piece follows.
        QCOMPARE(r.starts, 1);
        QVERIFY(!r.chunk_before_start);
        QCOMPARE(r.content_length.has_value(), has_length);
        if (has_length)
            QCOMPARE(*r.content_length, qint64(expected.size()));
        QCOMPARE(r.body, expected);
        // An empty piece is as wrong as one over 4096 bytes, so a handler needs no special case
        // for it.
        for (const int size : r.chunk_sizes)
            QVERIFY2(size > 0 && size <= 4096, qPrintable(QString::number(size)));
        // For the image this is 20000 / 4096 = 4 in whole numbers, a lower bound for the count of
        // pieces; for the empty body it is 0.
        QVERIFY(r.chunk_sizes.size() >= expected.size() / 4096);
    }

    // Two requests that differ in one header: the first shows that a given Accept is sent, the
    // second that none is added when the caller gives none.
    void get_sends_the_given_headers_and_no_accept_of_its_own() {
        get(host.url(QStringLiteral("/fw.bin")), 5000,
            {{"User-Agent", "ZorvexConnect/1.0"}, {"Accept", "application/json"}});
        get(host.url(QStringLiteral("/fw.bin")), 5000, {{"User-Agent", "ZorvexConnect/1.0"}});
        const QList<UpdateHost::Request> requests = host.requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].header(QStringLiteral("User-Agent")),
                 QStringLiteral("ZorvexConnect/1.0"));
        QCOMPARE(requests[0].header(QStringLiteral("Accept")), QStringLiteral("application/json"));
        QCOMPARE(requests[1].header(QStringLiteral("User-Agent")),
                 QStringLiteral("ZorvexConnect/1.0"));
        QVERIFY(!requests[1].has_header(QStringLiteral("Accept")));
    }

    void get_follows_redirect_from_https_to_https() {
        const Received r = get(redirect_to(host.url(QStringLiteral("/fw.bin"))));
        QCOMPARE(r.body, image);
        // The length is that of the image and not that of the redirect's own answer, which the
        // start handler must not report.
        QCOMPARE(*r.content_length, qint64(image.size()));
        QCOMPARE(host.requests().size(), 2);
    }

    // The texts are matched in part. An empty part matches any text, so those rows ask only that
    // the request fails with an HttpError whose text isn't empty.
    void get_fails_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("timeout_ms");
        QTest::addColumn<QString>("text_part");
        const QString fw = QStringLiteral("/fw.bin");
        QTest::newRow("404") << host.url(QStringLiteral("/status/404")) << 5000 << "404";
        QTest::newRow("500") << host.url(QStringLiteral("/status/500")) << 5000 << "500";
        // The first request is proper HTTPS and is answered; following it to plain HTTP is what
        // must fail.
        QTest::newRow("redirect from https to http")
            << redirect_to(host.http_base_url() + fw) << 5000 << "";
        QTest::newRow("plain http") << host.http_base_url() + fw << 5000 << "";
        QTest::newRow("body shorter than Content-Length")
            << host.url(QStringLiteral("/truncated/fw.bin")) << 5000
            << "Download incompleto: 10000 de 20000 bytes recebidos";
        // Without a length only TLS's close_notify tells the end from a cut.
        QTest::newRow("body without Content-Length cut")
            << host.url(QStringLiteral("/nolength-cut/fw.bin")) << 5000
            << "Download incompleto: 10000 bytes recebidos, sem o fim confirmado pelo servidor";
        QTest::newRow("Content-Length not a number")
            << host.url(QStringLiteral("/badlength/fw.bin")) << 5000 << "Content-Length inválido";
        QTest::newRow("certificate from an unknown CA")
            << host.untrusted_base_url() + fw << 5000 << "certificate";
        QTest::newRow("certificate for another host")
            << host.wrong_host_base_url() + fw << 5000 << "";
        // The time-out has to cover the handshake too, since this server accepts no TLS and never
        // gets as far as an answer.
        QTest::newRow("silent before the TLS handshake") << host.mute_base_url() + fw << 300 << "";
        // The pause of 6000 ms is far beyond the time-out of 300 ms, so the request ends by the
        // time-out and not by the late answer.
        QTest::newRow("silent before the headers")
            << host.url(QStringLiteral("/stall?ms=6000")) << 300 << "Tempo esgotado";
        QTest::newRow("silent in the middle of the body")
            << host.url(QStringLiteral("/slowbody/fw.bin?ms=6000")) << 300 << "Tempo esgotado";
        QTest::newRow("connection refused")
            << QStringLiteral("https://127.0.0.1:1/fw.bin") << 5000 << "";
    }
    void get_fails() {
        QFETCH(QString, url);
        QFETCH(int, timeout_ms);
        QFETCH(QString, text_part);
        try {
            const Received r = get(url, timeout_ms);
            // QFAIL returns from the test, so a request that succeeds against expectation doesn't
            // go on to the checks below.
            QFAIL(qPrintable(QStringLiteral("succeeded with %1 bytes").arg(r.body.size())));
        } catch (const HttpError& e) {
            const QString text = QString::fromUtf8(e.what());
            QVERIFY2(!text.isEmpty(), "empty error text");
            QVERIFY2(text.contains(text_part), qPrintable(text));
        }
        // Nothing ever reaches the plain server.
        for (const UpdateHost::Request& request : host.requests())
            QVERIFY(request.server != QStringLiteral("http"));
    }

    // The trickle of 200 bytes at 50 ms each would take about 10 s. No single pause reaches the 3
    // s time-out, so only the 600 ms for the whole request can end it.
    void get_limits_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("total_timeout_ms");
        QTest::addColumn<qint64>("max_body_bytes");
        QTest::addColumn<QString>("error"); // "%1": the address; empty: succeeds
        // 200 bytes, one every 50 ms: each pause is well inside the 3 s time-out.
        QTest::newRow("trickle beyond the deadline")
            << "/drip/50/small.bin" << 600 << qint64(0) << "Tempo esgotado (600 ms no total) em %1";
        // 5 bytes at 20 ms each take about 100 ms, well within the 3000 ms.
        QTest::newRow("trickle within the deadline")
            << "/drip/20/tiny.bin" << 3000 << qint64(0) << "";
        QTest::newRow("announced body over the limit")
            << "/fw.bin" << 0 << qint64(19999)
            << "Resposta grande demais (mais de 19999 bytes) em %1";
        // No length warns of the size here, so the excess can be noticed only by counting the
        // bytes as they come.
        QTest::newRow("unannounced body over the limit")
            << "/nolength/fw.bin" << 0 << qint64(19999)
            << "Resposta grande demais (mais de 19999 bytes) em %1";
        // The limit is inclusive: a body of exactly 20000 bytes passes, while 19999 refuses the
        // same body.
        QTest::newRow("announced body at the limit") << "/fw.bin" << 0 << qint64(20000) << "";
        QTest::newRow("unannounced body at the limit")
            << "/nolength/fw.bin" << 0 << qint64(20000) << "";
    }
    void get_limits() {
        QFETCH(QString, path);
        QFETCH(int, total_timeout_ms);
        QFETCH(qint64, max_body_bytes);
        QFETCH(QString, error);
        const QString url = host.url(path);
        Received r;
        QString failure;
        try {
            r = get(url, 3000, {}, total_timeout_ms, max_body_bytes);
        } catch (const HttpError& e) {
            failure = QString::fromUtf8(e.what());
        }
        // The address is filled in only where a text is expected, because arg() on a string
        // without "%1" prints a warning.
        QCOMPARE(failure, error.isEmpty() ? QString() : error.arg(url));
        if (error.isEmpty())
            QCOMPARE(r.body.size(), path.contains(QStringLiteral("tiny")) ? 5 : 20000);
        // Nothing beyond the limit reaches the handler.
        if (max_body_bytes > 0)
            QVERIFY(r.body.size() <= max_body_bytes);
    }

    void get_refused_option_fails_before_any_request() {
        // libcurl refuses a text option longer than it accepts (8 000 000
        // bytes): the CA file must not quietly fall back to another store.
        http_set_ca_file_for_tests(QString(8000001, QLatin1Char('c')));
        QString failure;
        try {
            get(host.url(QStringLiteral("/fw.bin")));
        } catch (const HttpError& e) {
            failure = QString::fromUtf8(e.what());
        }
        // Only the beginning is compared, as the rest is the reason in libcurl's own words.
        QVERIFY2(failure.startsWith(QStringLiteral("libcurl recusou CURLOPT_CAINFO: ")),
                 qPrintable(failure));
        // The option is refused while the request is being set up, so no connection to the server
        // may have been made.
        QVERIFY(host.requests().isEmpty());
    }

    void get_truncated_body_is_not_delivered_as_complete_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("with Content-Length") << "/truncated/fw.bin";
        QTest::newRow("without Content-Length") << "/nolength-cut/fw.bin";
    }
    // Both ways to notice the cut are covered: the count against the announced length, and the
    // missing close_notify when there is none.
    void get_truncated_body_is_not_delivered_as_complete() {
        QFETCH(QString, path);
        // Whatever came before the hang-up may have been handed on, but the
        // request fails, so no caller takes it for the whole image.
        QByteArray got;
        // The start handler is left empty, which http_get accepts. `got` lives outside the call,
        // so the bytes delivered before the exception can still be looked at.
        QVERIFY_THROWS_EXCEPTION(HttpError,
                                 http_get(HttpRequest{host.url(path), {}, 5000}, {},
                                          [&got](const QByteArray& chunk) { got.append(chunk); }));
        QVERIFY(got.size() < image.size());
    }

    // The table repeats heads of the parser's tests, here through the whole client, so that
    // libcurl's own reading of them can't turn a refused or unread length into a whole body.
    void get_malformed_head_with_a_cut_body_is_not_whole_data() {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("whole");
        // Each head is followed by a body of 5 bytes, then the connection is
        // cut without TLS's close_notify.
        QTest::newRow("a sound length: all of it came")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n") << true;
        // Heads that gave a length of 5 (or chunks) and no longer do: the
        // body counts as whole only with a confirmed end.
        QTest::newRow("space before the colon")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length : 5\r\n\r\n") << false;
        QTest::newRow("a line that begins with a CR")
            << QByteArray("HTTP/1.1 200 OK\r\n\rContent-Length: 5\r\n\r\n") << false;
        QTest::newRow("first field line folded")
            << QByteArray("HTTP/1.1 200 OK\r\n Content-Length: 5\r\n\r\n") << false;
        // Not read: to the end of the connection, which came without
        // close_notify.
        QTest::newRow("a vertical tab before the colon")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length\x0b: 5\r\n\r\n") << false;
        // The value is refused as a length, whereas the row before it has a name that isn't read
        // at all; the request must fail both ways.
        QTest::newRow("length and a vertical tab")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\x0b\r\n\r\n") << false;
        QTest::newRow("Transfer-Encoding after a CR")
            << QByteArray("HTTP/1.1 200 OK\r\n\rTransfer-Encoding: chunked\r\n\r\n") << false;
        QTest::newRow("status of four digits")
            << QByteArray("HTTP/1.1 2001\r\nContent-Length: 5\r\n\r\n") << false;
    }
    void get_malformed_head_with_a_cut_body_is_not_whole() {
        QFETCH(QByteArray, head);
        QFETCH(bool, whole);
        // The stored file is head and body together, to be sent as they are. "hello" has the 5
        // bytes that the heads announce, and each row replaces the file of the row before.
        host.put(QStringLiteral("/head.txt"), head + "hello");
        QString failure;
        Received r;
        try {
            r = get(host.url(QStringLiteral("/raw-cut/head.txt")));
        } catch (const HttpError& e) {
            failure = QString::fromUtf8(e.what());
        }
        if (whole) {
            QCOMPARE(failure, QString());
            QCOMPARE(r.body, QByteArray("hello"));
        } else {
            // The rows fail for different reasons, so only the presence of a text is checked. If
            // the request succeeded, the message shows the body that was accepted.
            QVERIFY2(!failure.isEmpty(),
                     qPrintable(
                         QStringLiteral("taken as whole: '%1'").arg(QString::fromLatin1(r.body))));
            // The text is passed as an argument and not as the format, so a "%" in it can't be
            // taken for a conversion.
            qInfo("%s", qPrintable(failure));
        }
    }

    // The time-out counts silence, and 400 ms of it is below the 3000 ms. This is the counterpart
    // of the row with the 6000 ms pause, which fails.
    void get_pause_shorter_than_the_timeout_is_waited_for() {
        const Received r = get(host.url(QStringLiteral("/slowbody/fw.bin?ms=400")), 3000);
        QCOMPARE(r.body, image);
    }

    void get_trusts_the_platform_store_when_no_test_ca_is_set() {
        // The test CA is not in the machine's store, so its server is refused.
        http_set_ca_file_for_tests(QString());
        QVERIFY_THROWS_EXCEPTION(HttpError, get(host.url(QStringLiteral("/fw.bin"))));
    }

    // The handler is called from within libcurl, which is C and can't pass an exception on. It has
    // to be held there and thrown again after libcurl has returned, with its own type and text.
    void get_handler_failure_aborts_and_is_rethrown_unchanged() {
        int chunks = 0;
        try {
            http_get(HttpRequest{host.url(QStringLiteral("/fw.bin")), {}, 5000}, {},
                     [&chunks](const QByteArray&) {
                         ++chunks;
                         throw std::logic_error("disco cheio");
                     });
            QFAIL("no failure");
        } catch (const std::logic_error& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("disco cheio"));
        }
        // The image needs at least 5 pieces of 4096 bytes or less, so a count of 1 shows that the
        // handler wasn't called again after it threw.
        QCOMPARE(chunks, 1);
    }

    // The address without a length is used, so the body is gathered with no size known beforehand
    // and counts as whole by its confirmed end.
    void get_body_returns_the_whole_body() {
        QCOMPARE(http_get_body(HttpRequest{host.url(QStringLiteral("/nolength/fw.bin")), {}, 5000}),
                 image);
    }
};

QTEST_GUILESS_MAIN(TestHttpClient)
#include "test_http_client.moc"
