// dfu-util's output as the DFU update reads it: one stream of bytes (its
// standard output and standard error merged) cut into lines at LF, CR or
// CR LF, each line trimmed, and the progress lines told apart: "Erase" and
// "Download" at the start of a line, with the first whole number directly
// followed by "%". Pure: text in, values out.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

enum class DfuProgress {
    None,     // any other line: only written to the console
    Erase,    // "Apagando flash..."
    Download, // "Gravando firmware..."
};

struct DfuLine {
    QString text; // trimmed, never empty, no line end in it
    DfuProgress progress = DfuProgress::None;
    int percent = 0; // of a progress line; a number past int's range reads as INT_MAX
    // dfu-util says the boot loader refused this user (LIBUSB_ERROR_ACCESS).
    bool access_denied = false;

    bool operator==(const DfuLine&) const = default;
};

// One line without its end, as the tool wrote it (UTF-8, anything else
// replaced); absent when nothing is left once it is trimmed.
std::optional<DfuLine> read_dfu_line(const QByteArray& raw);

// Cuts the stream into lines as it comes in pieces; a CR LF may be split
// between two pieces (the empty line between them is skipped like any other).
class DfuLineSplitter {
public:
    // The lines that `data` completes, in order, without their ends.
    QList<QByteArray> feed(const QByteArray& data);
    // What is left after the last line end, once the stream has ended.
    std::optional<QByteArray> finish();

private:
    QByteArray partial_;
};

// The whole output read at once, as the DFU update reads it in pieces.
QList<DfuLine> read_dfu_output(const QByteArray& output);
