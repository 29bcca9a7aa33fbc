#include "app/application.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/main_frame.h"
#include "app/main_view.h"
#include "controls/bitmap_slider.h"
#include "controls/skin_layout.h"
#include "controls/ui_track_look_button.h"
#include "platform/jpg_resource.h"
#include "platform/locale.h"

namespace zeb {
namespace {

TEST(AppStartup, ShowsTheFrameWithTheViewAndSetsTheLanguage) {
    QTemporaryDir folder;
    C_vela_eye_player_exe_app app(
        app_environment{u"Korean"_qs, folder.path(), QRect(0, 0, 1280, 1024), {}, {}});
    EXPECT_EQ(app.GetMainWnd(), nullptr);
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(app_language::Current(), &app);
    EXPECT_EQ(app.language(), u"Korean");
    EXPECT_EQ(app.langFile(), QDir(folder.path()).filePath(u"zeb_lang.ini"_qs));
    CMainFrame* frame = app.GetMainWnd();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->geometry(), QRect(128, 128, 1024, 768));
    ASSERT_NE(frame->GetActiveView(), nullptr);
    EXPECT_TRUE(frame->GetActiveView()->isVisible());
}

// Started from the system's environment, the program reads the language file beside its own
// executable, wherever it was started from, and names a language.
TEST(AppStartup, startedFromTheSystemReadsTheLanguageFileBesideTheProgram) {
    const QString exe_folder = QFileInfo(QFile::symLinkTarget(u"/proc/self/exe"_qs)).absolutePath();
    ASSERT_FALSE(exe_folder.isEmpty());
    QTemporaryDir elsewhere;
    const QString started_in = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    const app_environment env = app_environment::FromSystem();
    QDir::setCurrent(started_in);
    C_vela_eye_player_exe_app app(env);
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(QFileInfo(QFileInfo(app.langFile()).absolutePath()).canonicalFilePath(),
              QFileInfo(exe_folder).canonicalFilePath());
    EXPECT_EQ(QFileInfo(app.langFile()).fileName(), u"zeb_lang.ini"_qs);
    EXPECT_FALSE(app.language().isEmpty());
}

// The started program's window with the skinned buttons and sliders placed over the background
// where the layout puts them: the transport buttons disabled as at start-up, CAPTURE hovered,
// BACKUP latched (pressed). With ZEB_SCREENSHOT set to a file name the window is also saved
// there as PNG, to be looked at.
TEST(AppStartup, ShowsTheSkinnedFrameWithButtonsAndSliders) {
    C_vela_eye_player_exe_app app(app_environment::FromSystem());
    ASSERT_TRUE(app.InitInstance());
    QWidget* view = app.GetMainWnd()->GetActiveView();
    std::vector<std::unique_ptr<QWidget>> controls;
    for (const skin::button_skin& b : skin::kButtons) {
        auto button = std::make_unique<CUITrackLookButton>(b.id, view);
        EXPECT_TRUE(button->SetImages(b.normal, b.hover, b.disabled, b.pressed));
        button->SetRegion(QRegion(0, 0, b.rect.width, b.rect.height));
        button->setGeometry(b.rect.left, b.rect.top, b.rect.width, b.rect.height);
        button->setEnabled(b.initially_enabled);
        button->SetOwnerHover(b.id == skin::IDC_CAPTURE);
        button->SetLatched(b.id == skin::IDC_BACKUP);
        button->show();
        controls.push_back(std::move(button));
    }
    const int ranges[3][3] = {{0, 620, 230}, {0, 40, 20}, {-3750, 0, -1875}};
    for (std::size_t i = 0; i < skin::kSliders.size(); ++i) {
        const skin::slider_skin& s = skin::kSliders[i];
        auto slider = std::make_unique<CBitmapSlider>(s.id, view);
        slider->move(s.rect.left, s.rect.top);
        EXPECT_TRUE(slider->SetBitmapChannel(s.channel, s.channel_active));
        EXPECT_TRUE(slider->SetBitmapThumb(s.thumb, s.thumb_active));
        slider->SetMargin(0, 0, 0, 0);
        slider->SetRange(ranges[i][0], ranges[i][1]);
        slider->SetPos(ranges[i][2]);
        slider->show();
        controls.push_back(std::move(slider));
    }
    const QImage shot = app.GetMainWnd()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), QSize(1024, 768));
    const QImage background = LoadJpgResource(551);
    ASSERT_FALSE(background.isNull());
    // The background shows wherever no control sits (the chart's frame and the map area).
    for (const QPoint p : {QPoint(10, 300), QPoint(700, 600), QPoint(300, 600)})
        EXPECT_EQ(shot.pixel(p), background.pixel(p)) << p.x() << "," << p.y();
    // Each button shows the image of its state, at its place.
    for (const skin::button_skin& b : skin::kButtons) {
        const int image = !b.initially_enabled        ? b.disabled
                          : b.id == skin::IDC_BACKUP  ? b.pressed
                          : b.id == skin::IDC_CAPTURE ? b.hover
                                                      : b.normal;
        const QImage art = LoadJpgResource(image);
        ASSERT_FALSE(art.isNull()) << image;
        const QPoint centre(b.rect.width / 2, b.rect.height / 2);
        EXPECT_EQ(shot.pixel(QPoint(b.rect.left, b.rect.top) + centre), art.pixel(centre))
            << "button " << b.id;
    }
    if (const char* target = std::getenv("ZEB_SCREENSHOT"); target && *target) {
        EXPECT_TRUE(shot.save(QString::fromLocal8Bit(target), "PNG"));
    }
}

}  // namespace
}  // namespace zeb
