// The map pane on a real (offscreen) web engine: what its page receives, when it receives
// nothing, and the shipped map.html on the Leaflet copied beside the program.

#include "views/map_view.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <memory>
#include <vector>

namespace zeb {
namespace {

// Waiting for the engine is event-driven; the limit only ends a test whose engine never answers.
constexpr int kEngineWaitMs = 60000;

// A page whose script functions record every call they get, with the number of arguments.
const char kRecorderScript[] = R"(<script>
var calls = [];
function animate() { calls.push({fn: 'animate', args: Array.from(arguments)}); }
function showTrack() { calls.push({fn: 'showTrack', args: Array.from(arguments)}); }
</script>)";

class MapViewTest : public testing::Test {
  protected:
    void SetUp() override {
        m_view = std::make_unique<MapView>();
        m_view->resize(320, 494);
        QObject::connect(
            m_view.get(), &MapView::scriptError,
            [this](const QString& message, int line, const QString& source) {
                m_errors.push_back(QStringLiteral("%1 (%2:%3)").arg(message, source).arg(line));
            });
    }
    void TearDown() override { m_view.reset(); }

    QUrl WritePage(const QString& name, const QByteArray& html) {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(html);
        return QUrl::fromLocalFile(path);
    }

    // Navigates and waits for the load to end; its result.
    bool Load(const QUrl& url) {
        QSignalSpy finished(m_view.get(), &QWebEngineView::loadFinished);
        m_view->Navigate(url);
        if (!finished.wait(kEngineWaitMs)) {
            ADD_FAILURE() << "the page did not finish loading: " << url.toString().toStdString();
            return false;
        }
        return finished.first().first().toBool();
    }

    // Runs script after every call made so far (the page runs them in order) and returns its
    // value.
    QVariant Evaluate(const QString& script) {
        bool done = false;
        QVariant value;
        m_view->page()->runJavaScript(script, [&](const QVariant& v) {
            value = v;
            done = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, kEngineWaitMs)) << script.toStdString();
        return value;
    }

    QJsonArray Calls() {
        const QString json = Evaluate(QStringLiteral("JSON.stringify(calls)")).toString();
        return QJsonDocument::fromJson(json.toUtf8()).array();
    }

    // The script errors seen so far, network failures (tiles offline) left out.
    std::vector<QString> ScriptErrors() const {
        std::vector<QString> errors;
        for (const QString& e : m_errors) {
            if (!e.startsWith(QStringLiteral("Failed to load resource"))) {
                errors.push_back(e);
            }
        }
        return errors;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<MapView> m_view;
    std::vector<QString> m_errors;
};

TEST_F(MapViewTest, CreatedHidden) {
    EXPECT_FALSE(m_view->isVisible());
    EXPECT_FALSE(m_view->isVisibleTo(nullptr));
    EXPECT_FALSE(m_view->IsPageLoaded());
}

TEST_F(MapViewTest, ShowPositionReachesAnimateAsLongitudeThenLatitudeInSinglePrecision) {
    ASSERT_TRUE(Load(WritePage(QStringLiteral("recorder.html"), kRecorderScript)));
    ASSERT_TRUE(m_view->IsPageLoaded());
    m_view->ShowPosition(37.56789012, 127.0456);
    const QJsonArray calls = Calls();
    ASSERT_EQ(calls.size(), 1);
    const QJsonObject call = calls[0].toObject();
    EXPECT_EQ(call[QStringLiteral("fn")].toString(), QStringLiteral("animate"));
    const QJsonArray args = call[QStringLiteral("args")].toArray();
    ASSERT_EQ(args.size(), 2);
    EXPECT_EQ(args[0].toDouble(), static_cast<double>(127.0456f));
    EXPECT_EQ(args[1].toDouble(), static_cast<double>(37.56789012f));
    EXPECT_NEAR(args[1].toDouble(), 37.56789, 1e-6);
    EXPECT_NE(args[1].toDouble(), 37.56789012);
    EXPECT_TRUE(ScriptErrors().empty());
}

TEST_F(MapViewTest, NothingReachesThePageBeforeItHasLoaded) {
    // The page defines its functions at once but keeps loading until the test answers the
    // request for its picture.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QByteArray page = QByteArray(kRecorderScript) + "<img src=\"http://127.0.0.1:" +
                            QByteArray::number(server.serverPort()) + "/hold.png\">";
    QSignalSpy finished(m_view.get(), &QWebEngineView::loadFinished);
    QSignalSpy requested(&server, &QTcpServer::newConnection);

    m_view->ShowPosition(37.5, 127.0);  // nothing loaded at all yet
    m_view->Navigate(WritePage(QStringLiteral("held.html"), page));
    ASSERT_TRUE(requested.wait(kEngineWaitMs));
    ASSERT_TRUE(finished.isEmpty());
    EXPECT_FALSE(m_view->IsPageLoaded());
    m_view->ShowPosition(37.5, 127.0);
    m_view->ShowTrack({{37.5, 127.0}, {37.6, 127.1}});
    EXPECT_TRUE(Calls().isEmpty());

    // Answer every request with "not found"; the page then finishes loading.
    auto answer = [&server] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            socket->write("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
            socket->disconnectFromHost();
        }
    };
    QObject::connect(&server, &QTcpServer::newConnection, answer);
    answer();
    ASSERT_TRUE(finished.wait(kEngineWaitMs) || !finished.isEmpty());
    ASSERT_TRUE(m_view->IsPageLoaded());

