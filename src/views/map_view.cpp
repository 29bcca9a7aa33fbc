/*
 * Hosts the map page and sends it script calls according to a load state that OnLoadingChanged
 * keeps. Track and routes calls are stored first and run at once only on a loaded page; otherwise
 * the next successful load runs them. Positions are not stored, so one that comes too early is
 * dropped. In the other direction, map_page turns console errors into scriptError and passes other
 * messages to OnPageMessage.
 */
#include "views/map_view.h"

#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <utility>

#include "views/map_page_url.h"

namespace zeb {

namespace {

// The pane's page: script errors become a signal of the view instead of console output, and a
// clicked link (the map's attribution) does not take the small pane away from the map.
class map_page : public QWebEnginePage {
  public:
    explicit map_page(MapView* view) : QWebEnginePage(view), m_view(view) {}

  protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        // Only link clicks in the main frame are refused; load() arrives as another navigation
        // type, so Navigate still works.
        if (isMainFrame && type == NavigationTypeLinkClicked) {
            return false;
        }
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int line, const QString& source) override {
        if (level == ErrorMessageLevel) {
            emit m_view->scriptError(message, line, source);
        } else {
            m_view->OnPageMessage(message);
        }
    }

  private:
    MapView* m_view;
};

}  // namespace

MapView::MapView(QWidget* parent) : QWebEngineView(parent) {
    // Must come before the settings and the connection below, which apply to the page installed at
    // that moment.
    setPage(new map_page(this));
    QWebEngineSettings* settings = page()->settings();
    settings->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    // The shipped page is a local file whose map tiles come from the network.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    setContextMenuPolicy(Qt::NoContextMenu);
    connect(page(), &QWebEnginePage::loadingChanged, this, &MapView::OnLoadingChanged);
    hide();
}

MapView::~MapView() = default;

void MapView::OnInitialUpdate() {
    Navigate(MapPageUrl());
}

void MapView::Navigate(const QUrl& url) {
    load(url);
}

void MapView::OnLoadingChanged(const QWebEngineLoadingInfo& info) {
    switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            // Lets a stopped load be undone: loaded, loading, then loaded again.
            m_stateBeforeLoad = m_state;
            m_state = page_state::loading;
            break;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            // A navigation stopped before it replaced the page (a refused link): the page stays.
            m_state = m_stateBeforeLoad;
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            m_state = page_state::loaded;
            // A newly loaded page has nothing of what earlier calls drew, so the stored ones are
            // run again.
            if (!m_routesCall.isEmpty()) {
                RunScript(m_routesCall);
            }
            if (!m_trackCall.isEmpty()) {
                RunScript(m_trackCall);
            }
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            m_state = page_state::failed;
            break;
    }
}

void MapView::RunScript(const QString& script) {
    page()->runJavaScript(script);
}

void MapView::ShowPosition(double latitude, double longitude) {
    if (m_state != page_state::loaded) {
        return;
    }
    // Also empty for a finite coordinate too large for single precision, such as 1e39.
    const QString call = AnimateCall(latitude, longitude);
    if (!call.isEmpty()) {
        RunScript(call);
    }
}

void MapView::ShowTrack(const std::vector<map_position>& track) {
    ShowTrackCallText(ShowTrackCall(track));
}

void MapView::ShowTrackCallText(QString showTrackCall) {
    m_trackCall = std::move(showTrackCall);
    if (m_state == page_state::loaded) {
        RunScript(m_trackCall);
    }
}

void MapView::ShowRoutesCallText(QString showRoutesCall, int count) {
    m_routesCall = std::move(showRoutesCall);
    // Changes together with the call because OnPageMessage checks clicks against it: with count 3,
    // ids 0 to 2 pass and 3 does not.
    m_routeCount = count;
    if (m_state == page_state::loaded) {
        RunScript(m_routesCall);
    }
}

void MapView::OnPageMessage(const QString& message) {
    // The two prefixes differ, so a click whose id is out of range fails both tests and is
    // dropped.
    if (const std::optional<int> index = RouteClickIndex(message, m_routeCount)) {
        emit routeClicked(*index);
    } else if (const std::optional<int> count = RoutesDrawnCount(message)) {
        emit routesDrawn(*count);
    }
}

}  // namespace zeb
