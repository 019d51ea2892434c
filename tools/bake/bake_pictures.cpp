// Build step: decodes the window icon and the gauge face from the embedded
// artwork files and writes their pixels into a C++ source, so that the
// program shows them at start-up without Qt's image plugins (whose first use
// scans the plugin directory and loads plugins for format detection) and
// without unpacking anything: the pixels are stored as they are shown, and
// the program's images point at them where they lie.
//
//   bake_pictures OUTPUT.cpp NAME=FILE[:SIDE,SIDE...]...
//
// Each NAME becomes a `const std::span<const BakedPicture> NAME`
// (src/app/pictures.h): the image as QImage decodes FILE, in the
// premultiplied format a pixmap keeps (the conversion QPixmap::fromImage
// makes). With SIDEs it holds one square picture per side instead, each
// scaled from the decoded one exactly as QIcon scales a larger pixmap when a
// smaller one is asked for (smooth, from the premultiplied pixels), so an
// icon of these sizes shows the same pixels at each of them as the file's
// one picture did.
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QList>
#include <QString>

#include <cstdio>

namespace {

// The pixels as one array of premultiplied ARGB values, in rows.
QByteArray pixel_array(const QString& symbol, const QImage& image) {
    QByteArray text = "alignas(4) const std::uint32_t " + symbol.toLatin1() + "[] = {\n";
    char value[16];
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const quint32*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            std::snprintf(value, sizeof value, "0x%08x,", static_cast<unsigned>(row[x]));
            text += value;
            if (x % 8 == 7 || x + 1 == image.width())
                text += '\n';
        }
    }
    return text + "};\n";
}

bool write_pictures(QFile& out, const QString& name, const QString& entry) {
    // The sides follow the last colon, which may also be a drive's (C:/...).
    qsizetype colon = entry.lastIndexOf(QLatin1Char(':'));
    if (colon > 0 && entry.mid(colon + 1).contains(QLatin1Char('/')))
        colon = -1;
    const QString file = colon > 0 ? entry.left(colon) : entry;
    QList<int> sides;
    if (colon > 0) {
        for (const QString& side : entry.mid(colon + 1).split(QLatin1Char(','))) {
            bool ok = false;
            sides << side.toInt(&ok);
            if (!ok || sides.last() <= 0) {
                std::fprintf(stderr, "bake_pictures: bad side \"%s\"\n", qPrintable(side));
                return false;
            }
        }
    }
    QImageReader reader(file);
    if (reader.imageCount() > 1) {
        std::fprintf(stderr, "bake_pictures: %s holds %d images, one expected\n", qPrintable(file),
                     reader.imageCount());
        return false;
    }
    const QImage decoded = reader.read();
    if (decoded.isNull()) {
        std::fprintf(stderr, "bake_pictures: %s: %s\n", qPrintable(file),
                     qPrintable(reader.errorString()));
        return false;
    }
    if (decoded.format() != QImage::Format_ARGB32 &&
        decoded.format() != QImage::Format_ARGB32_Premultiplied) {
        std::fprintf(stderr, "bake_pictures: %s is not 32-bit with alpha\n", qPrintable(file));
        return false;
    }
    const QImage image = decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QList<QImage> pictures;
    if (sides.isEmpty())
        pictures << image;
    for (const int side : sides) {
        if (side > image.width() || side > image.height()) {
            std::fprintf(stderr, "bake_pictures: %s is smaller than %d px\n", qPrintable(file),
                         side);
            return false;
        }
        pictures << image.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }

    QByteArray text = "namespace {\n";
    QByteArray table = "const BakedPicture " + name.toLatin1() + "_pictures[] = {\n";
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        const QImage& picture = pictures[i];
        const QString symbol = QStringLiteral("%1_%2_pixels").arg(name).arg(i);
        text += pixel_array(symbol, picture);
        table += QStringLiteral("    {%1, %2, %3},\n")
                     .arg(picture.width())
                     .arg(picture.height())
                     .arg(symbol)
                     .toLatin1();
    }
    text += table + "};\n} // namespace\n";
    text += "const std::span<const BakedPicture> " + name.toLatin1() + "(" + name.toLatin1() +
            "_pictures);\n\n";
    return out.write(text) == text.size();
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: bake_pictures OUTPUT.cpp NAME=FILE[:SIDE,SIDE...]...\n");
        return 2;
    }
    QFile out(args[1]);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "bake_pictures: can't write %s\n", qPrintable(args[1]));
        return 1;
    }
    out.write("// Generated by tools/bake_pictures from the artwork files; not edited.\n"
              "#include \"app/pictures.h\"\n\n");
    for (int i = 2; i < args.size(); ++i) {
        const qsizetype eq = args[i].indexOf(QLatin1Char('='));
        if (eq <= 0 || !write_pictures(out, args[i].left(eq), args[i].mid(eq + 1)))
            return 1;
    }
    return out.flush() ? 0 : 1;
}
