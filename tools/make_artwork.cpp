// Draws the two pictures embedded in the configurator: the picture of the
// K7Q4X's round face shown behind the slot selectors (K7Q4X.png) and the
// window icon (icon.ico), and the same icon as the PNG sizes of the desktop's
// hicolor icon theme for the Linux install. Everything is painted here from code with one of
// Debian's DejaVu fonts, read straight from its file, so the pictures can be
// rebuilt at any time and come out byte for byte the same: no random numbers,
// no clock, no system font lookup, no hinting.
//
//   make_artwork [--font FILE.ttf] [--icons ICON_DIR] OUTPUT_DIR
//
// ICON_DIR receives hicolor/NxN/apps/br.com.zorvexracing.ZorvexConnect.png
// and the setup files' icon, hicolor/NxN/mimetypes/application-x-zorvex-setup.png.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QConicalGradient>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRadialGradient>
#include <QRawFont>
#include <QString>
#include <QStringList>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>

namespace {

constexpr const char* USAGE =
    "usage: make_artwork [--font FILE.ttf] [--icons ICON_DIR] OUTPUT_DIR\n";
constexpr const char* DEFAULT_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// The face picture: the window shows it at (410, 27) of the central widget,
// and the slot selectors sit on its display between x 70..281 and y 48..245
// of the picture. Around its centre the farthest selector corner is 123 px
// away, so a display of radius 129 covers them all with a margin.
constexpr int FACE_W = 350;
constexpr int FACE_H = 336;
constexpr double FACE_CX = 175.0;
constexpr double FACE_CY = 168.0;

constexpr int ICON_SIZE = 256;
// The hicolor sizes that desktops ask for; 256 is the window icon itself.
constexpr int THEME_ICON_SIZES[] = {16, 22, 24, 32, 48, 64, 128, 256};
constexpr const char* THEME_ICON_NAME = "br.com.zorvexracing.ZorvexConnect";
// The icon of the setup files' MIME type (application/x-zorvex-setup).
constexpr const char* SETUP_FILE_ICON_NAME = "application-x-zorvex-setup";

// Radii of one gauge in pixels, from the outside in; the face and the icon
// share the drawing and differ only in these.
struct GaugeRadii {
    double outer;   // outer edge of the polished bezel
    double carbon;  // bezel / carbon ring
    double inner;   // carbon ring / inner rim
    double glass;   // inner rim / dark seat of the display
    double display; // the black disc
};

// Integer hash: fixed "noise" that is the same on every run and machine.
std::uint32_t hash2(std::uint32_t x, std::uint32_t y) {
    std::uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u;
    h ^= h >> 13;
    h *= 0x85ebca6bu;
    h ^= h >> 16;
    return h;
}

double unit_noise(int x, int y) {
    return (hash2(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) & 0xffff) / 65535.0;
}

// A 2×2 twill carbon weave, turned by 45 degrees, with the fibres of each
// tow drawn as fine stripes along it. `cell` is the width of one tow.
QImage carbon_texture(int w, int h, double cell) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    const double c = std::numbers::sqrt2 / 2.0;
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Weave coordinates.
            const double u = (x * c + y * c) / cell;
            const double v = (-x * c + y * c) / cell + 1000.0;
            const int iu = static_cast<int>(std::floor(u));
            const int iv = static_cast<int>(std::floor(v));
            const double fu = u - iu;
            const double fv = v - iv;
            // Twill: the warp goes over two, under two, shifted by one per row.
            const bool warp_over = ((iu + iv) & 3) < 2;
            // Across the tow the surface is rounded (lighter in the middle),
            // along it the fibres make faint stripes.
            const double across = warp_over ? fv : fu;
            const double along_i = warp_over ? (u * cell * 1.7) : (v * cell * 1.7);
            const double round = std::sin(across * std::numbers::pi);
            const double stripe = unit_noise(static_cast<int>(std::floor(along_i)) & 1023,
                                             (warp_over ? iv : iu) & 1023);
            const double fibre =
                0.5 + 0.5 * std::sin(across * std::numbers::pi * 9.0 + stripe * 6.0);
            double lum =
                18.0 + 30.0 * round * round + 7.0 * fibre * round + (warp_over ? 7.0 : 0.0);
            // The gap between tows.
            const double edge = std::min(across, 1.0 - across);
            if (edge < 0.06)
                lum *= 0.55 + 0.45 * edge / 0.06;
            const int g = std::clamp(static_cast<int>(std::lround(lum)), 0, 255);
            line[x] = qRgb(g, g, std::min(255, g + 3));
        }
    }
    return img;
}

