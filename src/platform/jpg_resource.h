#pragma once
// The program's numbered JPG images (skin, background, idle picture), compiled in with the Qt
// resource system as ":/jpg/<number>.jpg", and most of them also at twice the size as
// ":/jpg/<number>@2x.jpg" for dense screens.

#include <QImage>
#include <QPainter>
#include <QSize>
#include <QString>
#include <optional>

namespace zeb {

// From this device pixel ratio on, the twice-size art is drawn.
inline constexpr qreal kDenseDeviceRatio = 1.5;

// The art scale (1 or 2) for a device of the given pixel ratio.
int SkinScaleFor(qreal deviceRatio);

// The pixel ratio of the device a painter really draws on: a widget rendered into an image,
// or into a window's back buffer, draws on that image, not on the widget.
qreal DrawnDeviceRatio(const QPainter& painter);

// The image at its own size, device pixel ratio 1; a null image when the resource is missing
// or cannot be decoded.
QImage LoadJpgResource(int number);

// The image to draw on a device of the given pixel ratio. On a dense device it is the
// twice-size art with device pixel ratio 2: the same device-independent size as the 1x image,
// drawn at the same place, but sharp. Falls back to the 1x image when the twice-size art is
// missing or is not exactly twice the 1x size.
QImage LoadSkinImage(int number, qreal deviceRatio);
// The same from a folder holding "<number>.jpg" and "<number>@2x.jpg".
QImage LoadSkinImageFrom(const QString& folder, int number, qreal deviceRatio);

// One image of a control: either a numbered resource, reloaded at the art scale of the device
// it is drawn on, or an image given directly, kept as it is. Sizes are device-independent.
// Not thread-safe; each control owns its own.
class skin_image {
  public:
    // Loads the numbered resource for a device of `deviceRatio`; false when it is missing.
    bool Load(int number, qreal deviceRatio);
    void Set(const QImage& image);
    void Clear();
    // Reloads a numbered resource when `deviceRatio` calls for the other art scale.
    void Follow(qreal deviceRatio);

    const QImage& image() const { return m_image; }
    bool isNull() const { return m_image.isNull(); }
    QSize size() const { return m_image.deviceIndependentSize().toSize(); }

  private:
    std::optional<int> m_number;
    int m_scale = 1;
    QImage m_image;
};

}  // namespace zeb
