/*
 * Turns dfu-util's output into DfuLine values in two stages: the splitter cuts the bytes at line
 * ends and holds back the unfinished tail, then read_dfu_line decodes and classifies each piece.
 * That tail is the splitter's only state, so finish() must follow the last feed(), or a final line
 * without an end is lost.
 */
#include "firmware/dfu_output.h"

#include "link/device_access.h"

#include <QRegularExpression>

#include <climits>

namespace {

// The number of the first run of digits followed directly by "%", if any.
std::optional<int> first_percent(const QString& line) {
    static const QRegularExpression pattern(QStringLiteral("([0-9]+)%"));
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const int value = match.captured(1).toInt(&ok);
    // A run of ASCII digits can fail toInt only by overflow, hence the largest int.
    return ok ? value : INT_MAX;
}

} // namespace

std::optional<DfuLine> read_dfu_line(const QByteArray& raw) {
    DfuLine line;
    // Decoded only once the line is whole, so a UTF-8 character split between two pieces survives.
    line.text = QString::fromUtf8(raw).trimmed();
    if (line.text.isEmpty())
        return std::nullopt;
    line.access_denied = is_dfu_access_error(line.text);
    DfuProgress kind = DfuProgress::None;
    if (line.text.startsWith(QLatin1String("Erase")))
        kind = DfuProgress::Erase;
    else if (line.text.startsWith(QLatin1String("Download")))
        kind = DfuProgress::Download;
    // "Download done." has no percentage, so it stays None with percent 0.
    if (kind != DfuProgress::None) {
        if (const std::optional<int> percent = first_percent(line.text)) {
            line.progress = kind;
            line.percent = *percent;
        }
    }
    return line;
}

QList<QByteArray> DfuLineSplitter::feed(const QByteArray& data) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (data[i] != '\n' && data[i] != '\r')
            continue;
        // For "a\r\nb" this yields "a" and an empty line; "b" waits in partial_.
        partial_.append(data.constData() + start, i - start);
        lines.append(partial_);
        partial_.clear();
        start = i + 1;
    }
    partial_.append(data.constData() + start, data.size() - start);
    return lines;
}

std::optional<QByteArray> DfuLineSplitter::finish() {
    if (partial_.isEmpty())
        return std::nullopt;
    QByteArray rest;
    // The swap empties partial_, so a second finish() returns nothing.
    rest.swap(partial_);
    return rest;
}

QList<DfuLine> read_dfu_output(const QByteArray& output) {
    DfuLineSplitter splitter;
    QList<QByteArray> raw = splitter.feed(output);
    if (std::optional<QByteArray> rest = splitter.finish())
        raw.append(*rest);
    QList<DfuLine> lines;
    for (const QByteArray& one : raw)
        if (std::optional<DfuLine> line = read_dfu_line(one))
            lines.append(*line);
    return lines;
}
