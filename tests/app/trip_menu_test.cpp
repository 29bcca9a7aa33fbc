// The trip views' right-click menu of the video window (the events with their times, a choice
// seeks there, the speed curve's switch) and the trip summary as the tooltip of the chart and of
// the opened recording's row.

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QRegularExpression>
#include <QTimer>
#include <cmath>

#include "controls/bitmap_slider.h"
#include "controls/skin_layout.h"
#include "display/video_wnd.h"
#include "view_fixture.h"
#include "views/c_vela_chart.h"

namespace zeb::testing {
namespace {

// Works the right-click menu and the trip tooltips in a running window, against recordings
// generated with known jolts and positions. Each test writes its files before Start, then opens
// them by their rows and pauses them, so that playback does not move what is compared. The menu is
// handled while it is up: OpenMenu copies its items into menu_item values, triggers the wanted one
// and closes it. The tests judge those copies afterwards, alongside the state of the slider, chart
// and list.
struct menu_item {
    QString text;
    bool enabled = false;
    bool checkable = false;
    bool checked = false;
};

class TripMenu : public view_fixture {
  protected:
    // Right-clicks the main video window; reads the menu's items and triggers the first whose
    // text matches `choose` (none when it is empty).
    std::vector<menu_item> OpenMenu(const QRegularExpression& choose = QRegularExpression()) {
        std::vector<menu_item> items;
        // The menu holds sendEvent below until it closes, so the reading, choosing and closing are
        // done by a timer that runs meanwhile.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            // Stopped before the choice is triggered, so that no later tick lists the items a
            // second time.
            poll.stop();
            QAction* chosen = nullptr;
            for (QAction* a : menu->actions()) {
                if (a->isSeparator())
                    continue;
                items.push_back({a->text(), a->isEnabled(), a->isCheckable(), a->isChecked()});
                // An empty pattern matches any text, so without the isEmpty test a call with no
                // choice would trigger the first item.
                if (!chosen && !choose.pattern().isEmpty() && choose.match(a->text()).hasMatch())
                    chosen = a;
            }
            // Triggered only after the loop, so the items show the state from before the choice.
            if (chosen)
                chosen->trigger();
            // Calling trigger() does not close the menu by itself; without this line sendEvent
            // would not return.
            menu->close();
        });
        poll.start(10);
        QWidget* video = m_view->controls().mainVideo;
        const QPoint at = video->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, video->mapToGlobal(at));
        QApplication::sendEvent(video, &event);
        poll.stop();
        Pump();
        return items;
    }
    void Open(const QString& path) {
        DoubleClick(RowOf(path));
        ASSERT_TRUE(PumpUntil([&] { return m_view->controls().position->IsSliderEnabled(); }));
        Click(skin::IDC_PAUSE);
    }
    // The result points into items, so the vector must outlive it; it is nullptr when no text
    // starts so.
    static const menu_item* Find(const std::vector<menu_item>& items, const QString& start) {
        for (const menu_item& i : items) {
            if (i.text.startsWith(start))
                return &i;
        }
        return nullptr;
    }
};

TEST_F(TripMenu, ListsTheEventsWithTheirTimesSeeksToTheChosenOneAndSwitchesTheSpeedCurve) {
    // 40 s at 10 frames a second; jolts at 8 s on X, 21 s on Y and 33 s on Z.
    gen::recording_plan plan = gen::simple_plan(40, 10, 10);
    const int impactsMs[] = {8000, 21000, 33000};
    // The index doubles as the axis: 0, 1 and 2 are expected in the menu as X, Y and Z.
    for (int i = 0; i < 3; ++i)
        plan.impacts.push_back(gen::impact_plan{impactsMs[i], i, 40});
    const QString path = Write('C', StartAt(14, 8, 30, 5), plan);
    Start();
    Open(path);
    CBitmapSlider* position = m_view->controls().position;
    // Starts away from the event, so that ending near 210 shows the seek.
    position->SetPos(0);

    // The 21 s event, on Y.
    const std::vector<menu_item> items = OpenMenu(QRegularExpression(QStringLiteral("^00:00:21")));
    // Takes the seconds and the axis; the strength in mG only has to have the right form.
    const QRegularExpression form(QStringLiteral("^00:00:(\\d\\d)  ([XYZ]) \\+\\d+ mG$"));
    std::vector<std::pair<int, QString>> events;
    for (const menu_item& item : items) {
        const QRegularExpressionMatch m = form.match(item.text);
        if (m.hasMatch()) {
            events.emplace_back(m.captured(1).toInt(), m.captured(2));
            EXPECT_TRUE(item.enabled);
        }
    }
    const std::vector<std::pair<int, QString>> want = {
        {8, QStringLiteral("X")}, {21, QStringLiteral("Y")}, {33, QStringLiteral("Z")}};
    EXPECT_EQ(events, want);
    // 21 s at 10 frames a second is frame 210; three frames either way are allowed.
    EXPECT_NEAR(position->GetPos(), 210, 3);

    const menu_item* speed = Find(items, QStringLiteral("Speed curve"));
    ASSERT_NE(speed, nullptr);
    EXPECT_TRUE(speed->enabled);
    EXPECT_TRUE(speed->checkable);
    EXPECT_TRUE(speed->checked);
    OpenMenu(QRegularExpression(QStringLiteral("^Speed curve")));
    EXPECT_FALSE(m_view->trip().speedShown());
    EXPECT_FALSE(m_view->controls().chart->SpeedShown());
    // The menu is read before the choice is triggered: this one call records the curve as off and
    // then switches it on.
    const std::vector<menu_item> after = OpenMenu(QRegularExpression(QStringLiteral("^Speed")));
    ASSERT_NE(Find(after, QStringLiteral("Speed curve")), nullptr);
    EXPECT_FALSE(Find(after, QStringLiteral("Speed curve"))->checked);
    EXPECT_TRUE(m_view->trip().speedShown());  // and on again
    EXPECT_TRUE(m_view->controls().chart->SpeedShown());
}

