// The main view on a dense screen: the twice-size background fills the same logical area and
// every device pixel comes from it.

#include <gtest/gtest.h>

#include <QImage>

#include "app/main_view.h"
#include "platform/jpg_resource.h"

namespace zeb {
namespace {

TEST(DenseMainView, TwiceSizeBackgroundIsDrawnPixelForPixel) {
    const QImage twice = LoadSkinImage(C_vela_eye_player_exe_view::kBackgroundResource, 2.0);
    ASSERT_EQ(twice.size(), QSize(2048, 1536));
    C_vela_eye_player_exe_view view(nullptr, [&](int) { return twice; });
    view.resize(1024, 768);
    QImage target(2048, 1536, QImage::Format_RGB32);
    target.setDevicePixelRatio(2);
    target.fill(Qt::magenta);
    view.render(&target);
    EXPECT_EQ(target.convertToFormat(QImage::Format_RGB32), twice);
}

// A view smaller than the image shows its top-left part, at either ratio.
TEST(DenseMainView, SmallerViewShowsTheTopLeftOfTheImage) {
    for (qreal ratio : {1.0, 2.0}) {
        const QImage art = LoadSkinImage(C_vela_eye_player_exe_view::kBackgroundResource, ratio);
        C_vela_eye_player_exe_view view(nullptr, [&](int) { return art; });
        view.resize(300, 200);
        QImage target(QSize(300, 200) * ratio, QImage::Format_RGB32);
        target.setDevicePixelRatio(ratio);
        target.fill(Qt::magenta);
        view.render(&target);
        const QRect part(QPoint(), target.size());
        EXPECT_EQ(target, art.copy(part).convertToFormat(QImage::Format_RGB32)) << ratio;
    }
}

}  // namespace
}  // namespace zeb
