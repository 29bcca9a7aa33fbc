// skingen: paints the skin images of the main window.
//   skingen OUTDIR                 writes every image as OUTDIR/<number>.jpg and at twice the
//                                  size as OUTDIR/<number>@2x.jpg
//   skingen --preview DIR OUT.png  composes the images of DIR into a window preview (and
//                                  OUT-buttons.png, every button state magnified)
//   skingen --icons DIR            writes the program's icon as DIR/hicolor/.../zeb-manager.*

#include <QGuiApplication>
#include <QString>
#include <cstdio>

#include "app_icon.h"
#include "preview_sheet.h"
#include "skin_set.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: skingen OUTDIR | skingen --preview DIR OUT.png | skingen --icons DIR\n");
    return 2;
}

int WritePreview(const QString& dir, const QString& out) {
    const zeb::skingen::image_map images = zeb::skingen::ReadSkinSet(dir);
    if (images.empty()) {
        std::fprintf(stderr, "skingen: no images in %s\n", qPrintable(dir));
        return 1;
    }
    QString sheetName = out;
    sheetName.replace(QStringLiteral(".png"), QStringLiteral("-buttons.png"));
    if (!zeb::skingen::ComposeWindowPreview(images).save(out) ||
        !zeb::skingen::ComposeButtonSheet(images).save(sheetName)) {
        std::fprintf(stderr, "skingen: cannot write %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);  // fonts for the painted texts
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QStringLiteral("--preview")) {
        return WritePreview(args[2], args[3]);
    }
    QString error;
    if (args.size() == 3 && args[1] == QStringLiteral("--icons")) {
        if (!zeb::skingen::WriteAppIcons(args[2], QStringLiteral("zeb-manager"), &error)) {
            std::fprintf(stderr, "skingen: %s\n", qPrintable(error));
            return 1;
        }
        return 0;
    }
    if (args.size() != 2)
        return Usage();
    for (int scale : zeb::skingen::kSkinScales) {
        if (!zeb::skingen::WriteSkinSet(zeb::skingen::PaintSkinSet(scale), scale, args[1],
                                        &error)) {
            std::fprintf(stderr, "skingen: %s\n", qPrintable(error));
            return 1;
        }
    }
    return 0;
}
