// What the HTTPS module asks of the TLS library that libcurl uses: which CA
// file to trust, and whether a response's connection ended with TLS's own
// close (close_notify), the only proof that a body which ends with its
// connection is whole. Each TLS library has its own file:
// https_tls_openssl.cpp (Linux) and https_tls_schannel.cpp (Windows).
#pragma once

#include <QByteArray>

#include <curl/curl.h>

#include <memory>

// Trust only the CA certificates in the file at `ca_file` (a PEM file), not
// the system's; the request fails when libcurl refuses.
CURLcode trust_only_ca_file(CURL* curl, const QByteArray& ca_file);

struct TlsCloseState;

// One transfer's watch on the close of its TLS connections; made on the
// transfer's thread once its options are set, kept until it has ended.
class TlsCloseWatch {
public:
    explicit TlsCloseWatch(CURL* curl);
    ~TlsCloseWatch();
    TlsCloseWatch(const TlsCloseWatch&) = delete;
    TlsCloseWatch& operator=(const TlsCloseWatch&) = delete;

    // A response's status line has come. A response on another connection
    // than the last one (a redirect to another host) starts with its close
    // not yet seen.
    void new_response();
    // Once the transfer has ended without an error: whether its connection
    // closed as TLS wants, so that a body ending with it counts as whole.
    bool close_confirmed() const;

private:
    std::unique_ptr<TlsCloseState> state_;
};
