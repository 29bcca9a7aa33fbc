// The folder map in the window: the routes sent to the page for a folder of generator
// recordings (one per recording with a fix, the generator's positions, distinct colours), a
// click reported by the page plays that recording and a forged one plays nothing, the reading
// runs off the user-interface thread and fills the scan cache, Cancel ends it, and a folder
// without any route says so.

#include "app/folder_map.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <set>

#include "engine/playback_mode.h"
#include "heartbeat.h"
#include "recfile/file_io.h"
#include "view_fixture.h"
#include "views/map_script.h"
#include "views/map_view.h"

namespace zeb::testing {
namespace {

std::atomic<int> g_delayMs{0};        // each read waits this long first
std::atomic<bool> g_hold{false};      // each read waits while this is set
std::atomic<int> g_uiThreadReads{0};  // reads made on the user-interface thread
std::atomic<int> g_reads{0};

void SlowRead() {
    ++g_reads;
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
        ++g_uiThreadReads;
    // Held at most a few seconds: a hang guard, should the waiting thread be the window's.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (g_hold && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(g_delayMs.load()));
}

// The list of a showRoutes call as the page reads it.
QJsonArray RoutesOf(const QString& call) {
    const QString head = QStringLiteral("if (typeof showRoutes === 'function') showRoutes(");
    EXPECT_TRUE(call.startsWith(head)) << call.left(80).toStdString();
    return QJsonDocument::fromJson(call.mid(head.size(), call.size() - head.size() - 2).toUtf8())
        .array();
}

class FolderMap : public view_fixture {
  protected:
    void SetUp() override {
        view_fixture::SetUp();
        m_scanCache = std::filesystem::path(m_cacheDir.path().toStdString());
    }
    void TearDown() override {
        g_hold = false;
        g_delayMs = 0;
        view_fixture::TearDown();
        SetFileReadHook(nullptr);
    }

    // A one-group-a-second drive along the generator's route for `seed` (0: no GPS at all).
    QString WriteDrive(int minute, uint32_t seed, gen::recording_manifest* manifest = nullptr) {
        gen::recording_plan plan = gen::simple_plan(6, 5, 5);
        plan.seed = seed == 0 ? 1 : seed;
        if (seed == 0) {
            for (auto& g : plan.groups)
                g.gps = gen::gps_kind::none;
        }
        plan.start = StartAt(14, 9, minute, 0);
        const QString path =
            Folder() + QString::fromStdString(gen::recorder_file_name('C', plan.start));
        std::string error;
        EXPECT_TRUE(gen::write_recording(path.toStdString(), plan, manifest, &error)) << error;
        return path;
    }

    folder_map& Map() { return m_view->folderMap(); }
    MapView* Pane() { return m_view->controls().map; }
    bool RunDone(int runs) {
        return PumpUntil([&] { return m_finished && m_finished->size() >= runs && !Map().Busy(); });
    }
    void PressCtrlM() {
        QKeyEvent e(QEvent::KeyPress, Qt::Key_M, Qt::ControlModifier);
        QApplication::sendEvent(m_view, &e);
    }
    void Watch() { m_finished = std::make_unique<QSignalSpy>(&Map(), &folder_map::finished); }

