#include "platform/jpg_resource.h"

#include <QString>

namespace zeb {

QImage LoadJpgResource(int number) {
    QImage image(QStringLiteral(":/jpg/%1.jpg").arg(number), "JPG");
    if (image.isNull())
        return image;
    return image.convertToFormat(QImage::Format_RGB32);
}

}  // namespace zeb
