/*
 * Paints the numbered images into a map, writes such a map out as JPEG files and reads one back.
 * PaintSkinSet makes the background first, since the button and slider painters take it as input.
 * Writing and reading share SkinFileName, so both agree on the names. The numbers come from the
 * tables in the skin layout, so a new entry there is painted, written and read without a change
 * here.
 */
#include "skin_set.h"

#include <QDir>

#include "background_art.h"
#include "button_art.h"
#include "controls/skin_layout.h"
#include "idle_art.h"
#include "jpeg_file_writer.h"
#include "slider_art.h"

namespace zeb::skingen {
namespace {

// Full quality: the flat label grounds decode to their exact grey and the small glyphs stay
// sharp; the whole set is still only a few hundred kilobytes.
constexpr int kJpegQuality = 100;

// Must name the same images that PaintSkinSet fills in: one missing here would be written but not
// read back.
std::vector<int> AllNumbers() {
    std::vector<int> numbers{skin::kBackgroundImage, skin::kIdleImage};
    for (const auto& b : skin::kButtons) {
        numbers.insert(numbers.end(), {b.normal, b.hover, b.disabled, b.pressed});
    }
    for (const auto& s : skin::kSliders) {
        numbers.insert(numbers.end(), {s.channel, s.channel_active, s.thumb, s.thumb_active});
    }
    return numbers;
}

}  // namespace

image_map PaintSkinSet(int scale) {
    image_map images;
    const QImage background = PaintBackground(scale);
    images[skin::kBackgroundImage] = background;
    images[skin::kIdleImage] = PaintIdlePicture(scale);
    for (const auto& b : skin::kButtons) {
        images[b.normal] = PaintButton(background, b, button_state::normal);
        images[b.hover] = PaintButton(background, b, button_state::hover);
        images[b.disabled] = PaintButton(background, b, button_state::disabled);
        images[b.pressed] = PaintButton(background, b, button_state::pressed);
    }
    for (const auto& s : skin::kSliders) {
        images[s.channel] = PaintChannel(background, s, false);
        images[s.channel_active] = PaintChannel(background, s, true);
        images[s.thumb] = PaintThumb(background, s, false);
        images[s.thumb_active] = PaintThumb(background, s, true);
    }
    return images;
}

QString SkinFileName(int number, int scale) {
    return scale == 1 ? QStringLiteral("%1.jpg").arg(number)
                      : QStringLiteral("%1@%2x.jpg").arg(number).arg(scale);
}

bool WriteSkinSet(const image_map& images, int scale, const QString& dir, QString* error) {
    if (!QDir().mkpath(dir)) {
        *error = QStringLiteral("cannot create %1").arg(dir);
        return false;
    }
    // The map is walked in ascending number order. A failure stops the loop with the message from
    // WriteJpegFile, and files written before it stay in the directory.
    for (const auto& [number, image] : images) {
        const QString path = QDir(dir).filePath(SkinFileName(number, scale));
        if (!WriteJpegFile(image, path, kJpegQuality, error))
            return false;
    }
    return true;
}

image_map ReadSkinSet(const QString& dir) {
    image_map images;
    for (int number : AllNumbers()) {
        // Loads the scale 1 files only. A file that is missing or cannot be decoded gives a null
        // image and is left out, so the result may be partial or empty.
        QImage image(QDir(dir).filePath(SkinFileName(number, 1)));
        if (!image.isNull())
            images[number] = image.convertToFormat(QImage::Format_RGB32);
    }
    return images;
}

}  // namespace zeb::skingen