QPainterPath annulus(QPointF centre, double r_outer, double r_inner) {
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addEllipse(centre, r_outer, r_outer);
    path.addEllipse(centre, r_inner, r_inner);
    return path;
}

// Polished metal: a conical gradient with alternating bright and dark bands,
// as a ring reflects the room around it.
QConicalGradient metal_gradient(QPointF centre, double phase_deg, int brightness) {
    QConicalGradient g(centre, phase_deg);
    const int hi = std::min(255, brightness + 60);
    const int mid = brightness;
    const int lo = std::max(0, brightness - 90);
    g.setColorAt(0.00, QColor(hi, hi, hi));
    g.setColorAt(0.10, QColor(mid, mid, mid + 4));
    g.setColorAt(0.22, QColor(lo, lo, lo + 6));
    g.setColorAt(0.35, QColor(mid, mid, mid));
    g.setColorAt(0.47, QColor(hi, hi, hi));
    g.setColorAt(0.60, QColor(mid, mid, mid + 4));
    g.setColorAt(0.72, QColor(lo, lo, lo + 6));
    g.setColorAt(0.86, QColor(mid, mid, mid));
    g.setColorAt(1.00, QColor(hi, hi, hi));
    return g;
}

// The bezel, carbon ring, inner rim and black display of one gauge.
void paint_gauge(QPainter& p, QPointF c, const GaugeRadii& r, const QImage& carbon) {
    p.setPen(Qt::NoPen);

    // A soft dark edge, then the outer polished bezel.
    p.setBrush(QColor(10, 10, 12));
    p.drawEllipse(c, r.outer, r.outer);
    const double bezel_w = r.outer - r.carbon;
    p.setBrush(metal_gradient(c, 35.0, 170));
    p.drawPath(annulus(c, r.outer - bezel_w * 0.12, r.carbon));
    // A bright bead along the middle of the bezel catches the light.
    {
        QPen bead(QColor(255, 255, 255, 70), std::max(1.0, bezel_w * 0.18));
        p.setPen(bead);
        p.setBrush(Qt::NoBrush);
        const double rb = (r.outer + r.carbon) / 2.0;
        p.drawArc(QRectF(c.x() - rb, c.y() - rb, 2 * rb, 2 * rb), 60 * 16, 90 * 16);
        p.setPen(Qt::NoPen);
    }

    // Carbon ring with a clear-coat sheen: bright towards the upper left,
    // darker below, and a shade at both edges so it looks rounded.
    p.setBrush(QBrush(carbon));
    p.drawPath(annulus(c, r.carbon, r.inner));
    {
        QLinearGradient sheen(QPointF(c.x() - r.carbon, c.y() - r.carbon),
                              QPointF(c.x() + r.carbon, c.y() + r.carbon));
        sheen.setColorAt(0.0, QColor(255, 255, 255, 60));
        sheen.setColorAt(0.35, QColor(255, 255, 255, 14));
        sheen.setColorAt(0.65, QColor(0, 0, 0, 20));
        sheen.setColorAt(1.0, QColor(0, 0, 0, 90));
        p.setBrush(sheen);
        p.drawPath(annulus(c, r.carbon, r.inner));

        QRadialGradient shade(c, r.carbon);
        const double f_in = r.inner / r.carbon;
        const double f_mid = (r.inner + r.carbon) / 2.0 / r.carbon;
        shade.setColorAt(0.0, QColor(0, 0, 0, 0));
        shade.setColorAt(f_in, QColor(0, 0, 0, 110));
        shade.setColorAt(f_in + (f_mid - f_in) * 0.35, QColor(0, 0, 0, 0));
        shade.setColorAt(f_mid + (1.0 - f_mid) * 0.55, QColor(0, 0, 0, 0));
        shade.setColorAt(1.0, QColor(0, 0, 0, 130));
        p.setBrush(shade);
        p.drawPath(annulus(c, r.carbon, r.inner));
    }

    // Inner polished rim, lit from the other side than the bezel.
    p.setBrush(metal_gradient(c, 215.0, 150));
    p.drawPath(annulus(c, r.inner, r.glass));

    // The dark seat the display sits in, then the display itself: black,
    // with only the faintest lift towards its centre.
    {
        QRadialGradient seat(c, r.glass);
        seat.setColorAt(0.0, QColor(26, 26, 28));
        seat.setColorAt(r.display / r.glass, QColor(8, 8, 9));
        seat.setColorAt(1.0, QColor(34, 34, 38));
        p.setBrush(seat);
        p.drawEllipse(c, r.glass, r.glass);
    }
    {
        QRadialGradient disc(QPointF(c.x(), c.y() - r.display * 0.25), r.display * 1.25);
        disc.setColorAt(0.0, QColor(12, 12, 14));
        disc.setColorAt(0.7, QColor(3, 3, 4));
        disc.setColorAt(1.0, QColor(0, 0, 0));
        p.setBrush(disc);
        p.drawEllipse(c, r.display, r.display);
    }
    // The glass over the display: a faint reflection across its upper half.
    {
        QPainterPath glass;
        glass.addEllipse(c, r.display, r.display);
        QPainterPath reflex;
        reflex.addEllipse(QPointF(c.x() - r.display * 0.35, c.y() - r.display * 1.05),
                          r.display * 1.15, r.display * 0.75);
        QLinearGradient lg(QPointF(c.x(), c.y() - r.display), QPointF(c.x(), c.y()));
        lg.setColorAt(0.0, QColor(255, 255, 255, 26));
        lg.setColorAt(1.0, QColor(255, 255, 255, 0));
        p.setBrush(lg);
        p.drawPath(glass.intersected(reflex));
        QPen edge(QColor(80, 80, 90, 120), 1.0);
        p.setPen(edge);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, r.display - 0.5, r.display - 0.5);
        p.setPen(Qt::NoPen);
    }
}

