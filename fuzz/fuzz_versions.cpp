// The versions document: the body is parsed as the fetch parses it, then
// goes through the release check's decision (model, versions, console
// lines) for a gauge on 2.3.1 and through the "Sha256" member's check; the
// bytes are also read as a version text. Nothing may crash or throw past
// what the fetch and the check catch.
#include "fuzz_support.h"

#include "firmware/zorvex_dfu.h"
#include "firmware/zorvex_firmware.h"

#include <QByteArray>
#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_init();
    const QByteArray bytes = fuzz_bytes(data, size);

    try {
        const FirmwareVersion version = parse_version(QString::fromUtf8(bytes));
        const QString shown = format_version(version);
        fuzz_require(shown.startsWith(u'(') && shown.endsWith(u')'),
                     "a version shows in parentheses");
        // The shown numbers are a version text of their own.
        QString digits = shown.mid(1, shown.size() - 2);
        digits.remove(u' ');
        digits.replace(u',', u'.');
        fuzz_require(parse_version(digits) == version, "a shown version reads back the same");
    } catch (const VersionParseError&) {
        // A number too large to hold.
    }

    nlohmann::json document;
    try {
        document = parse_versions_document(bytes);
    } catch (const std::exception&) {
        return 0; // "Erro ao buscar versions.json:" and its reason
    }
    const std::optional<ReleaseOffer> offer =
        evaluate_release(document, QStringLiteral("Software do aparelho: 2.3.1"));
    if (offer)
        fuzz_require(parse_version(offer->latest_text) > FirmwareVersion{2, 3, 1},
                     "only a newer version is offered");
    try {
        const std::optional<QByteArray> digest = expected_sha256(document);
        fuzz_require(!digest || digest->size() == 32, "a named digest is 32 bytes");
        if (digest) {
            verify_sha256(*digest, digest);
            bool refused = false;
            try {
                verify_sha256(QByteArray(32, '\0') + "x", digest);
            } catch (const FirmwareIntegrityError&) {
                refused = true;
            }
            fuzz_require(refused, "a digest that differs is refused");
        }
    } catch (const FirmwareIntegrityError&) {
        // A "Sha256" member that is no 64 hex digits: nothing is flashed.
    }
    return 0;
}
