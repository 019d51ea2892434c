// Peak memory of the logo crop dialog for the largest files it accepts, and
// for files it refuses (prints a table; not a test). Each file is made in one
// child process and read in another, so the figure is the reading process's
// own peak resident set (what /usr/bin/time -v reports as its maximum).
//
//   bench_logo_memory            all cases
//   bench_logo_memory make CASE PATH / read PATH   (the children)
#include "app/photo_crop_dialog.h"
#include "support/logo_files.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <functional>
#include <map>

namespace {

long peak_rss_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

QByteArray jpeg_bytes(int width, int height, bool progressive) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 120, 40));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return buffer.data();
}

struct Case {
    const char* name;
    std::function<QByteArray()> make;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"jpeg 8160x6120 baseline (50 Mpx phone photo, reduced read)",
         [] { return jpeg_bytes(8160, 6120, false); }},
        {"jpeg 8160x6120 progressive (reduced read)", [] { return jpeg_bytes(8160, 6120, true); }},
        {"jpeg 7680x4320 progressive (read in full)", [] { return jpeg_bytes(7680, 4320, true); }},
        // Frame rewritten to 4:4:4: libjpeg's buffers as for full-resolution
        // colour (the scan data no longer fits, the buffers are what counts).
        {"jpeg 8192x8192 progressive 4:4:4 frame (largest decoder buffers)",
         [] { return jpeg_with_frame(jpeg_bytes(8192, 8192, true), 8192, 8192, true); }},
        {"jpeg 8192x4096 progressive 4:4:4 frame (full read with buffers)",
         [] { return jpeg_with_frame(jpeg_bytes(8192, 4096, true), 8192, 4096, true); }},
        {"png 8192x8192 8-bit RGB (reduced row by row)",
         [] { return png_of_zeros(8192, 8192, 8, 2); }},
        // The largest cover a strip may take (138423 x 240, 32 Mpx) next to
        // the rows it is reduced from.
        {"png 139000x241 8-bit RGB (reduced row by row, largest cover)",
         [] { return png_of_zeros(139000, 241, 8, 2); }},
        {"png 8192x8192 palette (decoded whole, reduced in strips)",
         [] { return png_of_zeros(8192, 8192, 8, 3); }},
        {"png 8192x4096 8-bit RGBA (read in full)", [] { return png_of_zeros(8192, 4096, 8, 6); }},
        {"png 4096x4096 16-bit RGBA (read in full)",
         [] { return png_of_zeros(4096, 4096, 16, 6); }},
        {"png 8192x8192 16-bit RGBA (refused)", [] { return png_of_zeros(8192, 8192, 16, 6); }},
        {"png of 41 bytes claiming a 2 GB chunk (refused)",
         [] {
             return QByteArray::fromHex("89504e470d0a1a0a0000000d494844520000000100000001080000"
                                        "00003a7e9b557ffffff074455874");
         }},
        {"progressive jpeg claiming 65500x65500 (refused)",
         [] { return jpeg_with_frame(jpeg_bytes(16, 16, true), 65500, 65500); }},
    };
    return all;
}

int make(int index, const QString& path) {
    QFile file(path);
    const QByteArray bytes = cases().at(std::size_t(index)).make();
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? 0 : 1;
}

int read(const QString& path) {
    const long before = peak_rss_mb();
    try {
        CropDialog dialog(path);
        dialog.show();
        dialog.grab();
        dialog.btn_ok->click();
        std::printf("accepted %ld %ld\n", before, peak_rss_mb());
    } catch (const std::exception&) {
        std::printf("refused %ld %ld\n", before, peak_rss_mb());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("make"))
        return make(args[2].toInt(), args[3]);
    if (args.size() == 3 && args[1] == QLatin1String("read"))
        return read(args[2]);

    QTemporaryDir dir;
    std::printf("%-66s %-9s %8s %10s\n", "file", "result", "peak MB", "before MB");
    long largest = 0;
    for (std::size_t i = 0; i < cases().size(); ++i) {
        const QString path = dir.filePath(QStringLiteral("logo_%1").arg(i));
        if (QProcess::execute(app.applicationFilePath(),
                              {QStringLiteral("make"), QString::number(i), path}) != 0) {
            std::printf("%-66s could not be made\n", cases()[i].name);
            continue;
        }
        QProcess reader;
        reader.start(app.applicationFilePath(), {QStringLiteral("read"), path});
        reader.waitForFinished(-1);
        const QList<QByteArray> out = reader.readAllStandardOutput().trimmed().split(' ');
        if (out.size() != 3) {
            std::printf("%-66s reader failed\n", cases()[i].name);
            continue;
        }
        std::printf("%-66s %-9s %8s %10s\n", cases()[i].name, out[0].constData(),
                    out[2].constData(), out[1].constData());
        if (out[0] == "accepted")
            largest = std::max(largest, out[2].toLong());
        QFile::remove(path);
    }
    std::printf("largest peak of an accepted file: %ld MB\n", largest);
    return 0;
}