// The font straight from its file at one pixel size, without hinting.
QRawFont artwork_font(const QString& file, double pixel_size) {
    return QRawFont(file, pixel_size, QFont::PreferNoHinting);
}

// The outline of `text` with its baseline starting at `origin`; its advance
// goes to `width`.
QPainterPath text_path(const QRawFont& font, const QString& text, QPointF origin,
                       double letter_spacing = 0.0, double* width = nullptr) {
    const QList<quint32> glyphs = font.glyphIndexesForString(text);
    const QList<QPointF> advances = font.advancesForGlyphIndexes(glyphs);
    QPainterPath out;
    double x = 0.0;
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        out.addPath(font.pathForGlyph(glyphs[i]).translated(origin.x() + x, origin.y()));
        x += advances[i].x() + letter_spacing;
    }
    if (width)
        *width = glyphs.isEmpty() ? 0.0 : x - letter_spacing;
    return out;
}

double advance(const QRawFont& font, QChar ch) {
    double w = 0.0;
    text_path(font, QString(ch), QPointF(), 0.0, &w);
    return w;
}

// `text` set along a circle of radius `radius` around `c`, centred on the top
// (reading clockwise, letters standing outwards) or on the bottom (reading
// left to right, letters standing inwards). `radius` is the baseline's radius.
QPainterPath text_on_arc(const QString& text, const QRawFont& font, QPointF c, double radius,
                         bool bottom, double letter_spacing) {
    double total = 0.0;
    for (const QChar ch : text)
        total += advance(font, ch) + letter_spacing;
    total -= letter_spacing;
    // Spacing measured at the letters' middle height keeps the gaps even.
    const double cap = font.capHeight();
    const double mid_radius = bottom ? radius - cap / 2.0 : radius + cap / 2.0;

    QPainterPath out;
    double s = 0.0;
    for (const QChar ch : text) {
        const double adv = advance(font, ch);
        const double centre = s + adv / 2.0 - total / 2.0;
        const double angle_deg = centre / mid_radius * 180.0 / std::numbers::pi;
        const QPainterPath glyph = text_path(font, QString(ch), QPointF(-adv / 2.0, 0.0));
        QTransform t;
        t.translate(c.x(), c.y());
        if (bottom) {
            t.rotate(-angle_deg);
            t.translate(0.0, radius);
        } else {
            t.rotate(angle_deg);
            t.translate(0.0, -radius);
        }
        out.addPath(t.map(glyph));
        s += adv + letter_spacing;
    }
    return out;
}

