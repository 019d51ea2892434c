// The DFU workflow: fetch the versions document, stream the image it names
// into a temporary file and hand that to dfu-util, reporting each stage.
// Also the in-memory download of the image for flashing over the link.
#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <stdexcept>

inline constexpr const char* USER_AGENT = "ZorvexConnect/1.0";
inline constexpr const char* VERSIONS_PATH = "/binarinhos/K7Q4X/versions.json";
// The versions document on the update host named by the build settings.
extern const QString VERSIONS_URL;

// The workflow's own two failures: "Firmware BIN inválido" and
// "Falha no DFU (code=N)".
class DFUWorkflowError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The folder of the program's own files: the executable's folder. Known only
// once the Qt application object exists, so BASE_DIR and DFU_UTIL_PATH are
// worked out on first use and then kept.
QString get_base_dir();
const QString& BASE_DIR();
// BASE_DIR/tools/dfu-util (".exe" on Windows).
QString DFU_UTIL_PATH();

using PercentCallback = std::function<void(int percent)>;
using StageCallback = std::function<void(const QString& stage, int percent)>;

// The versions document as parsed, whatever its kind, fetched with both
// headers and the given time-out (shared by the release check).
nlohmann::json fetch_versions_document(int timeout_ms);
// The versions document as a JSON object; every failure is thrown.
nlohmann::json fetch_versions_json();
// The body of the versions document parsed as JSON, with the pre-parse limits
// of a received line (depth, members, NUL), so nothing downstream recurses
// deeper than that. Throws std::runtime_error with the reason.
nlohmann::json parse_versions_document(const QByteArray& body);

// The image's integrity beyond TLS: the optional "Sha256" member of the
// versions document names the SHA-256 of the image as 64 hex digits. A
// document without it is flashed as it comes; with it, nothing is flashed
// unless the downloaded image matches.
class FirmwareIntegrityError : public DFUWorkflowError {
public:
    using DFUWorkflowError::DFUWorkflowError;
};
// The digest the document names (32 bytes), absent without "Sha256". Throws
// FirmwareIntegrityError when the member is there but is no 64 hex digits.
std::optional<QByteArray> expected_sha256(const nlohmann::json& document);
// Throws FirmwareIntegrityError unless `digest` (SHA-256 of the image)
// equals `expected`; absent `expected` passes anything.
void verify_sha256(const QByteArray& digest, const std::optional<QByteArray>& expected);

// The image at `url`, whole. Progress goes as a percent of "Content-Length"
// when the server sent one above 0.
QByteArray download_firmware_bytes(const QString& url, const PercentCallback& on_progress = {});

// The image at `url` streamed into `path` (created or emptied).
void download_firmware(const QString& url, const QString& path,
                       const PercentCallback& on_progress = {});

// Fetch, download, dfu-util. DFUWorkflowError for the workflow's own
// failures, the underlying error for any other.
void run_dfu_update(const StageCallback& on_progress = {});

// True for an absolute https address with a host: the only kind firmware is
// fetched from.
bool is_https_url(const QString& url);

// The update host's base address (scheme, host, optional port): the build
// setting, unless a test has replaced it.
QString update_base_url();
// update_base_url() + VERSIONS_PATH.
QString versions_url();

// Largest versions document and firmware image taken from the update host;
// the image is held whole in memory for the flash over the link.
inline constexpr qint64 VERSIONS_MAX_BYTES = qint64(1) << 20;
inline constexpr qint64 FIRMWARE_MAX_BYTES = qint64(16) << 20;
// The versions fetches run without processing events: each ends at this many
// times its time-out, however the server trickles its answer.
inline constexpr int VERSIONS_TOTAL_TIMEOUT_FACTOR = 3;

// Time limits of the requests and the pause before dfu-util starts.
struct UpdateTimings {
    int release_check_timeout_ms = 5000; // fetch_firmware_info
    int versions_timeout_ms = 10000;     // fetch_versions_json
    int download_timeout_ms = 30000;     // both image downloads
    int dfu_wait_ms = 1000;              // lets the gauge come up in its boot loader
    // dfu-util silent this long is taken for hung (a bad USB device can stall
    // it for good) and killed.
    int dfu_silence_timeout_ms = 120000;
};
const UpdateTimings& update_timings();

// Only for tests; the program never calls these. An empty text restores the
// built-in value.
void set_update_base_url_for_tests(const QString& base_url);
void set_update_timings_for_tests(const UpdateTimings& timings);
void set_dfu_util_path_for_tests(const QString& path);