    QTemporaryDir m_cacheDir;
    std::unique_ptr<QSignalSpy> m_finished;
};

TEST_F(FolderMap, EachRecordingWithAFixSendsItsRouteAndAClickFromThePagePlaysIt) {
    std::vector<gen::recording_manifest> manifests(3);
    const QString drives[] = {WriteDrive(0, 1, &manifests[0]), WriteDrive(2, 2, &manifests[1]),
                              WriteDrive(4, 5, &manifests[2])};
    WriteDrive(1, 0);  // no GPS: left out
    {
        // GPS text, but never a fix: left out as well.
        gen::recording_plan plan = gen::simple_plan(3, 5, 5);
        for (auto& g : plan.groups)
            g.gps = gen::gps_kind::void_status;
        Write('C', StartAt(14, 9, 3, 0), plan);
    }
    Start();
    ASSERT_EQ(Rows(), 5);
    Watch();

    // The command from the list's right-click menu.
    QString menuText;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        poll.stop();
        for (QAction* a : menu->actions()) {
            if (a->text().contains(QStringLiteral("route"))) {
                menuText = a->text();
                a->trigger();
            }
        }
        menu->close();
    });
    poll.start(10);
    const QPoint at = List()->visualItemRect(List()->topLevelItem(0)).center();
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, List()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(List()->viewport(), &menuEvent);
    poll.stop();
    EXPECT_TRUE(menuText.contains(QStringLiteral("Ctrl+M"))) << menuText.toStdString();
    ASSERT_TRUE(RunDone(1));

    const folder_routes& routes = Map().last();
    EXPECT_FALSE(routes.cancelled);
    EXPECT_EQ(routes.listed, 5);
    ASSERT_EQ(routes.paths, std::vector<QString>(std::begin(drives), std::end(drives)));
    EXPECT_EQ(Pane()->routeCount(), 3);
    const QJsonArray list = RoutesOf(routes.call);
    ASSERT_EQ(list.size(), 3);
    std::set<QString> colours;
    for (int i = 0; i < 3; ++i) {
        const QJsonObject r = list[i].toObject();
        EXPECT_EQ(r[QStringLiteral("id")].toInt(-1), i);
        colours.insert(r[QStringLiteral("color")].toString());
        const QJsonArray points = r[QStringLiteral("points")].toArray();
        const auto& groups = manifests[size_t(i)].groups;
        ASSERT_EQ(points.size(), qsizetype(groups.size())) << i;
        for (size_t g = 0; g < groups.size(); ++g) {
            EXPECT_DOUBLE_EQ(points[qsizetype(g)].toArray()[0].toDouble(), groups[g].latitude);
            EXPECT_DOUBLE_EQ(points[qsizetype(g)].toArray()[1].toDouble(), groups[g].longitude);
        }
    }
    EXPECT_EQ(colours.size(), 3u);
    // The routes differ: each starts elsewhere.
    EXPECT_NE(list[0].toObject()[QStringLiteral("points")].toArray()[0],
              list[1].toObject()[QStringLiteral("points")].toArray()[0]);
    EXPECT_NE(list[1].toObject()[QStringLiteral("points")].toArray()[0],
              list[2].toObject()[QStringLiteral("points")].toArray()[0]);

    // Forged reports (out of range, malformed) play nothing; a click on route 1 plays drive 1.
    QSignalSpy played(&m_view->records(), &record_list_panel::rowDoubleClicked);
    for (const char* forged : {"zeb:route-click:3", "zeb:route-click:-1", "zeb:route-click:01",
                               "zeb:route-click:1;x", "zeb:route-click:4294967297"})
        Pane()->OnPageMessage(QString::fromLatin1(forged));
    Pump();
    Pump();
    EXPECT_TRUE(played.isEmpty());
    EXPECT_FALSE(m_view->player().is_open());
    Pane()->OnPageMessage(QStringLiteral("zeb:route-click:1"));
    ASSERT_TRUE(PumpUntil([&] { return m_view->player().get_mode() == kModeForward; }));
    ASSERT_EQ(played.size(), 1);
    EXPECT_EQ(played.first().first().toString(), drives[1]);
    EXPECT_EQ(m_view->playback().currentFile(), drives[1]);
    ASSERT_NE(List()->currentItem(), nullptr);
    EXPECT_EQ(List()->indexOfTopLevelItem(List()->currentItem()), RowOf(drives[1]));
}

