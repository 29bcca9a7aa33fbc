/*
 * Draws one icon in two forms, with QPainter and as SVG text, and stores both in an icon theme
 * tree. The forms share the geometry and colours below and stack their shapes in the same order,
 * from the tile up to the recording dot. WriteAppIcons drives both: it repaints the raster from
 * the shapes for each size instead of resizing one image, and ends with the SVG.
 */
#include "app_icon.h"

#include <QDir>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include "skin_palette.h"

namespace zeb::skingen {
namespace {

// Geometry on a 256-unit canvas, shared by the raster and the SVG form.
constexpr double kCanvas = 256;
constexpr double kTile = 16, kTileSize = 224, kTileRadius = 44;
constexpr double kLensX = 128, kLensY = 136;
constexpr double kLensR = 72, kLensRim = 6, kIrisR = 48, kPupilR = 20;
constexpr double kGlintX = 108, kGlintY = 116, kGlintR = 9;
// The dot fits inside the tile's rounded corner: its centre is about 11 units from the corner's
// centre at (196, 60), so its edge reaches about 26 of the 44 available.
constexpr double kRecX = 204, kRecY = 52, kRecR = 15;
constexpr int kSizes[] = {16, 24, 32, 48, 64, 128, 256, 512};

const QColor kTileTop = Grey(64);
const QColor kTileBottom = Grey(24);
const QColor kLensBody(16, 18, 22);
const QColor kLensRing(86, 92, 104);
const QColor kIrisDeep(8, 40, 80);
const QColor kPupil(6, 10, 18);

// HexRgb yields #rrggbb and drops alpha, so a translucent shape needs its own fill-opacity in the
// SVG.
QString Hex(const QColor& c) {
    return c.name(QColor::HexRgb);
}

}  // namespace

QImage PaintAppIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it is cleared before anything is blended onto it.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    // kCanvas is a double, which keeps the quotient fractional: 48 pixels give 0.1875, where
    // integer division would give 0.
    p.scale(size / kCanvas, size / kCanvas);

    QLinearGradient tile(0, kTile, 0, kTile + kTileSize);
    tile.setColorAt(0, kTileTop);
    tile.setColorAt(1, kTileBottom);
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(kTile, kTile, kTileSize, kTileSize), kTileRadius, kTileRadius);

    const QPointF lens(kLensX, kLensY);
    p.setPen(QPen(kLensRing, kLensRim));
    p.setBrush(kLensBody);
    p.drawEllipse(lens, kLensR, kLensR);
    QRadialGradient iris(lens, kIrisR);
    iris.setColorAt(0, kAccentLight);
    iris.setColorAt(0.55, kAccent);
    iris.setColorAt(1, kIrisDeep);
    p.setPen(Qt::NoPen);
    p.setBrush(iris);
    p.drawEllipse(lens, kIrisR, kIrisR);
    p.setBrush(kPupil);
    p.drawEllipse(lens, kPupilR, kPupilR);
    // Alpha 200 of 255 is about 0.78, the fill-opacity written in AppIconSvg. The two must change
    // together, as must the 0.55 gradient stop.
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawEllipse(QPointF(kGlintX, kGlintY), kGlintR, kGlintR);
    p.setBrush(kDanger);
    p.drawEllipse(QPointF(kRecX, kRecY), kRecR, kRecR);
    return image;
}