    // The track given while loading arrives after the load; the position does not.
    QJsonArray calls = Calls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].toObject()[QStringLiteral("fn")].toString(), QStringLiteral("showTrack"));
    EXPECT_EQ(QJsonDocument(calls[0].toObject()[QStringLiteral("args")].toArray())
                  .toJson(QJsonDocument::Compact),
              QByteArray("[[[37.5,127],[37.6,127.1]]]"));
    m_view->ShowPosition(37.5, 127.0);
    calls = Calls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[1].toObject()[QStringLiteral("fn")].toString(), QStringLiteral("animate"));
}

TEST_F(MapViewTest, FailedLoadTakesNoCalls) {
    EXPECT_FALSE(Load(QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("absent.html")))));
    EXPECT_FALSE(m_view->IsPageLoaded());
    m_view->ShowPosition(37.5, 127.0);  // nothing to call into; must not fail
    EXPECT_TRUE(ScriptErrors().empty());
}

TEST_F(MapViewTest, PageWithoutAnimateGetsNoCallAndNoError) {
    // The error check itself: a throwing animate is reported.
    ASSERT_TRUE(
        Load(WritePage(QStringLiteral("throws.html"),
                       "<script>function animate() { throw new Error('boom'); }</script>")));
    m_view->ShowPosition(37.5, 127.0);
    Evaluate(QStringLiteral("1"));
    ASSERT_FALSE(ScriptErrors().empty());
    EXPECT_TRUE(ScriptErrors().front().contains(QStringLiteral("boom")));

    m_errors.clear();
    ASSERT_TRUE(Load(WritePage(QStringLiteral("plain.html"), "<p>no map here</p>")));
    m_view->ShowPosition(37.5, 127.0);
    m_view->ShowTrack({{37.5, 127.0}});
    m_view->ShowRoutesCallText(ShowRoutesCall({{QStringLiteral("a.cpd"), {{37.5, 127.0}}}}), 1);
    EXPECT_EQ(Evaluate(QStringLiteral("typeof animate")).toString(), QStringLiteral("undefined"));
    EXPECT_TRUE(ScriptErrors().empty());
}

TEST_F(MapViewTest, ClickedLinksKeepTheMap) {
    WritePage(QStringLiteral("elsewhere.html"), "<p>not the map</p>");
    ASSERT_TRUE(Load(WritePage(
        QStringLiteral("recorder.html"),
        QByteArray(kRecorderScript) + "<a id=\"away\" href=\"elsewhere.html\">away</a>")));
    // The refused navigation starts and is stopped; the page stays and still takes calls.
    QSignalSpy finished(m_view.get(), &QWebEngineView::loadFinished);
    Evaluate(QStringLiteral("document.getElementById('away').click()"));
    ASSERT_TRUE(finished.wait(kEngineWaitMs) || !finished.isEmpty());
    EXPECT_FALSE(finished.first().first().toBool());
    EXPECT_TRUE(m_view->IsPageLoaded());
    m_view->ShowPosition(37.5, 127.0);
    EXPECT_EQ(Calls().size(), 1);
    EXPECT_TRUE(m_view->url().path().endsWith(QStringLiteral("/recorder.html")));
}

// The shipped page, from the program's folder where the build copies it with Leaflet.
TEST_F(MapViewTest, ShippedPageRunsOnLeafletFromTheProgramFolder) {
    const QString program = QStringLiteral(ZEB_PROGRAM_DIR);
    ASSERT_TRUE(QFile::exists(program + QStringLiteral("/leaflet/leaflet.js")));
    ASSERT_TRUE(Load(QUrl::fromLocalFile(program + QStringLiteral("/map.html"))));
    EXPECT_EQ(Evaluate(QStringLiteral("typeof L === 'object' && typeof L.map === 'function' &&"
                                      " typeof animate === 'function' &&"
                                      " typeof showTrack === 'function'"))
                  .toBool(),
              true);
    // Leaflet's stylesheet is applied too.
    EXPECT_EQ(Evaluate(QStringLiteral("getComputedStyle(document.getElementById('map'))"
                                      ".overflow"))
                  .toString(),
              QStringLiteral("hidden"));

    m_view->ShowTrack({{-9, -9}, {37.5665, 126.9780}, {37.5700, 126.9820}, {37.5750, 126.9900}});
    m_view->ShowPosition(37.5700, 126.9820);
    const QJsonArray state =
        QJsonDocument::fromJson(
            Evaluate(
                QStringLiteral("JSON.stringify([position.getLatLng().lat, position.getLatLng().lng,"
                               " route.getLayers().length,"
                               " route.getLayers()[0].getLatLngs().length,"
                               " map.getBounds().contains([37.5700, 126.9820])])"))
                .toString()
                .toUtf8())
            .array();
    ASSERT_EQ(state.size(), 5);
    EXPECT_EQ(state[0].toDouble(), static_cast<double>(37.5700f));
    EXPECT_EQ(state[1].toDouble(), static_cast<double>(126.9820f));
    EXPECT_EQ(state[2].toInt(), 3);  // the line, the start and the end mark
    EXPECT_EQ(state[3].toInt(), 3);  // the no-fix point is not on it
    EXPECT_TRUE(state[4].toBool());

    // A recording without GPS removes the route; the position mark stays.
    m_view->ShowTrack({});
    EXPECT_EQ(Evaluate(QStringLiteral("route === null && position !== null")).toBool(), true);

    // The offline note follows the tiles: shown on a failed tile, gone when one arrives.
    const QString note = QStringLiteral("document.getElementById('offline').style.display");
    EXPECT_EQ(Evaluate(QStringLiteral("tiles.fire('tileerror'); ") + note).toString(),
              QStringLiteral("block"));
    EXPECT_EQ(Evaluate(QStringLiteral("tiles.fire('tileload'); ") + note).toString(),
              QStringLiteral("none"));

    std::vector<QString> errors = ScriptErrors();
    for (const QString& e : errors) {
        ADD_FAILURE() << "script error: " << e.toStdString();
    }
}

