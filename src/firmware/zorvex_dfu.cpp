// The DFU workflow and the firmware downloads. Everything blocks the
// user-interface thread; events run only inside the progress reports.
#include "firmware/zorvex_dfu.h"

#include "common/build_settings.h"
#include "common/console.h"
#include "common/json_scan.h"
#include "firmware/dfu_driver_hint.h"
#include "firmware/dfu_output.h"
#include "firmware/http_client.h"
#include "link/device_access.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <optional>
#include <string>

// Fixed from the build setting when the program starts. A test's replacement host doesn't show
// here; code that must follow it calls versions_url() instead.
const QString VERSIONS_URL =
    QString::fromUtf8(ZORVEX_UPDATE_BASE_URL) + QString::fromLatin1(VERSIONS_PATH);

namespace {

// An empty text means that the built-in value applies; the timings have no such mark and start out
// as the defaults of UpdateTimings.
struct TestOverrides {
    QString base_url;
    QString dfu_util_path;
    UpdateTimings timings;
};

TestOverrides& overrides() {
    // Made on first use, so it is ready whatever order the files' globals are set up in. The
    // setters and getters share this one object, and nothing locks it.
    static TestOverrides values;
    return values;
}

// Exceptions carry a std::string; this conversion gives UTF-8, so the accents of the Portuguese
// messages and of paths survive.
std::string text_of(const QString& text) {
    return text.toStdString();
}

} // namespace

QString get_base_dir() {
    return QCoreApplication::applicationDirPath();
}

const QString& BASE_DIR() {
    // Worked out at the first call and kept for the rest of the run, so a call made before the Qt
    // application object exists would fix a useless folder.
    static const QString dir = get_base_dir();
    return dir;
}

QString DFU_UTIL_PATH() {
    // Asked again at each call, so a path set by a test takes effect even after an earlier call;
    // only the folder behind BASE_DIR is kept.
    if (!overrides().dfu_util_path.isEmpty())
        return overrides().dfu_util_path;
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("dfu-util.exe");
#else
    const QString name = QStringLiteral("dfu-util");
#endif
    return QDir(BASE_DIR()).filePath(QStringLiteral("tools/") + name);
}

bool is_https_url(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    return url == url.trimmed() && parsed.isValid() &&
           parsed.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
           !parsed.host().isEmpty();
}

QString update_base_url() {
    return overrides().base_url.isEmpty() ? QString::fromUtf8(ZORVEX_UPDATE_BASE_URL)
                                          : overrides().base_url;
}

QString versions_url() {
    return update_base_url() + QString::fromLatin1(VERSIONS_PATH);
}

const UpdateTimings& update_timings() {
    return overrides().timings;
}

void set_update_base_url_for_tests(const QString& base_url) {
    overrides().base_url = base_url;
}
void set_update_timings_for_tests(const UpdateTimings& timings) {
    overrides().timings = timings;
}
void set_dfu_util_path_for_tests(const QString& path) {
    overrides().dfu_util_path = path;
}

nlohmann::json fetch_versions_document(int timeout_ms) {
    // Besides the time-out, the request carries a limit for the whole fetch: with the default
    // 10000 ms of versions_timeout_ms that is 3 * 10000 = 30000 ms.
    const HttpRequest request{versions_url(),
                              {{"User-Agent", USER_AGENT}, {"Accept", "application/json"}},
                              timeout_ms,
                              VERSIONS_TOTAL_TIMEOUT_FACTOR * timeout_ms,
                              VERSIONS_MAX_BYTES};
    return parse_versions_document(http_get_body(request));
}

nlohmann::json parse_versions_document(const QByteArray& body) {
    // The limits are checked on the raw bytes first, because once the parser has built the tree a
    // deeply nested document has already cost its memory and depth.
    if (const std::optional<QString> reason =
            json_text_refusal(body, MESSAGE_MAX_DEPTH, MESSAGE_MAX_MEMBERS))
        throw std::runtime_error(text_of(*reason));
    // The parser refuses ill-formed UTF-8 as well as ill-formed JSON.
    return nlohmann::json::parse(body.cbegin(), body.cend());
}

