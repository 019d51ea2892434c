// dfu-util's output as the DFU update reads it: the bytes as the merged
// stream of the tool, read whole and again in pieces cut where the input's
// first bytes say (so that a CR LF falls between two pieces), which must give
// the same lines; each line trimmed, without a line end, and a progress line
// only where the line begins with "Erase" or "Download" and holds a
// percentage.
#include "fuzz_support.h"

#include "firmware/dfu_output.h"

#include <QByteArray>
#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = fuzz_bytes(data, size);
    const QList<DfuLine> whole = read_dfu_output(bytes);

    for (const DfuLine& line : whole) {
        fuzz_require(!line.text.isEmpty() && line.text == line.text.trimmed(),
                     "a line is trimmed and not empty");
        fuzz_require(!line.text.contains(u'\n') && !line.text.contains(u'\r'),
                     "a line holds no line end");
        fuzz_require(line.percent >= 0, "a percentage is not negative");
        if (line.progress == DfuProgress::None) {
            fuzz_require(line.percent == 0, "only a progress line has a percentage");
        } else {
            const QLatin1String prefix(line.progress == DfuProgress::Erase ? "Erase" : "Download");
            fuzz_require(line.text.startsWith(prefix), "a progress line begins with its stage");
            fuzz_require(line.text.contains(u'%'), "a progress line holds a percent sign");
        }
        fuzz_require(line.access_denied == line.text.contains(QLatin1String("LIBUSB_ERROR_ACCESS")),
                     "a refusal is told by its error name");
    }

    // Piece by piece, cut at a stride the first byte picks.
    const qsizetype stride = bytes.isEmpty() ? 1 : 1 + static_cast<unsigned char>(bytes[0]) % 7;
    DfuLineSplitter splitter;
    QList<DfuLine> pieces;
    const auto take = [&pieces](const QByteArray& raw) {
        if (const std::optional<DfuLine> line = read_dfu_line(raw))
            pieces.append(*line);
    };
    for (qsizetype at = 0; at < bytes.size(); at += stride)
        for (const QByteArray& raw : splitter.feed(bytes.mid(at, stride)))
            take(raw);
    if (const std::optional<QByteArray> rest = splitter.finish())
        take(*rest);
    fuzz_require(pieces == whole, "the same lines whole and in pieces");
    return 0;
}
