// The trip views in the window: N and P seek to the G-sensor events of a recording with known
// impacts, in order, and stop at the ends; the settings keep the speed curve's choice without
// touching the rest of the language file.

#include <unistd.h>
#include <QFile>
#include <QKeyEvent>
#include <QTest>

#include <cstdlib>

#include "app/key_commands.h"
#include "app/trip_settings.h"
#include "controls/bitmap_slider.h"
#include "controls/skin_layout.h"
#include "view_fixture.h"

namespace zeb::testing {
namespace {

class TripKeys : public view_fixture {};

TEST_F(TripKeys, NextAndPreviousSeekToTheImpactsInOrderAndStopAtTheEnds) {
    // 40 s at 10 frames a second; jolts at 8 s, 21 s and 33 s: frames 80, 210 and 330.
    gen::recording_plan plan = gen::simple_plan(40, 10, 10);
    const int impactsMs[] = {8000, 21000, 33000};
    for (int i = 0; i < 3; ++i)
        plan.impacts.push_back(gen::impact_plan{impactsMs[i], i, 40});
    const QString path = Write('C', StartAt(14, 8, 30, 5), plan);
    Start();
    DoubleClick(RowOf(path));
    ASSERT_TRUE(PumpUntil([&] { return m_view->controls().position->IsSliderEnabled(); }));
    Click(skin::IDC_PAUSE);
    CBitmapSlider* position = m_view->controls().position;
    const auto& events = m_view->trip().glance().events;
    ASSERT_EQ(events.size(), 3u);
    // The slider carries a mark at each.
    EXPECT_EQ(position->Marks().size(), 3u);
    auto press = [&](Qt::Key key) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(m_view, &e);
        return position->GetPos();
    };
    position->SetPos(0);
    for (int at : impactsMs) {
        const int pos = press(Qt::Key_N);
        EXPECT_NEAR(pos, at / 100, 3) << at;
        Click(skin::IDC_PAUSE);
        position->SetPos(pos);
    }
    // Past the last one N stays.
    const int last = position->GetPos();
    EXPECT_EQ(press(Qt::Key_N), last);
    for (int i = 1; i >= 0; --i) {
        const int pos = press(Qt::Key_P);
        EXPECT_NEAR(pos, impactsMs[i] / 100, 3) << i;
        Click(skin::IDC_PAUSE);
        position->SetPos(pos);
    }
    const int first = position->GetPos();
    EXPECT_EQ(press(Qt::Key_P), first);
}

TEST(TripSettings, SpeedCurveChoiceIsKeptInTheLanguageFileOrTheFallback) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString lang = dir.path() + u"/zeb_lang.ini"_qs;
    const QByteArray original = "[English]\nKEY=Value\n\n[Settings]\nMapPageUrl=map.html\n";
    {
        QFile f(lang);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(original);
    }
    const settings_files files{lang, dir.path() + u"/cfg/settings.ini"_qs};
    EXPECT_TRUE(SpeedCurveShown(files));
    ASSERT_TRUE(SetSpeedCurveShown(files, false));
    EXPECT_FALSE(SpeedCurveShown(files));
    QFile f(lang);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(),
              "[English]\nKEY=Value\n\n[Settings]\nMapPageUrl=map.html\nSpeedCurve=0\n");
    f.close();
    EXPECT_FALSE(QFile::exists(files.fallback));
    // A read-only language file is left as it is; the choice goes to the fallback.
    ASSERT_TRUE(QFile::setPermissions(lang, QFile::ReadOwner));
    if (::getuid() != 0) {
        ASSERT_TRUE(SetSpeedCurveShown(files, true));
        EXPECT_TRUE(SpeedCurveShown(files));
        EXPECT_TRUE(QFile::exists(files.fallback));
    }
}

TEST(TripSettings, IniValueIsSetInItsSection) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", "[Settings]\nK=1\n"},
        {"[A]\nx=1\n", "[A]\nx=1\n\n[Settings]\nK=1\n"},
        {"[Settings]\nK=0\n[B]\nK=5\n", "[Settings]\nK=1\n[B]\nK=5\n"},
        {"[settings]\nM=u\n\n[B]\n", "[settings]\nM=u\nK=1\n\n[B]\n"},
        {"[Settings]\r\n;K=0\r\n", "[Settings]\r\n;K=0\r\nK=1\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithIniValue(c.in, "Settings", "K", "1"), QByteArray(c.out)) << c.in;
}

TEST(TripSettings, EventThresholdIsReadWithItsDefault) {
    QTemporaryDir dir;
    const QString lang = dir.path() + u"/l.ini"_qs;
    const settings_files files{lang, QString()};
    EXPECT_EQ(EventThresholdMilliG(files), kDefaultEventThresholdMilliG);
    QFile f(lang);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Settings]\nEventThresholdMilliG=250\n");
    f.close();
    EXPECT_EQ(EventThresholdMilliG(files), 250);
}

}  // namespace
}  // namespace zeb::testing