// Letters engraved into the ring and filled with paint: a dark shadow below
// and to the right, then the fill.
void paint_lettering(QPainter& p, const QPainterPath& letters, const QBrush& fill, double shadow) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 170));
    p.drawPath(letters.translated(shadow * 0.6, shadow));
    p.setBrush(fill);
    p.drawPath(letters);
}

QLinearGradient silver_fill(QPointF top, QPointF bottom) {
    QLinearGradient g(top, bottom);
    g.setColorAt(0.0, QColor(250, 250, 252));
    g.setColorAt(0.5, QColor(196, 198, 204));
    g.setColorAt(1.0, QColor(238, 238, 242));
    return g;
}

QLinearGradient racing_fill(QPointF top, QPointF bottom) {
    QLinearGradient g(top, bottom);
    g.setColorAt(0.0, QColor(255, 150, 70));
    g.setColorAt(1.0, QColor(214, 40, 28));
    return g;
}

// Small bright studs at 3 and 9 o'clock separate the two inscriptions.
void paint_studs(QPainter& p, QPointF c, double radius, double size) {
    for (const double dx : {-radius, radius}) {
        const QPointF at(c.x() + dx, c.y());
        QRadialGradient g(QPointF(at.x() - size * 0.3, at.y() - size * 0.3), size * 1.2);
        g.setColorAt(0.0, QColor(255, 255, 255));
        g.setColorAt(0.6, QColor(150, 152, 158));
        g.setColorAt(1.0, QColor(60, 60, 66));
        p.setPen(QPen(QColor(0, 0, 0, 160), 0.8));
        p.setBrush(g);
        p.drawEllipse(at, size, size);
    }
    p.setPen(Qt::NoPen);
}

