// The HTTPS module's TLS watch with Schannel, Windows' own TLS (see
// https_tls.h).
//
// Schannel hands libcurl the close_notify as the end of the TLS context, and
// libcurl's Schannel backend fails a transfer whose connection ends without it
// with CURLE_RECV_ERROR ("server closed abruptly (missing close_notify)"). So
// a transfer that ended without an error has seen the close; there is nothing
// to watch. That holds for Schannel only: with any other TLS library this
// build knows nothing of, a body that ends with its connection counts as cut.
#include "firmware/https_tls.h"

struct TlsCloseState {
    bool schannel = false;
};

namespace {

// libcurl's TLS library in use ("Schannel"; in a build with several, the ones
// not in use are named in parentheses).
bool libcurl_uses_schannel() {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    return info && info->ssl_version && QByteArray(info->ssl_version).startsWith("Schannel");
}

} // namespace

CURLcode trust_only_ca_file(CURL* curl, const QByteArray& ca_file) {
    // With a CA file Schannel trusts only that file's certificates, and
    // libcurl refuses a CA folder. The test CA and a company's own carry no
    // revocation list: revocation is checked where the certificate names
    // one, and a certificate found revoked is refused.
    const CURLcode result = curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file.constData());
    if (result != CURLE_OK)
        return result;
    return curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS,
                            static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
}

TlsCloseWatch::TlsCloseWatch(CURL*) : state_(std::make_unique<TlsCloseState>()) {
    state_->schannel = libcurl_uses_schannel();
}

TlsCloseWatch::~TlsCloseWatch() = default;

void TlsCloseWatch::new_response() {}

bool TlsCloseWatch::close_confirmed() const {
    return state_->schannel;
}