// The folder's routes on the shipped page: one line each in its colour, all in view, a click on
// one reported back with its id; an id the view did not send is no click.
TEST_F(MapViewTest, ShippedPageDrawsTheFolderRoutesAndReportsAClickOnOne) {
    const QString program = QStringLiteral(ZEB_PROGRAM_DIR);
    ASSERT_TRUE(Load(QUrl::fromLocalFile(program + QStringLiteral("/map.html"))));
    // Shown, as the window shows the pane with the routes: the page reports them drawn after
    // the frame that draws them, and a hidden page draws no frames.
    m_view->show();
    QSignalSpy drawn(m_view.get(), &MapView::routesDrawn);
    QSignalSpy clicked(m_view.get(), &MapView::routeClicked);
    const std::vector<map_route> routes = {
        {QStringLiteral("C_1.cpd"), {{37.500, 127.000}, {37.510, 127.010}, {37.520, 127.015}}},
        {QStringLiteral("<b>C_2</b>.cpd"), {{-9, -9}, {37.530, 127.030}, {37.540, 127.050}}},
        {QStringLiteral("C_3.cpd"), {{37.490, 126.980}, {37.485, 126.970}}},
    };
    m_view->ShowRoutesCallText(ShowRoutesCall(routes), 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !drawn.isEmpty(); }, kEngineWaitMs));
    EXPECT_EQ(drawn.first().first().toInt(), 3);
    const QJsonArray state =
        QJsonDocument::fromJson(
            Evaluate(QStringLiteral(
                         "JSON.stringify(routes.getLayers().map(function (l) {"
                         "  var p = l.getLatLngs();"
                         "  return [l.options.color, p.length, map.getBounds().contains(p[0]) &&"
                         "          map.getBounds().contains(p[p.length - 1]),"
                         "          l.getTooltip().getContent().textContent]; }))"))
                .toString()
                .toUtf8())
            .array();
    ASSERT_EQ(state.size(), 3);
    const int points[] = {3, 2, 2};  // the no-fix point is not on the second
    for (int i = 0; i < 3; ++i) {
        const QJsonArray line = state[i].toArray();
        EXPECT_EQ(line[0].toString(), RouteColour(i)) << i;
        EXPECT_EQ(line[1].toInt(), points[i]) << i;
        EXPECT_TRUE(line[2].toBool()) << "route " << i << " is not in view";
        EXPECT_EQ(line[3].toString(), routes[size_t(i)].name);  // as text, not markup
    }

    Evaluate(QStringLiteral("routes.getLayers()[1].fire('click')"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !clicked.isEmpty(); }, kEngineWaitMs));
    EXPECT_EQ(clicked.first().first().toInt(), 1);
    // Forged reports: an id past the routes sent, and malformed ones; then a real one, which
    // arrives after them.
    Evaluate(
        QStringLiteral("console.log('zeb:route-click:3'); console.log('zeb:route-click:-1');"
                       " console.log('zeb:route-click:1e0');"
                       " routes.getLayers()[2].fire('click')"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return clicked.size() >= 2; }, kEngineWaitMs));
    ASSERT_EQ(clicked.size(), 2);
    EXPECT_EQ(clicked.at(1).first().toInt(), 2);

    // An empty list takes them away; the ids sent before are no longer clicks.
    m_view->ShowRoutesCallText(ShowRoutesCall({}), 0);
    EXPECT_EQ(Evaluate(QStringLiteral("routes === null")).toBool(), true);
    m_view->OnPageMessage(QStringLiteral("zeb:route-click:0"));
    EXPECT_EQ(clicked.size(), 2);
    for (const QString& e : ScriptErrors()) {
        ADD_FAILURE() << "script error: " << e.toStdString();
    }
}

}  // namespace
}  // namespace zeb
