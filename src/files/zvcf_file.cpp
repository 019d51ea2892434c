// Setup file text and file access. Writing goes through QSaveFile: the new
// text lands in a temporary file beside the target and replaces it only once
// it is complete, so a full disk, a missing folder or a crash mid-write never
// costs the user the file they had. Only a writable file in a folder that
// refuses new files is rewritten in place, the old text kept to put back.
#include "files/zvcf_file.h"

#include "common/json_writer.h"
#include "common/regular_file.h"
#include "common/utf8.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace {

QString qt_reason(const QString& detail) {
    return detail.isEmpty() ? QString() : QStringLiteral(" (") + detail + QStringLiteral(")");
}

[[noreturn]] void fail(const QString& reason) {
    throw ZvcfError(reason.toStdString());
}

} // namespace

std::string zvcf_text(const nlohmann::ordered_json& data) {
    return write_json_indented(data, ZVCF_NEWLINE);
}

namespace {

// The one case where the safe replacement can't work but the save can: the
// file exists and may be written, its folder may not (no temporary file can
// be made beside it).
bool only_the_folder_refuses(const QString& path) {
    const QFileInfo target(QFileInfo(path).canonicalFilePath());
    if (!target.exists() || !target.isFile() || !target.isWritable())
        return false;
    // Tried rather than read from the folder's permissions, which don't
    // tell the whole story everywhere (access lists, read-only mounts).
    QTemporaryFile probe(target.absolutePath() + QStringLiteral("/.zvcf-XXXXXX"));
    return !probe.open();
}

// Rewrites the file itself, through QSaveFile's direct-write fallback. The
// old text is kept in memory first (a setup file is small), so a write that
// stops part way can put it back; the reason says what became of the file.
void save_in_place(const QString& path, const std::string& text) {
    std::optional<QByteArray> old;
    {
        QFile current(path);
        if (current.open(QIODevice::ReadOnly)) {
            QByteArray bytes = current.read(ZVCF_MAX_FILE_SIZE + 1);
            if (current.error() == QFileDevice::NoError && current.atEnd())
                old = std::move(bytes);
        }
    }
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fail(QStringLiteral("não foi possível criar o arquivo") + qt_reason(file.errorString()));
    const auto size = static_cast<qint64>(text.size());
    const bool written = file.write(text.data(), size) == size && file.flush() &&
                         file.error() == QFileDevice::NoError;
    const QString detail = file.errorString();
    if (written && file.commit())
        return;
    file.cancelWriting();
    bool restored = false;
    if (old) {
        QFile back(path);
        restored = back.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered) &&
                   back.write(*old) == old->size() && back.flush();
    }
    fail(QStringLiteral("não foi possível gravar o arquivo") + qt_reason(detail) +
         QStringLiteral(". A pasta não permite criar o arquivo temporário de uma gravação "
                        "segura, por isso o arquivo foi regravado diretamente, e a gravação "
                        "parou no meio: ") +
         (restored ? QStringLiteral("o conteúdo anterior do arquivo foi restaurado")
                   : QStringLiteral("o arquivo ficou incompleto e o conteúdo anterior não pôde "
                                    "ser restaurado")));
}

} // namespace

void save_zvcf(const QString& path, const nlohmann::ordered_json& data) {
    const std::string text = zvcf_text(data);
    // Never write what Open would refuse.
    if (const std::optional<QString> fault = setup_text_fault(QByteArray::fromStdString(text)))
        fail(QStringLiteral("o texto da configuração ") + *fault +
             QStringLiteral("; o arquivo não poderia ser aberto de novo"));

    QSaveFile file(path);
    // Unbuffered, and every step checked: QSaveFile::commit() doesn't notice
    // a flush of its buffer that failed part way (a full disk, a file size
    // limit) and would rename the truncated text over the old file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (only_the_folder_refuses(path)) {
            save_in_place(path, text);
            return;
        }
        fail(QStringLiteral("não foi possível criar o arquivo") + qt_reason(file.errorString()));
    }
    const auto size = static_cast<qint64>(text.size());
    if (file.write(text.data(), size) != size || !file.flush() ||
        file.error() != QFileDevice::NoError) {
        const QString detail = file.errorString();
        file.cancelWriting();
        fail(QStringLiteral("não foi possível gravar o arquivo") + qt_reason(detail));
    }
    if (!file.commit())
        fail(QStringLiteral("não foi possível gravar o arquivo") + qt_reason(file.errorString()));
}

nlohmann::ordered_json parse_zvcf(const QByteArray& bytes) {
    // nlohmann skips a leading byte-order mark by itself; a setup file never
    // has one, so it is refused here first.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        fail(QStringLiteral("o arquivo começa com uma marca de ordem de bytes (BOM)"));
    if (!is_valid_utf8(bytes))
        fail(QStringLiteral("o arquivo não está em UTF-8 válido"));
    if (const std::optional<QString> fault = setup_text_fault(bytes))
        fail(QStringLiteral("o conteúdo ") + *fault);
    try {
        return nlohmann::ordered_json::parse(bytes.constBegin(), bytes.constEnd(), nullptr,
                                             /*allow_exceptions=*/true,
                                             /*ignore_comments=*/false);
    } catch (const nlohmann::json::parse_error& e) {
        fail(QStringLiteral("o conteúdo não é JSON válido (erro no byte %1)").arg(e.byte));
    } catch (const nlohmann::json::out_of_range&) {
        // Only a number beyond the range of a double (1e400) gets here.
        fail(QStringLiteral("o conteúdo tem um número grande demais"));
    } catch (const nlohmann::json::exception&) {
        fail(QStringLiteral("o conteúdo não é JSON válido"));
    }
}

namespace {

// Refuses a named pipe, device or folder before anything waits on it
// (common/regular_file.h).
void open_setup_file(QFile& file, const QString& path) {
    if (const std::optional<RegularFileRefusal> refusal = open_regular_file(file, path)) {
        if (refusal->not_regular)
            fail(QStringLiteral("não é um arquivo comum"));
        fail(QStringLiteral("não foi possível ler o arquivo") + qt_reason(refusal->detail));
    }
}

} // namespace

nlohmann::ordered_json load_zvcf(const QString& path) {
    QFile file;
    open_setup_file(file, path);
    // Read one byte past the limit rather than trusting size(): devices and
    // pipes report none.
    const QByteArray bytes = file.read(ZVCF_MAX_FILE_SIZE + 1);
    if (file.error() != QFileDevice::NoError)
        fail(QStringLiteral("não foi possível ler o arquivo") + qt_reason(file.errorString()));
    if (bytes.size() > ZVCF_MAX_FILE_SIZE)
        fail(QStringLiteral("o arquivo é grande demais para um arquivo de configuração"));
    return parse_zvcf(bytes);
}
