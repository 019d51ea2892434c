// The limits of a setup (see setup_limits.h).
#include "files/setup_limits.h"

#include "common/json_scan.h"
#include "common/json_writer.h"

#include <algorithm>

namespace {

// Indentation a record's lines get in a file beyond their own, on every line
// but the first, which follows the page's name.
constexpr qint64 RECORD_INDENT = 6;
// The name line's indentation and name ("255": ), the comma after the record
// and the longer line ending.
constexpr qint64 RECORD_FRAME = 6 + 7 + 3;

} // namespace

std::optional<QString> setup_text_fault(const QByteArray& text) {
    if (text.size() > SETUP_MAX_FILE_SIZE)
        return QStringLiteral("é grande demais para um arquivo de configuração (mais de %1 KiB)")
            .arg(SETUP_MAX_FILE_SIZE / 1024);
    switch (scan_json_text(text, SETUP_MAX_DEPTH, SETUP_MAX_MEMBERS).kind) {
    case JsonTextFault::TooDeep:
        return QStringLiteral("está aninhado fundo demais (mais de %1 níveis)")
            .arg(SETUP_MAX_DEPTH);
    case JsonTextFault::TooWide:
        return QStringLiteral("tem um objeto com membros demais (mais de %1)")
            .arg(SETUP_MAX_MEMBERS);
    case JsonTextFault::Nul:
        return QStringLiteral("tem um byte nulo, que não é JSON válido");
    case JsonTextFault::None:
        break;
    }
    return std::nullopt;
}

std::optional<QString>
page_records_fault(const std::vector<std::pair<int, const nlohmann::ordered_json*>>& pages) {
    qint64 total = 0;
    for (const auto& [page, record] : pages) {
        // Written with "\r\n", the longer of the two line endings.
        const std::string text = write_json_indented(*record, "\r\n");
        const JsonTextFault fault = scan_json_text(QByteArray::fromStdString(text),
                                                   PAGE_RECORD_MAX_DEPTH, SETUP_MAX_MEMBERS);
        if (fault.kind == JsonTextFault::TooDeep)
            return QStringLiteral("o registro da página %1 está aninhado fundo demais (mais de %2 "
                                  "níveis)")
                .arg(page)
                .arg(PAGE_RECORD_MAX_DEPTH);
        if (fault.kind == JsonTextFault::TooWide)
            return QStringLiteral("o registro da página %1 tem um objeto com membros demais (mais "
                                  "de %2)")
                .arg(page)
                .arg(SETUP_MAX_MEMBERS);
        const qint64 lines = std::count(text.begin(), text.end(), '\n') + 1;
        total += static_cast<qint64>(text.size()) + (lines - 1) * RECORD_INDENT + RECORD_FRAME;
        if (total > PAGE_RECORDS_MAX_BYTES)
            return QStringLiteral("as páginas não caberiam em um arquivo de configuração (mais de "
                                  "%1 KiB)")
                .arg(PAGE_RECORDS_MAX_BYTES / 1024);
    }
    return std::nullopt;
}