namespace {

// What dfu-util says when it finds no boot loader it can open: none on the
// bus, or (libusb on Windows) one without the WinUSB driver.
const char* const DFU_NO_DEVICE = "No DFU capable USB device available";
const char* const DFU_NOT_SUPPORTED = "LIBUSB_ERROR_NOT_SUPPORTED";

const char* const SHA256_MALFORMED =
    "Verificação SHA-256 do firmware falhou: o \"Sha256\" do versions.json não tem 64 "
    "dígitos hexadecimais";
const char* const SHA256_MISMATCH =
    "Verificação SHA-256 do firmware falhou: a imagem baixada não confere com o versions.json";

} // namespace

std::optional<QByteArray> expected_sha256(const nlohmann::json& document) {
    if (!document.is_object())
        return std::nullopt;
    const auto found = document.find("Sha256");
    // A missing member means no check, but a member of the wrong kind is an error: a garbled
    // "Sha256" must not pass for an absent one.
    if (found == document.end())
        return std::nullopt;
    if (!found->is_string())
        throw FirmwareIntegrityError(SHA256_MALFORMED);
    const std::string& hex = found->get_ref<const std::string&>();
    // The digits are checked before decoding because fromHex skips characters that aren't
    // hexadecimal and would quietly return a shorter digest.
    if (hex.size() != 64 || !std::all_of(hex.begin(), hex.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        }))
        throw FirmwareIntegrityError(SHA256_MALFORMED);
    // 64 digits become 32 raw bytes. verify_sha256 compares bytes, so upper-case and lower-case
    // digits in the document count as equal.
    return QByteArray::fromHex(QByteArray::fromStdString(hex));
}

void verify_sha256(const QByteArray& digest, const std::optional<QByteArray>& expected) {
    if (expected && digest != *expected)
        throw FirmwareIntegrityError(SHA256_MISMATCH);
}

nlohmann::json fetch_versions_json() {
    nlohmann::json document = fetch_versions_document(update_timings().versions_timeout_ms);
    // A list or a bare number is valid JSON and comes through fetch_versions_document; it is
    // turned down here so that callers can look up members.
    if (!document.is_object())
        throw std::runtime_error("versions.json não é um objeto JSON");
    return document;
}

namespace {

// The image GET shared by both downloads: "User-Agent" only, and progress
// as the whole percent of "Content-Length" after each chunk.
void get_image(const QString& url, const PercentCallback& on_progress,
               const std::function<void(const QByteArray&)>& take) {
    qint64 total = 0;
    qint64 done = 0;
    const HttpRequest request{url,
                              {{"User-Agent", USER_AGENT}},
                              update_timings().download_timeout_ms,
                              0,
                              FIRMWARE_MAX_BYTES};
    // An absent length becomes 0, which turns progress off and keeps the division below from
    // dividing by zero.
    http_get(
        request, [&total](std::optional<qint64> length) { total = length.value_or(0); },
        [&](const QByteArray& chunk) {
            // The chunk is handed on before it is counted, so a failed write throws before its
            // progress is reported. With a total of 3000 bytes, 1000 done gives 1000 * 100 / 3000
            // = 33; the multiplication is done in 64 bits.
            take(chunk);
            done += chunk.size();
            if (total > 0 && on_progress)
                on_progress(static_cast<int>(done * 100 / total));
        });
}

} // namespace

QByteArray download_firmware_bytes(const QString& url, const PercentCallback& on_progress) {
    QByteArray image;
    get_image(url, on_progress, [&image](const QByteArray& chunk) { image.append(chunk); });
    return image;
}

