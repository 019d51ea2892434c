// The HTTPS module's TLS watch with OpenSSL (see https_tls.h).
//
// libcurl 7 with OpenSSL 3 takes a connection that ends without TLS's
// close_notify for a clean end, so a body that ends with its connection
// would pass whole however early an attacker cut it. The module therefore
// watches for the alert itself, through the TLS library libcurl uses: the one
// this module links, when libcurl names that very version (with libcurl 8 the
// watch agrees with what libcurl reports).
#include "firmware/https_tls.h"

#include <openssl/ssl.h>

struct TlsCloseState {
    CURL* curl = nullptr;
    // False when libcurl's OpenSSL is not this module's: nothing is watched.
    bool watching = false;
    const void* connection = nullptr;
    bool close_notify = false;
};

namespace {

thread_local TlsCloseState* watched = nullptr;

// The TLS connection libcurl is reading the response from.
const void* tls_connection_of(CURL* curl) {
    curl_tlssessioninfo* info = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_TLS_SSL_PTR, &info) != CURLE_OK || !info ||
        info->backend != CURLSSLBACKEND_OPENSSL)
        return nullptr;
    return info->internals;
}

void on_tls_info(const SSL* ssl, int where, int ret) {
    const bool read_alert = (where & SSL_CB_ALERT) && (where & SSL_CB_READ);
    if (read_alert && (ret & 0xff) == SSL_AD_CLOSE_NOTIFY && watched &&
        static_cast<const void*>(ssl) == watched->connection)
        watched->close_notify = true;
}

CURLcode on_ssl_context(CURL*, void* context, void*) {
    SSL_CTX_set_info_callback(static_cast<SSL_CTX*>(context), on_tls_info);
    return CURLE_OK;
}

bool watch_close_notify(CURL* curl) {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    const QByteArray ours = QByteArray("OpenSSL/") + OpenSSL_version(OPENSSL_VERSION_STRING);
    return info && info->ssl_version && ours == info->ssl_version &&
           curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, on_ssl_context) == CURLE_OK;
}

} // namespace

CURLcode trust_only_ca_file(CURL* curl, const QByteArray& ca_file) {
    const CURLcode result = curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file.constData());
    if (result != CURLE_OK)
        return result;
    // Not the system's CA folder as well.
    return curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
}

TlsCloseWatch::TlsCloseWatch(CURL* curl) : state_(std::make_unique<TlsCloseState>()) {
    state_->curl = curl;
    state_->watching = watch_close_notify(curl);
    watched = state_.get();
}

TlsCloseWatch::~TlsCloseWatch() {
    if (watched == state_.get())
        watched = nullptr;
}

void TlsCloseWatch::new_response() {
    if (!state_->watching)
        return;
    const void* connection = tls_connection_of(state_->curl);
    if (connection != state_->connection) {
        state_->connection = connection;
        state_->close_notify = false;
    }
}

bool TlsCloseWatch::close_confirmed() const {
    return !state_->watching || state_->close_notify;
}