TEST_F(TripMenu, ARecordingWithoutGpsOrEventsOffersNeither) {
    gen::recording_plan plan = gen::simple_plan(5, 10, 10);
    for (auto& g : plan.groups)
        g.gps = gen::gps_kind::none;
    const QString path = Write('P', StartAt(14, 9, 0, 0), plan);
    Start();
    Open(path);
    const std::vector<menu_item> items = OpenMenu();
    const menu_item* speed = Find(items, QStringLiteral("Speed curve"));
    ASSERT_NE(speed, nullptr);
    EXPECT_FALSE(speed->enabled);
    const menu_item* none = Find(items, QStringLiteral("No G-sensor events"));
    ASSERT_NE(none, nullptr);
    EXPECT_FALSE(none->enabled);
}

// Great-circle distance on the mean earth radius, in km.
double Haversine(double lat1, double lon1, double lat2, double lon2) {
    constexpr double kRad = 3.14159265358979323846 / 180;
    // This is the squared sine of half the angle between the two points, which asin below turns
    // back into an arc.
    const double a = std::pow(std::sin((lat2 - lat1) * kRad / 2), 2) +
                     std::cos(lat1 * kRad) * std::cos(lat2 * kRad) *
                         std::pow(std::sin((lon2 - lon1) * kRad / 2), 2);
    return 2 * 6371.0088 * std::asin(std::sqrt(a));
}

TEST_F(TripMenu, TheSummaryIsTheTooltipOfTheChartAndOfTheOpenedRow) {
    gen::recording_plan drive = gen::simple_plan(30, 10, 10);
    drive.impacts.push_back(gen::impact_plan{12000, 0, 40});
    drive.start = StartAt(14, 8, 0, 0);
    gen::recording_manifest manifest;
    // Written through the generator and not by Write, since the manifest with each group's
    // position is needed for the expected distance.
    const QString gpsPath =
        Folder() + QString::fromStdString(gen::recorder_file_name('C', drive.start));
    ASSERT_TRUE(gen::write_recording(gpsPath.toStdString(), drive, &manifest));
    gen::recording_plan still = gen::simple_plan(5, 10, 10);
    for (auto& g : still.groups)
        g.gps = gen::gps_kind::none;
    const QString plainPath = Write('P', StartAt(14, 9, 0, 0), still);
    Start();

    // Nothing opened yet: no tooltips.
    EXPECT_TRUE(List()->topLevelItem(RowOf(gpsPath))->toolTip(0).isEmpty());
    Open(gpsPath);
    double km = 0;
    // Adds the legs between neighbouring groups, so the first group by itself adds nothing.
    for (size_t i = 1; i < manifest.groups.size(); ++i) {
        const auto& a = manifest.groups[i - 1];
        const auto& b = manifest.groups[i];
        km += Haversine(a.latitude, a.longitude, b.latitude, b.longitude);
    }
    ASSERT_GT(km, 0.1);
    const QString tip = m_view->controls().chart->toolTip();
    // MultilineOption lets ^ and $ match at the ends of one line inside the tip.
    const QRegularExpressionMatch distance =
        QRegularExpression(QStringLiteral("^Distance : (\\d+\\.\\d\\d) km$"),
                           QRegularExpression::MultilineOption)
            .match(tip);
    ASSERT_TRUE(distance.hasMatch()) << tip.toStdString();
    // Two decimals round by up to 0.005 km, so 0.006 allows the rounding and little more.
    EXPECT_NEAR(distance.captured(1).toDouble(), km, 0.006) << tip.toStdString();
    EXPECT_TRUE(tip.contains(QStringLiteral("Top speed : "))) << tip.toStdString();
    EXPECT_TRUE(tip.endsWith(QStringLiteral("G-sensor events : 1"))) << tip.toStdString();
    QTreeWidgetItem* row = List()->topLevelItem(RowOf(gpsPath));
    for (int c = 0; c < List()->columnCount(); ++c)
        EXPECT_EQ(row->toolTip(c), tip) << c;
    EXPECT_TRUE(List()->topLevelItem(RowOf(plainPath))->toolTip(0).isEmpty());

    // The recording without GPS says so; the first row keeps its summary.
    Open(plainPath);
    const QString plainTip = List()->topLevelItem(RowOf(plainPath))->toolTip(1);
    EXPECT_TRUE(plainTip.startsWith(QStringLiteral("No GPS fix in this recording.")))
        << plainTip.toStdString();
    EXPECT_EQ(m_view->controls().chart->toolTip(), plainTip);
    // The chart follows the recording opened last, while a row keeps its own tip.
    EXPECT_EQ(List()->topLevelItem(RowOf(gpsPath))->toolTip(0), tip);
}

}  // namespace
}  // namespace zeb::testing
