// The main window with its video windows: pictures in the preview and main windows, the read-outs
// that follow the pictures, the GPS indicator, labels and map, the play list forwards and
// backwards across files, and the wheel zoom.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include <QFile>
#include <QGuiApplication>
#include <QWheelEvent>

#include "app/view_ids.h"
#include "controls/bitmap_slider.h"
#include "controls/label.h"
#include "controls/skin_layout.h"
#include "display/video_wnd.h"
#include "gps_route.h"
#include "view_fixture.h"
#include "views/c_vela_chart.h"
#include "views/map_view.h"

namespace zeb {
namespace {

using testing::Pump;
using testing::PumpUntil;
using testing::StartAt;
using testing::view_fixture;

gen::recording_plan PlanWithGps(int groups, gen::gps_kind gps) {
    gen::recording_plan plan = gen::simple_plan(groups, 10, 10);
    for (gen::group_plan& g : plan.groups)
        g.gps = gps;
    return plan;
}

// Degrees as the video window reports them: in whole steps of 1/10000.
double Reported(double degrees) {
    return static_cast<int>(degrees * 10000.0) / 10000.0;
}

// Rewrites every group's GPS sentence in the recording at `path` with one coordinate field all
// zeros (field 3 the latitude, 5 the longitude), same length, checksum made again.
void ZeroCoordinateField(const QString& path, const gen::recording_manifest& manifest, int field) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    for (const gen::group_info& g : manifest.groups) {
        const std::string& text = g.gps_text;
        const size_t star = text.find('*');
        ASSERT_NE(star, std::string::npos) << text;
        std::string body = text.substr(1, star - 1);
        size_t begin = 0;
        for (int i = 0; i < field; ++i)
            begin = body.find(',', begin) + 1;
        const size_t end = body.find(',', begin);
        for (size_t i = begin; i < end; ++i) {
            if (body[i] != '.')
                body[i] = '0';
        }
        const std::string zeroed = "$" + body + gen::nmea_checksum(body);
        ASSERT_EQ(zeroed.size(), star + 3);
        const qsizetype at = bytes.indexOf(QByteArray::fromStdString(text.substr(0, star + 3)));
        ASSERT_GE(at, 0) << text;
        bytes.replace(at, qsizetype(zeroed.size()), QByteArray::fromStdString(zeroed));
    }
    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class VideoView : public view_fixture {
  protected:
    // Writes a recording with GPS and keeps what the generator wrote into it.
    QString WriteWithManifest(const gen::recording_plan& plan, gen::recording_manifest* manifest) {
        const calendar_time start = StartAt(14, 8, 30, 5);
        gen::recording_plan p = plan;
        p.start = start;
        const QString path = Folder() + QString::fromStdString(gen::recorder_file_name('C', start));
        std::string error;
        EXPECT_TRUE(gen::write_recording(path.toStdString(), p, manifest, &error)) << error;
        return path;
    }
    // The position of group `g` as the view receives it.
    static std::pair<double, double> GroupPosition(const gen::recording_manifest& m, size_t g) {
        return {Reported(m.groups.at(g).latitude), Reported(m.groups.at(g).longitude)};
    }
    QString Label(int id) const { return m_view->controls().label(id)->GetText(); }
    QRgb LabelColour(int id) const { return m_view->controls().label(id)->GetTextColor().rgb(); }
    // Runs the event loop with both timers' work done on every pass, as their ticks would.
    bool PlayUntil(const std::function<bool()>& pred,
                   std::chrono::milliseconds limit = std::chrono::seconds(40)) {
        return PumpUntil(
            [&] {
                m_view->readouts().OnReadoutTimer();
                m_view->readouts().OnPositionTimer();
                return pred();
            },
            limit);
    }

    // A play list of A (`groupsOfA` groups) and B (two), played until B is on, then BACK PLAY.
    std::pair<QString, QString> PlayListInBackwardPlay(int groupsOfA) {
        const QString a = Write('C', StartAt(14, 8, 30, 5), groupsOfA, 10, 10);
        const QString b = Write('C', StartAt(14, 8, 31, 5), 2, 10, 10);
        Start();
        Tick(RowOf(a), true);
        Tick(RowOf(b), true);
        Click(skin::IDC_ADD);
        EXPECT_TRUE(PlayUntil([&] { return m_view->playback().currentFile() == b; }));
        Click(skin::IDC_BACK_PLAY);
        return {a, b};
    }
};

TEST_F(VideoView, SelectingARowShowsItsFirstPictureInThePreviewWindow) {
    Write('C', StartAt(14, 8, 30, 5));
    Start();
    CVideoWnd* preview = m_view->controls().previewVideo;
    EXPECT_EQ(preview->geometry(), QRect(679, 252, 320, 240));
    EXPECT_EQ(m_view->controls().mainVideo->geometry(), QRect(25, 60, 640, 480));
    Select(0);
    ASSERT_TRUE(PumpUntil([&] { return preview->HasPicture(); }));
    EXPECT_EQ(preview->Source(), 1) << "delivered by the preview callback";
    EXPECT_EQ(preview->Picture().frame_offset,
              m_view->player().get_index_list(kIndexListFrames).front());
    EXPECT_FALSE(m_view->controls().mainVideo->HasPicture());
    EXPECT_FALSE(m_view->controls().map->isVisible());
}

TEST_F(VideoView, DoubleClickPlaysInTheMainWindowWithChartAndReadouts) {
    Write('C', StartAt(14, 8, 30, 5), PlanWithGps(3, gen::gps_kind::none));
    Start();
    DoubleClick(0);
    CVideoWnd* main = m_view->controls().mainVideo;
    ASSERT_TRUE(PumpUntil([&] { return main->HasPicture(); }));
    EXPECT_EQ(main->Source(), 0);
    // The first tick after the first picture: the slider at its start, no time elapsed yet.
    EXPECT_TRUE(PlayUntil([&] { return !Label(view_id::kElapsed).isEmpty(); }));
    EXPECT_TRUE(Label(view_id::kElapsed).startsWith(u"00:00:0"))
        << Label(view_id::kElapsed).toStdString();
    EXPECT_FALSE(Label(view_id::kGX).isEmpty());
    EXPECT_FALSE(Label(view_id::kGZ).isEmpty());
    ASSERT_EQ(m_view->readouts().series().size(), 30u);
    // The chart holds the traces: the Z trace colour is in it.
    const QImage chart = m_view->controls().chart->ChartImage();
    ASSERT_FALSE(chart.isNull());
    bool zTrace = false;
    for (int x = 0; x < chart.width() && !zTrace; ++x) {
        for (int y = 0; y < chart.height() && !zTrace; ++y)
            zTrace = (chart.pixel(x, y) & 0xFFFFFF) == (kChartTraceZ & 0xFFFFFF);
    }
    EXPECT_TRUE(zTrace);
    CBitmapSlider* position = m_view->controls().slider(skin::IDC_POSITION_SLIDER);
    EXPECT_TRUE(PlayUntil([&] { return position->GetPos() >= 15; }));
    EXPECT_GT(m_view->controls().chart->m_cursorPos, 0) << "the chart cursor follows";
}

TEST_F(VideoView, FileWithGpsShowsTheIndicatorPositionAndMap) {
    gen::recording_manifest manifest;
    WriteWithManifest(PlanWithGps(3, gen::gps_kind::valid), &manifest);
    Start();
    DoubleClick(0);
    EXPECT_TRUE(m_view->readouts().hasGps());
    EXPECT_EQ(Label(view_id::kGpsIndicator), u"\u25CFGPS >>");
    EXPECT_EQ(LabelColour(view_id::kGpsIndicator), qRgb(255, 0, 0));
    EXPECT_EQ(m_view->controls().previewVideo->size(), QSize(0, 0))
        << "the map's place is kept free";
    EXPECT_EQ(m_view->readouts().track().size(), 3u) << "the whole route goes to the map";
    // Played into the second group: the labels and the map follow the route the file holds.
    const std::pair<double, double> second = GroupPosition(manifest, 1);
    ASSERT_NE(second, GroupPosition(manifest, 0));
    ASSERT_TRUE(PlayUntil([&] { return m_view->readouts().shownPosition() == second; }));
    EXPECT_TRUE(m_view->controls().map->isVisible());
    EXPECT_EQ(Label(view_id::kLatitude),
              u"Latitude : "_qs + QString::asprintf("%1.4f", second.first));
    EXPECT_EQ(Label(view_id::kLongitude),
              u"Longitude : "_qs + QString::asprintf("%1.4f", second.second));
}

// The map comes up with the double-click, at the file's first position, also when the file is
// played again (its first position is then the one the map was last given).
TEST_F(VideoView, DoubleClickShowsTheMapAtTheFirstPositionAtOnce) {
    gen::recording_manifest manifest;
    WriteWithManifest(PlanWithGps(3, gen::gps_kind::valid), &manifest);
    Start();
    const std::pair<double, double> first = GroupPosition(manifest, 0);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        DoubleClick(0);
        EXPECT_TRUE(m_view->controls().map->isVisible());
        EXPECT_TRUE(m_view->readouts().mapShown());
        EXPECT_EQ(m_view->controls().previewVideo->size(), QSize(0, 0));
        EXPECT_EQ(m_view->readouts().shownPosition(), first);
        EXPECT_EQ(Label(view_id::kLatitude),
                  u"Latitude : "_qs + QString::asprintf("%1.4f", first.first));
        EXPECT_EQ(Label(view_id::kLongitude),
                  u"Longitude : "_qs + QString::asprintf("%1.4f", first.second));
    }
}

// The map covers the view's map place and keeps to it when the frame moves. On Wayland, where a
// client cannot place a window of its own, it is a child of the frame, above the view; elsewhere
// it is a window of its own. tests/app/map_wayland.sh runs this under a private compositor.
TEST_F(VideoView, TheMapSitsOverTheViewsMapPlaceAndFollowsTheFrame) {
    gen::recording_manifest manifest;
    WriteWithManifest(PlanWithGps(3, gen::gps_kind::valid), &manifest);
    Start();
    DoubleClick(0);
    MapView* map = m_view->controls().map;
    ASSERT_TRUE(map->isVisible());
    const QPoint corner(skin::kPreviewArea.left, skin::kPreviewArea.top);
    const auto placed = [&] { return QRect(map->mapToGlobal(QPoint(0, 0)), map->size()); };
    const auto place = [&] { return QRect(m_view->mapToGlobal(corner), QSize(320, 494)); };
    if (QGuiApplication::platformName().startsWith(u"wayland"_qs)) {
        EXPECT_EQ(map->parentWidget(), m_frame.get());
        // Above the view: a click in the map's place reaches the map.
        QWidget* atCentre = m_frame->childAt(m_frame->mapFromGlobal(place().center()));
        ASSERT_NE(atCentre, nullptr);
        EXPECT_TRUE(atCentre == map || map->isAncestorOf(atCentre));
    } else {
        EXPECT_TRUE(map->isWindow());
    }
    EXPECT_EQ(placed(), place());
    const QPoint start = m_frame->pos();
    m_frame->move(start + QPoint(40, 30));
    ASSERT_TRUE(PumpUntil([&] { return m_frame->pos() != start; }));
    Pump();
    EXPECT_EQ(placed(), place());
}

// A coordinate of exactly 0 is no position: it never reaches the map or the labels.
TEST_F(VideoView, AZeroCoordinateIsNeverSent) {
    for (int field : {3, 5}) {
        SCOPED_TRACE(field == 3 ? "latitude 0" : "longitude 0");
        gen::recording_manifest manifest;
        const QString path = WriteWithManifest(PlanWithGps(3, gen::gps_kind::valid), &manifest);
        ZeroCoordinateField(path, manifest, field);
        Start();
        DoubleClick(0);
        EXPECT_TRUE(m_view->readouts().hasGps());
        ASSERT_EQ(m_view->readouts().track().size(), 3u);
        EXPECT_EQ(
            field == 3 ? m_view->readouts().track()[0].first : m_view->readouts().track()[0].second,
            0.0);
        // Played to its last group, the position ticks running all the way.
        const int64_t last = m_view->playback().frameOffsets().back();
        bool sent = false;
        ASSERT_TRUE(PlayUntil([&] {
            sent = sent || m_view->readouts().shownPosition() != std::make_pair(0.0, 0.0);
            return m_view->controls().mainVideo->HasPicture() &&
                   m_view->controls().mainVideo->Picture().frame_offset == last;
        }));
        m_view->readouts().OnPositionTimer();
        EXPECT_FALSE(sent);
        EXPECT_EQ(m_view->readouts().shownPosition(), std::make_pair(0.0, 0.0));
        EXPECT_FALSE(m_view->controls().map->isVisible());
        EXPECT_FALSE(m_view->readouts().mapShown());
        EXPECT_EQ(Label(view_id::kLatitude), u"");
        EXPECT_EQ(Label(view_id::kLongitude), u"");
        m_frame.reset();
        QFile::remove(path);
    }
}

TEST_F(VideoView, FileWithoutGpsKeepsThePreviewAndHidesTheMap) {
    Write('C', StartAt(14, 8, 30, 5), PlanWithGps(3, gen::gps_kind::none));
    Start();
    DoubleClick(0);
    EXPECT_FALSE(m_view->readouts().hasGps());
    EXPECT_EQ(Label(view_id::kGpsIndicator), u"");
    EXPECT_EQ(m_view->controls().previewVideo->geometry(), QRect(679, 252, 320, 240));
    EXPECT_TRUE(m_view->readouts().track().empty());
    ASSERT_TRUE(PlayUntil(
        [&] { return m_view->controls().slider(skin::IDC_POSITION_SLIDER)->GetPos() >= 12; }));
    EXPECT_FALSE(m_view->controls().map->isVisible());
    EXPECT_EQ(Label(view_id::kLatitude), u"");
    EXPECT_EQ(Label(view_id::kLongitude), u"");
}

// A recorder that loses its fix writes -9, -9: never a position for the map, the labels show
// their captions alone and the indicator turns white; the map keeps the last fix it was given.
TEST_F(VideoView, NoFixGroupsShowCaptionsAloneAndAWhiteIndicator) {
    gen::recording_plan plan = PlanWithGps(4, gen::gps_kind::void_status);
    plan.groups[0].gps = gen::gps_kind::valid;
    Write('C', StartAt(14, 8, 30, 5), plan);
    Start();
    DoubleClick(0);
    EXPECT_TRUE(m_view->readouts().hasGps());
    ASSERT_TRUE(PlayUntil(
        [&] { return m_view->readouts().latitude() > 0 && m_view->readouts().mapShown(); }));
    const std::pair<double, double> fix = m_view->readouts().shownPosition();
    EXPECT_EQ(LabelColour(view_id::kGpsIndicator), qRgb(255, 0, 0));
    ASSERT_TRUE(PlayUntil([&] { return m_view->readouts().latitude() == -9.0; }));
    m_view->readouts().OnPositionTimer();
    EXPECT_EQ(Label(view_id::kLatitude), u"Latitude : ");
    EXPECT_EQ(Label(view_id::kLongitude), u"Longitude : ");
    EXPECT_EQ(LabelColour(view_id::kGpsIndicator), qRgb(255, 255, 255));
    EXPECT_EQ(m_view->readouts().shownPosition(), fix) << "the no-fix value never reaches the map";
    EXPECT_TRUE(m_view->controls().map->isVisible());
    EXPECT_EQ(m_view->readouts().track().size(), 4u)
        << "every group's sentence; the map leaves -9 out";
}

TEST_F(VideoView, AddPlaysTheTickedFilesInOrderAndStopsAfterTheLast) {
    const QString a = Write('C', StartAt(14, 8, 30, 5), 2, 10, 10);
    const QString b = Write('C', StartAt(14, 8, 31, 5), 2, 10, 10);
    const QString c = Write('C', StartAt(14, 8, 32, 5), 2, 10, 10);
    Write('C', StartAt(14, 8, 33, 5), 2, 10, 10);  // not ticked
    Start();
    for (const QString& path : {a, b, c})
        Tick(RowOf(path), true);
    Click(skin::IDC_ADD);
    QStringList played{m_view->playback().currentFile()};
    const bool ended = PlayUntil([&] {
        if (m_view->playback().currentFile() != played.back())
            played << m_view->playback().currentFile();
        return m_view->playback().currentFile() == c &&
               m_view->player().get_current_index_offset() ==
                   m_view->player().get_last_index_offset() &&
               m_view->controls().mainVideo->Picture().frame_offset ==
                   m_view->playback().frameOffsets().back();
    });
    EXPECT_TRUE(ended);
    EXPECT_EQ(played, QStringList({a, b, c}));
    // Nothing follows the last file.
    Pump();
    EXPECT_EQ(m_view->playback().currentFile(), c);
}

TEST_F(VideoView, BackwardPlayCrossesThePlayListFromEachFilesLastGroup) {
    const auto [a, b] = PlayListInBackwardPlay(3);
    // B is at its first group: its picture is held like any backward picture before the turn.
    EXPECT_EQ(m_view->player().get_mode(), 4);
    EXPECT_EQ(m_view->playback().currentFile(), b);
    // The groups of A on show in the main window once A is the current file, in order (the
    // reader runs ahead of the picture, so the picture is what is followed). How long each of
    // the turn's pictures is held is the playback controller's, checked there.
    std::vector<int64_t> shownInA;
    const bool reachedStart = PlayUntil([&] {
        if (m_view->playback().currentFile() != a || !m_view->controls().mainVideo->HasPicture())
            return false;
        const int64_t group = m_view->controls().mainVideo->Picture().index_offset;
        if (shownInA.empty() || shownInA.back() != group)
            shownInA.push_back(group);
        return m_view->player().get_mode() == kModeBackward &&
               group == m_view->player().get_first_index_offset();
    });
    EXPECT_TRUE(reachedStart);
    const std::vector<int64_t> groups = m_view->player().get_index_list(kIndexListGroups);
    ASSERT_EQ(groups.size(), 3u);
    // A's first group (from the opening) may come first; then its last, then backwards.
    if (!shownInA.empty() && shownInA.front() == groups[0])
        shownInA.erase(shownInA.begin());
    ASSERT_EQ(shownInA, (std::vector<int64_t>{groups[2], groups[1], groups[0]}));
    EXPECT_EQ(m_view->playback().currentFile(), a) << "nothing comes before the first file";
}

TEST_F(VideoView, AKeyDuringTheBackwardTurnEndsIt) {
    const auto [a, b] = PlayListInBackwardPlay(2);
    // Space while A's last picture is held before backward play goes on there pauses, as it
    // would have paused backward play; nothing starts afterwards.
    const bool held = PlayUntil([&] {
        return m_view->playback().currentFile() == a &&
               m_view->controls().mainVideo->HasPicture() &&
               m_view->controls().mainVideo->Picture().index_offset ==
                   m_view->player().get_last_index_offset() &&
               m_view->player().get_mode() == kModeLastGroup;
    });
    ASSERT_TRUE(held);
    const int64_t last = m_view->player().get_last_index_offset();
    QTest::keyClick(m_view, Qt::Key_Space);
    EXPECT_EQ(m_view->player().get_mode(), 1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
    PumpUntil([&] { return std::chrono::steady_clock::now() > until; });
    EXPECT_EQ(m_view->playback().currentFile(), a);
    EXPECT_EQ(m_view->controls().mainVideo->Picture().index_offset, last);
    EXPECT_EQ(m_view->player().get_mode(), 1);
}

TEST_F(VideoView, WheelOverTheMainWindowZoomsAroundTheCursor) {
    Start();
    CVideoWnd* main = m_view->controls().mainVideo;
    auto wheel = [&](QPoint inView, int delta) {
        const QPoint global = m_view->mapToGlobal(inView);
        QWheelEvent event(QPointF(inView), QPointF(global), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(m_view, &event);
    };
    wheel(QPoint(125, 160), 120);
    EXPECT_EQ(main->Zoom(), 50);
    EXPECT_EQ(main->ZoomCentre(), QPoint(100, 100));
    wheel(QPoint(125, 160), 120);
    EXPECT_EQ(main->Zoom(), 100);
    wheel(QPoint(800, 400), -120);  // outside the main window: nothing changes
    EXPECT_EQ(main->Zoom(), 100);
    main->SetZoom(30, main->ZoomCentre());
    wheel(QPoint(300, 300), -120);
    EXPECT_EQ(main->Zoom(), 0) << "never below 0";
}

}  // namespace
}  // namespace zeb