QImage paint_face(const QString& font_file) {
    QImage img(FACE_W, FACE_H, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    const QPointF c(FACE_CX, FACE_CY);
    const GaugeRadii r{167.0, 161.0, 136.0, 132.0, 129.0};
    const QImage carbon = carbon_texture(FACE_W, FACE_H, 5.0);

    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    paint_gauge(p, c, r, carbon);

    // Letters sit in the middle of the carbon band (136..161).
    const QRawFont font = artwork_font(font_file, 17.0);
    const double band_mid = (r.carbon + r.inner) / 2.0;
    const QPainterPath maker = text_on_arc(QStringLiteral("ZORVEX"), font, c,
                                           band_mid - font.capHeight() / 2.0, false, 5.0);
    paint_lettering(p, maker,
                    silver_fill(QPointF(0, c.y() - r.carbon), QPointF(0, c.y() - r.inner)), 1.2);
    const QPainterPath model =
        text_on_arc(QStringLiteral("K7Q4X"), font, c, band_mid + font.capHeight() / 2.0, true, 4.0);
    paint_lettering(p, model,
                    racing_fill(QPointF(0, c.y() + r.inner), QPointF(0, c.y() + r.carbon)), 1.2);
    paint_studs(p, c, band_mid, 3.0);
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

// The icon: the same gauge, its display lit with an orange-to-red arc and a
// large "Z", legible down to 16 px, painted on a 256-pixel grid.
void paint_icon_gauge(QPainter& p, const QString& font_file) {
    const QPointF c(ICON_SIZE / 2.0, ICON_SIZE / 2.0);
    const GaugeRadii r{126.0, 119.0, 100.0, 95.0, 91.0};
    const QImage carbon = carbon_texture(ICON_SIZE, ICON_SIZE, 6.0);
    paint_gauge(p, c, r, carbon);

    // The arc track and its lit part, as the gauge shows boost or RPM.
    const double ra = r.display - 14.0;
    const QRectF arc_box(c.x() - ra, c.y() - ra, 2 * ra, 2 * ra);
    QPen track(QColor(48, 48, 54), 15.0, Qt::SolidLine, Qt::FlatCap);
    p.setPen(track);
    p.setBrush(Qt::NoBrush);
    p.drawArc(arc_box, 225 * 16, -270 * 16);
    // A conical gradient runs anticlockwise from its angle while the arc runs
    // clockwise from 225 degrees, so d degrees along the arc sit at 1 - d/360.
    QConicalGradient lit(c, 225.0);
    lit.setColorAt(0.0, QColor(230, 40, 30));
    lit.setColorAt(1.0 - 200.0 / 360.0, QColor(230, 40, 30));
    lit.setColorAt(1.0 - 100.0 / 360.0, QColor(255, 120, 30));
    lit.setColorAt(1.0, QColor(255, 196, 60));
    p.setPen(QPen(QBrush(lit), 15.0, Qt::SolidLine, Qt::FlatCap));
    p.drawArc(arc_box, 225 * 16, -200 * 16);
    p.setPen(Qt::NoPen);

    // The maker's initial.
    const QRawFont font = artwork_font(font_file, 104.0);
    const double zw = advance(font, QChar('Z'));
    const double cap = font.capHeight();
    const QPainterPath z =
        text_path(font, QStringLiteral("Z"), QPointF(c.x() - zw / 2.0, c.y() + cap / 2.0));
    paint_lettering(p, z, silver_fill(QPointF(0, c.y() - cap / 2.0), QPointF(0, c.y() + cap / 2.0)),
                    3.0);
}

// A picture of `size` pixels painted on the 256-pixel grid by `paint`, so
// every size is painted afresh rather than shrunk from pixels.
template <class Paint> QImage paint_at_size(int size, Paint paint) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    if (size != ICON_SIZE) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.scale(size / double(ICON_SIZE), size / double(ICON_SIZE));
    }
    paint(p);
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

QImage paint_icon(const QString& font_file, int size = ICON_SIZE) {
    return paint_at_size(size, [&](QPainter& p) { paint_icon_gauge(p, font_file); });
}

// The icon of a setup file (.zvcf): a sheet with a folded corner and the
// program's gauge on it.
QImage paint_setup_file_icon(const QString& font_file, int size = ICON_SIZE) {
    return paint_at_size(size, [&](QPainter& p) {
        constexpr double left = 36.0, top = 8.0, right = 220.0, bottom = 248.0, fold = 56.0;
        QPainterPath sheet;
        sheet.moveTo(left, top);
        sheet.lineTo(right - fold, top);
        sheet.lineTo(right, top + fold);
        sheet.lineTo(right, bottom);
        sheet.lineTo(left, bottom);
        sheet.closeSubpath();
        QLinearGradient paper(QPointF(0, top), QPointF(0, bottom));
        paper.setColorAt(0.0, QColor(250, 250, 252));
        paper.setColorAt(1.0, QColor(218, 220, 226));
        p.setPen(QPen(QColor(70, 72, 80), 6.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.setBrush(paper);
        p.drawPath(sheet);

        QPainterPath corner;
        corner.moveTo(right - fold, top);
        corner.lineTo(right - fold, top + fold);
        corner.lineTo(right, top + fold);
        corner.closeSubpath();
        QLinearGradient shade(QPointF(right - fold, top + fold), QPointF(right, top));
        shade.setColorAt(0.0, QColor(176, 180, 190));
        shade.setColorAt(1.0, QColor(236, 238, 242));
        p.setPen(QPen(QColor(70, 72, 80), 6.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.setBrush(shade);
        p.drawPath(corner);

        // The gauge fills the lower part of the sheet.
        constexpr double gauge_side = 164.0;
        p.save();
        p.translate((left + right - gauge_side) / 2.0, bottom - 12.0 - gauge_side);
        p.scale(gauge_side / ICON_SIZE, gauge_side / ICON_SIZE);
        paint_icon_gauge(p, font_file);
        p.restore();
    });
}

QByteArray png_bytes(const QImage& img) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!img.save(&buffer, "PNG", 9))
        return {};
    return bytes;
}

void put16(QByteArray& out, std::uint16_t v) {
    out.append(static_cast<char>(v & 0xff));
    out.append(static_cast<char>(v >> 8));
}

void put32(QByteArray& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.append(static_cast<char>((v >> (8 * i)) & 0xff));
}

// An icon file with one 256×256 32-bit image stored as PNG, the form icon
// files use for that size (a width and height of 0 in the directory mean 256).
QByteArray ico_bytes(const QByteArray& png) {
    QByteArray out;
    put16(out, 0);    // reserved
    put16(out, 1);    // type: icon
    put16(out, 1);    // one image
    out.append('\0'); // width 256
    out.append('\0'); // height 256
    out.append('\0'); // no palette
    out.append('\0'); // reserved
    put16(out, 1);    // colour planes
    put16(out, 32);   // bits per pixel
    put32(out, static_cast<std::uint32_t>(png.size()));
    put32(out, 6 + 16); // the image follows the directory
    out.append(png);
    return out;
}

bool write_file(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "make_artwork: cannot write %s\n", qPrintable(path));
        return false;
    }
    if (f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "make_artwork: short write to %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    QString font_file = QString::fromUtf8(DEFAULT_FONT);
    QString out_dir;
    QString icon_dir;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--font") && i + 1 < args.size())
            font_file = args[++i];
        else if (args[i] == QLatin1String("--icons") && i + 1 < args.size())
            icon_dir = args[++i];
        else if (out_dir.isEmpty() && !args[i].startsWith(QLatin1Char('-')))
            out_dir = args[i];
        else {
            std::fputs(USAGE, stderr);
            return 2;
        }
    }
    if (out_dir.isEmpty()) {
        std::fputs(USAGE, stderr);
        return 2;
    }

    // The font comes from its file, never from a lookup, so another set of
    // installed fonts can't change the pictures.
    if (!QRawFont(font_file, 12.0).isValid()) {
        std::fprintf(stderr, "make_artwork: cannot load the font %s (Debian: fonts-dejavu-core)\n",
                     qPrintable(font_file));
        return 1;
    }

    const QByteArray face = png_bytes(paint_face(font_file));
    const QByteArray icon = png_bytes(paint_icon(font_file));
    if (face.isEmpty() || icon.isEmpty()) {
        std::fprintf(stderr, "make_artwork: PNG encoding failed\n");
        return 1;
    }
    const QDir dir(out_dir);
    if (!dir.exists() && !QDir().mkpath(out_dir)) {
        std::fprintf(stderr, "make_artwork: cannot create %s\n", qPrintable(out_dir));
        return 1;
    }
    if (!write_file(dir.filePath(QStringLiteral("K7Q4X.png")), face) ||
        !write_file(dir.filePath(QStringLiteral("icon.ico")), ico_bytes(icon)))
        return 1;
    std::printf("make_artwork: wrote %s and %s\n",
                qPrintable(dir.filePath(QStringLiteral("K7Q4X.png"))),
                qPrintable(dir.filePath(QStringLiteral("icon.ico"))));

    if (icon_dir.isEmpty())
        return 0;
    const auto write_icon = [&](int size, const char* context, const char* name,
                                const QByteArray& png) {
        const QString folder = QStringLiteral("%1/hicolor/%2x%2/%3")
                                   .arg(icon_dir)
                                   .arg(size)
                                   .arg(QLatin1String(context));
        return !png.isEmpty() && QDir().mkpath(folder) &&
               write_file(QStringLiteral("%1/%2.png").arg(folder, QLatin1String(name)), png);
    };
    for (const int size : THEME_ICON_SIZES) {
        const QByteArray png = size == ICON_SIZE ? icon : png_bytes(paint_icon(font_file, size));
        if (!write_icon(size, "apps", THEME_ICON_NAME, png) ||
            !write_icon(size, "mimetypes", SETUP_FILE_ICON_NAME,
                        png_bytes(paint_setup_file_icon(font_file, size))))
            return 1;
    }
    std::printf("make_artwork: wrote the hicolor icons under %s\n",
                qPrintable(QDir(icon_dir).filePath(QStringLiteral("hicolor"))));
    return 0;
}