void download_firmware(const QString& url, const QString& path,
                       const PercentCallback& on_progress) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(
            text_of(QStringLiteral("Não foi possível criar %1: %2").arg(path, file.errorString())));
    get_image(url, on_progress, [&](const QByteArray& chunk) {
        // A short write or an error (-1) both differ from the chunk's size. The exception is
        // thrown inside the download's callback and is meant to end the download with it; what was
        // written so far stays at `path` for the caller to remove.
        if (file.write(chunk) != chunk.size())
            throw std::runtime_error(text_of(
                QStringLiteral("Não foi possível gravar %1: %2").arg(path, file.errorString())));
    });
    // QFile buffers its writes, so a full disk may show only here; close() returns no result that
    // could tell.
    if (!file.flush())
        throw std::runtime_error(text_of(
            QStringLiteral("Não foi possível gravar %1: %2").arg(path, file.errorString())));
    file.close();
}

void run_dfu_update(const StageCallback& on_progress) {
    bool download_completed = false;
    // dfu-util said the boot loader refused it for lack of permission.
    bool access_denied = false;
    // dfu-util found no boot loader it could open (on Windows: no WinUSB on it).
    bool no_device = false;
    // Lets the steps below report without asking each time whether the caller gave a callback.
    const auto report = [&on_progress](const QString& stage, int percent) {
        if (on_progress)
            on_progress(stage, percent);
    };

    report(QStringLiteral("Buscando firmware..."), 0);
    const nlohmann::json document = fetch_versions_json();

    QString url;
    const auto found = document.find("DownloadUrl");
    if (found != document.end() && found->is_string())
        url = QString::fromStdString(found->get<std::string>());
    // A missing or non-text "DownloadUrl" leaves `url` empty and ends here too. The suffix is
    // looked for at the end of the whole address: "/FW.BIN" passes, "/fw.bin?x=1" doesn't.
    if (url.isEmpty() || !url.toLower().endsWith(QLatin1String(".bin")) || !is_https_url(url))
        throw DFUWorkflowError("Firmware BIN inválido");
    // Read before the download, so a malformed digest ends the workflow before the image is
    // fetched.
    const std::optional<QByteArray> sha256 = expected_sha256(document);

    // Removed with its contents on every way out from here on; declared
    // before the process so that the tool has ended before the file goes.
    QTemporaryDir work_dir;
    if (!work_dir.isValid())
        throw std::runtime_error(
            text_of(QStringLiteral("Pasta temporária: %1").arg(work_dir.errorString())));
    const QString firmware_path = work_dir.filePath(QStringLiteral("fw.bin"));

    report(QStringLiteral("Baixando firmware..."), 0);
    download_firmware(url, firmware_path, [&report](int percent) {
        report(QStringLiteral("Baixando firmware..."), percent);
    });
    // An empty image would leave the gauge without firmware.
    if (QFileInfo(firmware_path).size() == 0)
        throw DFUWorkflowError("Firmware BIN inválido");
    // The hash is taken from the file read back, not from the chunks as they came, so it covers
    // the very bytes dfu-util will open. The block closes the file again before the tool starts.
    if (sha256) {
        QFile written(firmware_path);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (!written.open(QIODevice::ReadOnly) || !hash.addData(&written))
            throw std::runtime_error(text_of(QStringLiteral("Não foi possível ler %1: %2")
                                                 .arg(firmware_path, written.errorString())));
        verify_sha256(hash.result(), sha256);
    }

    report(QStringLiteral("Aguardando DFU..."), 0);
    // A negative setting is raised to 0, since cast to an unsigned type it would become an
    // enormous sleep.
    QThread::msleep(static_cast<unsigned long>(std::max(0, update_timings().dfu_wait_ms)));

    QProcess tool;
    // dfu-util's error output joins its standard output, so the readAll() calls below see both and
    // messages about access or a missing device aren't lost.
    tool.setProcessChannelMode(QProcess::MergedChannels);
    const QString program = DFU_UTIL_PATH();
    // Limits the start, each wait for output and the final wait. Each use raises it to at least 1,
    // because Qt takes -1 as a wait without end.
    const int silence_ms = update_timings().dfu_silence_timeout_ms;
    tool.start(program, {QStringLiteral("-a"), QStringLiteral("0"), QStringLiteral("-s"),
                         QStringLiteral("0x08000000:leave"), QStringLiteral("-D"),
                         QDir::toNativeSeparators(firmware_path)});
    // Starting is fork and exec; this only keeps a wedged start from
    // freezing the window for good.
    if (!tool.waitForStarted(std::max(1, silence_ms)))
        throw std::runtime_error(text_of(QStringLiteral("dfu-util não pôde ser iniciado (%1): %2")
                                             .arg(program, tool.errorString())));

    const auto handle_line = [&](const QByteArray& raw) {
        const std::optional<DfuLine> line = read_dfu_line(raw);
        if (!line)
            return;
        console_line(QStringLiteral("[DFU] ") + line->text);
        // The flags only ever go from false to true: a later harmless line can't erase the cause,
        // which is needed once the tool has ended.
        access_denied = access_denied || line->access_denied;
        no_device = no_device || line->text.contains(QLatin1String(DFU_NO_DEVICE)) ||
                    line->text.contains(QLatin1String(DFU_NOT_SUPPORTED));
        if (line->progress == DfuProgress::Erase) {
            report(QStringLiteral("Apagando flash..."), line->percent);
        } else if (line->progress == DfuProgress::Download) {
            report(QStringLiteral("Gravando firmware..."), line->percent);
            // Only the Download stage counts; an erase that reaches 100 says nothing about the
            // image having been written.
            if (line->percent == 100)
                download_completed = true;
        }
    };
    DfuLineSplitter splitter;
    const auto feed = [&](const QByteArray& data) {
        // One read may hold several lines or part of one; the splitter keeps the unfinished part
        // until the next read.
        for (const QByteArray& raw : splitter.feed(data))
            handle_line(raw);
    };
    // Killed and reaped within a bounded wait; the dialog stays at its stage.
    const auto give_up = [&] {
        // Never returns to its caller: the exception leaves run_dfu_update. For 120000 ms the
        // message says 120 s, for 1500 ms 1.5 s.
        tool.kill();
        tool.waitForFinished(5000);
        throw std::runtime_error(
            text_of(QStringLiteral("dfu-util ficou %1 s sem responder e foi encerrado")
                        .arg(QString::number(silence_ms / 1000.0))));
    };
    for (;;) {
        // Data already buffered is taken without waiting, as the wait is for new data only. Each
        // arrival starts the limit afresh, so it bounds silence, not the whole flash. A failed
        // wait means either silence or the tool's end, and the state tells which.
        if (tool.bytesAvailable() == 0 && !tool.waitForReadyRead(std::max(1, silence_ms))) {
            if (tool.state() != QProcess::NotRunning)
                give_up();
            break;
        }
        feed(tool.readAll());
    }
    feed(tool.readAll());
    // A last line without a line end is still held by the splitter; it may carry the 100 percent
    // or the error that decides the outcome below.
    if (const std::optional<QByteArray> rest = splitter.finish())
        handle_line(*rest);

    tool.closeReadChannel(QProcess::StandardOutput);
    // waitForFinished also returns false for a process that has already ended, so the state
    // decides whether the tool is really hanging.
    if (!tool.waitForFinished(std::max(1, silence_ms)) && tool.state() != QProcess::NotRunning)
        give_up();
    // A crash is told apart by its sign: a crashed tool whose code reads 11 appears as code=-11.
    const int exit_code =
        tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -tool.exitCode();
    // A non-zero code is forgiven once the download reached 100 percent: with ":leave" the device
    // quits its boot loader at the end, and dfu-util may then fail on its last exchange though the
    // image is written.
    if (exit_code != 0 && !download_completed) {
        if (access_denied)
            console_line(device_access_hint());
        std::string text = "Falha no DFU (code=" + std::to_string(exit_code) + ")";
        // The driver hint joins the error text only when the output pointed to a missing device
        // and there is a hint to give; the access hint above goes to the console instead.
        if (const QString hint = dfu_driver_hint(); no_device && !hint.isEmpty())
            text += "\n\n" + hint.toStdString();
        throw DFUWorkflowError(text);
    }

    report(QStringLiteral("Concluído"), 100);
}
