#pragma once
// The map pane beside the video: a web view showing the map page, moved by calling the page's
// script functions (their call forms are in map_script.h):
//   animate(longitude, latitude)   by ShowPosition, single precision;
//   showTrack([[lat, lon], ...])   by ShowTrack, the fixes of the whole recording;
//   showRoutes([...])              by ShowRoutesCallText, the routes of many recordings.
// The page reports a click on one of the routes by a console message (map_script.h), which the
// view checks against the routes it sent before it signals routeClicked.
// The pane is created hidden and without scroll bars; the owner places, shows and hides it.
//
// Threads: user-interface thread only. Script calls are queued to the page and run in order;
// none of them returns anything the view waits for.

#include <QString>
#include <QUrl>
#include <QWebEngineView>
#include <vector>

class QWebEngineLoadingInfo;

#include "views/map_script.h"

namespace zeb {

inline constexpr int kMapControlId = 844;

class MapView : public QWebEngineView {
    Q_OBJECT

  public:
    explicit MapView(QWidget* parent = nullptr);
    ~MapView() override;

    // Loads the page of the map URL setting (MapPageUrl() in map_page_url.h).
    void OnInitialUpdate();
    // Loads url instead.
    void Navigate(const QUrl& url);

    // Calls "animate" with the longitude and then the latitude. Does nothing while no page has
    // finished loading (or the last load failed), for a position that is not a number, or when
    // the page has no "animate"; nothing is reported, so the next position simply tries again.
    void ShowPosition(double latitude, double longitude);

    // Gives the page the recording's track (latitude, longitude per entry; no-fix and unread
    // positions are left out). The track is kept and given again after every load, so a track
    // sent while the page is still loading is drawn once it has loaded.
    void ShowTrack(const std::vector<map_position>& track);
    // The same with the call already written by ShowTrackCall (map_script.h), which can be done
    // on any thread: a long recording's route is a long script.
    void ShowTrackCallText(QString showTrackCall);

    // Gives the page a showRoutes call (ShowRoutesCall, map_script.h, may be written on any
    // thread) of `count` routes. Kept and given again after every load, before the track; a
    // click is taken only for an id below the count of the call given last.
    void ShowRoutesCallText(QString showRoutesCall, int count);
    int routeCount() const { return m_routeCount; }

    // A console message of the page (map_page hands them over; tests may too): a route click
    // or the page's report that it drew the routes, checked by RouteClickIndex and
    // RoutesDrawnCount; anything else is ignored.
    void OnPageMessage(const QString& message);

    // True once the page last navigated to has loaded (a refused link click leaves it so).
    bool IsPageLoaded() const { return m_state == page_state::loaded; }

  signals:
    // An error the page's scripts reported (nothing in the program listens; it is for
    // diagnosis and tests).
    void scriptError(const QString& message, int line, const QString& source);
    // A click on route `index` of the last ShowRoutesCallText (0 <= index < routeCount()).
    void routeClicked(int index);
    // The page has put `count` routes of a showRoutes call on the map.
    void routesDrawn(int count);

  private:
    enum class page_state { empty, loading, loaded, failed };

    void OnLoadingChanged(const QWebEngineLoadingInfo& info);
    void RunScript(const QString& script);

    page_state m_state = page_state::empty;
    page_state m_stateBeforeLoad = page_state::empty;  // restored when a load is stopped
    QString m_trackCall;   // the last showTrack call; empty before the first ShowTrack
    QString m_routesCall;  // the last showRoutes call; empty before the first
    int m_routeCount = 0;  // routes in m_routesCall
};

}  // namespace zeb