QString AppIconSvg() {
    // Each arg() call fills the lowest-numbered markers left, at every place they occur, so the
    // calls must follow the marker order. Numbering restarts in each of the three literals. Here
    // %1 becomes 16 and %2 becomes 16 + 224 = 240.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
               "viewBox=\"0 0 256 256\">\n"
               "  <defs>\n"
               "    <linearGradient id=\"tile\" x1=\"0\" y1=\"%1\" x2=\"0\" y2=\"%2\" "
               "gradientUnits=\"userSpaceOnUse\">\n"
               "      <stop offset=\"0\" stop-color=\"%3\"/><stop offset=\"1\" "
               "stop-color=\"%4\"/>\n"
               "    </linearGradient>\n"
               "    <radialGradient id=\"iris\" cx=\"%5\" cy=\"%6\" r=\"%7\" "
               "gradientUnits=\"userSpaceOnUse\">\n"
               "      <stop offset=\"0\" stop-color=\"%8\"/><stop offset=\"0.55\" "
               "stop-color=\"%9\"/><stop offset=\"1\" stop-color=\"%10\"/>\n"
               "    </radialGradient>\n"
               "  </defs>\n")
               .arg(kTile)
               .arg(kTile + kTileSize)
               .arg(Hex(kTileTop), Hex(kTileBottom))
               .arg(kLensX)
               .arg(kLensY)
               .arg(kIrisR)
               .arg(Hex(kAccentLight), Hex(kAccent), Hex(kIrisDeep)) +
           QStringLiteral(
               "  <rect x=\"%1\" y=\"%1\" width=\"%2\" height=\"%2\" rx=\"%3\" "
               "fill=\"url(#tile)\"/>\n"
               "  <circle cx=\"%4\" cy=\"%5\" r=\"%6\" fill=\"%7\" stroke=\"%8\" "
               "stroke-width=\"%9\"/>\n")
               .arg(kTile)
               .arg(kTileSize)
               .arg(kTileRadius)
               .arg(kLensX)
               .arg(kLensY)
               .arg(kLensR)
               .arg(Hex(kLensBody), Hex(kLensRing))
               .arg(kLensRim) +
           QStringLiteral(
               "  <circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"url(#iris)\"/>\n"
               "  <circle cx=\"%1\" cy=\"%2\" r=\"%4\" fill=\"%5\"/>\n"
               "  <circle cx=\"%6\" cy=\"%7\" r=\"%8\" fill=\"#ffffff\" fill-opacity=\"0.78\"/>\n"
               "  <circle cx=\"%9\" cy=\"%10\" r=\"%11\" fill=\"%12\"/>\n"
               "</svg>\n")
               .arg(kLensX)
               .arg(kLensY)
               .arg(kIrisR)
               .arg(kPupilR)
               .arg(Hex(kPupil))
               .arg(kGlintX)
               .arg(kGlintY)
               .arg(kGlintR)
               .arg(kRecX)
               .arg(kRecY)
               .arg(kRecR)
               .arg(Hex(kDanger));
}

bool WriteAppIcons(const QString& dir, const QString& name, QString* error) {
    const QDir root(dir);
    // The first failure ends the run and leaves the files already written in place. The error
    // pointer must not be null, and its target changes only on failure.
    for (int size : kSizes) {
        const QString folder = QStringLiteral("hicolor/%1x%1/apps").arg(size);
        const QString path = root.filePath(folder + QLatin1Char('/') + name + ".png");
        if (!root.mkpath(folder) || !PaintAppIcon(size).save(path, "PNG")) {
            *error = QStringLiteral("cannot write %1").arg(path);
            return false;
        }
    }
    const QString folder = QStringLiteral("hicolor/scalable/apps");
    QFile svg(root.filePath(folder + QLatin1Char('/') + name + ".svg"));
    // The order matters: the folder has to exist before open(), and flush() pushes buffered bytes
    // out so that a failed write is noticed here.
    if (!root.mkpath(folder) || !svg.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        svg.write(AppIconSvg().toUtf8()) < 0 || !svg.flush()) {
        *error = QStringLiteral("cannot write %1").arg(svg.fileName());
        return false;
    }
    svg.close();
    // close() returns nothing, so a failure in it has to be read from error().
    if (svg.error() != QFileDevice::NoError) {
        *error = QStringLiteral("cannot write %1").arg(svg.fileName());
        return false;
    }
    return true;
}

}  // namespace zeb::skingen