TEST_F(FolderMap, UncachedRecordingsAreScannedOffTheWindowThreadThenServedByTheCache) {
    for (int i = 0; i < 3; ++i)
        WriteDrive(i, uint32_t(i + 1));
    Start();
    Watch();
    SetFileReadHook(&SlowRead);
    g_uiThreadReads = 0;
    // Long enough that a few reads on the user-interface thread would stop the beat.
    g_delayMs = 40;
    {
        heartbeat beat(std::chrono::milliseconds(100));
        PressCtrlM();
        EXPECT_NE(Map().progressDialog(), nullptr);
        ASSERT_TRUE(RunDone(1));
        ASSERT_TRUE(PumpUntil([&] { return beat.beats() > 3; }));
        EXPECT_EQ(beat.missed(), 0) << "the window stood still while the routes were read";
    }
    EXPECT_EQ(g_uiThreadReads.load(), 0) << "the user-interface thread read a recording";
    EXPECT_EQ(Map().last().scanned, 3);
    EXPECT_EQ(Map().last().paths.size(), 3u);
    const QString firstCall = Map().last().call;
    EXPECT_EQ(QDir(m_cacheDir.path()).entryList({QStringLiteral("*.zscan")}, QDir::Files).size(),
              3);

    // Next time every route comes from the cache: the same call, no file scanned.
    g_delayMs = 0;
    PressCtrlM();
    ASSERT_TRUE(RunDone(2));
    EXPECT_EQ(Map().last().scanned, 0);
    EXPECT_EQ(Map().last().call, firstCall);
    EXPECT_EQ(g_uiThreadReads.load(), 0);
}

TEST_F(FolderMap, CancelEndsTheReadingAndKeepsWhatTheMapShowed) {
    for (int i = 0; i < 2; ++i)
        WriteDrive(i, uint32_t(i + 1));
    Start();
    Watch();
    PressCtrlM();
    ASSERT_TRUE(RunDone(1));
    ASSERT_EQ(Pane()->routeCount(), 2);
    const std::vector<QString> drawn = Map().drawnPaths();

    // The cache emptied and every read held: the worker waits in its first read.
    for (const QString& entry : QDir(m_cacheDir.path()).entryList(QDir::Files))
        QFile::remove(m_cacheDir.path() + u'/' + entry);
    SetFileReadHook(&SlowRead);
    g_reads = 0;
    g_hold = true;
    PressCtrlM();
    ASSERT_TRUE(Map().Busy());
    ASSERT_NE(Map().progressDialog(), nullptr);
    ASSERT_TRUE(PumpUntil([] { return g_reads.load() > 0; }));
    // Cancel as the user presses it.
    const QList<QPushButton*> buttons = Map().progressDialog()->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 1);
    buttons.front()->click();
    g_hold = false;
    ASSERT_TRUE(RunDone(2));
    EXPECT_TRUE(Map().last().cancelled);
    EXPECT_EQ(Map().progressDialog(), nullptr);
    EXPECT_EQ(Pane()->routeCount(), 2);
    EXPECT_EQ(Map().drawnPaths(), drawn);
    EXPECT_TRUE(QDir(m_cacheDir.path()).entryList({QStringLiteral("*.zscan")}, QDir::Files).size() <
                2);
    // The next run reads again.
    PressCtrlM();
    ASSERT_TRUE(RunDone(3));
    EXPECT_FALSE(Map().last().cancelled);
    EXPECT_EQ(Map().last().paths.size(), 2u);
}

TEST_F(FolderMap, AFolderWithoutAnyRouteSaysSo) {
    WriteDrive(0, 0);
    WriteDrive(1, 0);
    Start();
    Watch();
    PressCtrlM();
    ASSERT_TRUE(RunDone(1));
    EXPECT_TRUE(Map().last().paths.empty());
    EXPECT_EQ(Pane()->routeCount(), 0);
    ASSERT_FALSE(m_dialogs.requests().empty());
    EXPECT_EQ(m_dialogs.requests().back().text,
              QStringLiteral("No recording of this folder has a GPS route."));
}

}  // namespace
}  // namespace zeb::testing
