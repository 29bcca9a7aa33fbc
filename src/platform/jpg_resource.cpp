/*
 * Loads numbered JPG images in normal or twice the size, depending on the device pixel ratio of
 * the surface. LoadSkinImageFrom tries the large image first on dense surfaces and falls back to
 * the normal one. skin_image remembers number and scale, so that Follow() can reload when the
 * ratio changes.
 */
#include "platform/jpg_resource.h"

#include <QImageReader>
#include <QPaintEngine>
#include <QString>

namespace zeb {
namespace {

const QString kResourceFolder = QStringLiteral(":/jpg");

QString ImagePath(const QString& folder, int number, int scale) {
    return scale == 1 ? QStringLiteral("%1/%2.jpg").arg(folder).arg(number)
                      : QStringLiteral("%1/%2@%3x.jpg").arg(folder).arg(number).arg(scale);
}

QImage Decode(const QString& path) {
    QImage image(path, "JPG");
    if (image.isNull())
        return image;
    return image.convertToFormat(QImage::Format_RGB32);
}

// The twice-size art, or a null image when it is missing or would not lay out like the 1x
// image (the controls size themselves from their images).
QImage LoadTwiceSize(const QString& folder, int number) {
    QImage image = Decode(ImagePath(folder, number, 2));
    if (image.isNull())
        return image;
    // Asks the reader for the size alone, without decoding the 1x picture.
    const QSize single = QImageReader(ImagePath(folder, number, 1), "JPG").size();
    if (!single.isValid() || image.size() != single * 2)
        return QImage();
    // An image of 80 by 40 pixels is now laid out as 40 by 20, like its 1x image.
    image.setDevicePixelRatio(2);
    return image;
}

}  // namespace

qreal DrawnDeviceRatio(const QPainter& painter) {
    const QPaintEngine* engine = painter.paintEngine();
    const QPaintDevice* device =
        engine && engine->paintDevice() ? engine->paintDevice() : painter.device();
    return device ? device->devicePixelRatioF() : 1.0;
}

int SkinScaleFor(qreal deviceRatio) {
    return deviceRatio >= kDenseDeviceRatio ? 2 : 1;
}

QImage LoadJpgResource(int number) {
    return Decode(ImagePath(kResourceFolder, number, 1));
}

QImage LoadSkinImage(int number, qreal deviceRatio) {
    return LoadSkinImageFrom(kResourceFolder, number, deviceRatio);
}

QImage LoadSkinImageFrom(const QString& folder, int number, qreal deviceRatio) {
    if (SkinScaleFor(deviceRatio) == 2) {
        QImage image = LoadTwiceSize(folder, number);
        if (!image.isNull())
            return image;
    }
    return Decode(ImagePath(folder, number, 1));
}

bool skin_image::Load(int number, qreal deviceRatio) {
    m_number = number;
    // The scale asked for, even if the 1x image had to stand in; otherwise Follow() would reload
    // on each call.
    m_scale = SkinScaleFor(deviceRatio);
    m_image = LoadSkinImage(number, deviceRatio);
    return !m_image.isNull();
}

void skin_image::Set(const QImage& image) {
    // An image given directly has no number to reload by, so Follow() leaves it alone.
    m_number.reset();
    m_image = image;
}

void skin_image::Clear() {
    Set(QImage());
}

void skin_image::Follow(qreal deviceRatio) {
    if (m_number && SkinScaleFor(deviceRatio) != m_scale)
        Load(*m_number, deviceRatio);
}

}  // namespace zeb
