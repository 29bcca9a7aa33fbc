#include "views/map_view.h"

#include <QWebEnginePage>
#include <QWebEngineSettings>

#include "views/map_page_url.h"

namespace zeb {

namespace {

// The pane's page: script errors become a signal of the view instead of console output.
class map_page : public QWebEnginePage {
  public:
    explicit map_page(MapView* view) : QWebEnginePage(view), m_view(view) {}

  protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int line, const QString& source) override {
        if (level == ErrorMessageLevel) {
            emit m_view->scriptError(message, line, source);
        }
    }

  private:
    MapView* m_view;
};

}  // namespace

MapView::MapView(QWidget* parent) : QWebEngineView(parent) {
    setPage(new map_page(this));
    QWebEngineSettings* settings = page()->settings();
    settings->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    // The shipped page is a local file whose map tiles come from the network.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    setContextMenuPolicy(Qt::NoContextMenu);
    connect(this, &QWebEngineView::loadStarted, this, &MapView::OnLoadStarted);
    connect(this, &QWebEngineView::loadFinished, this, &MapView::OnLoadFinished);
    hide();
}

MapView::~MapView() = default;

void MapView::OnInitialUpdate() {
    Navigate(MapPageUrl());
}

void MapView::Navigate(const QUrl& url) {
    m_state = page_state::loading;
    load(url);
}

void MapView::OnLoadStarted() {
    m_state = page_state::loading;
}

void MapView::OnLoadFinished(bool ok) {
    m_state = ok ? page_state::loaded : page_state::failed;
    if (ok && !m_trackCall.isEmpty()) {
        RunScript(m_trackCall);
    }
}

void MapView::RunScript(const QString& script) {
    page()->runJavaScript(script);
}

void MapView::ShowPosition(double latitude, double longitude) {
    if (m_state != page_state::loaded) {
        return;
    }
    const QString call = AnimateCall(latitude, longitude);
    if (!call.isEmpty()) {
        RunScript(call);
    }
}

void MapView::ShowTrack(const std::vector<map_position>& track) {
    m_trackCall = ShowTrackCall(track);
    if (m_state == page_state::loaded) {
        RunScript(m_trackCall);
    }
}

}  // namespace zeb
