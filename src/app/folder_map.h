#pragma once
// The folder map: the routes of every recording of the listed folder drawn on the map pane at
// once, one colour each, and a click on one of them plays that recording.
//
// The routes come from the scan cache (source/recording_route.h), so a folder seen before draws
// at once; a recording the cache does not hold is scanned, and its scan stored there. All the
// reading runs on one worker thread of this part, never on the user-interface thread; a
// progress window with Cancel comes up when it takes longer than a moment. The worker also
// writes the page's script call; the user-interface thread only hands it to the map.
//
// Threads: every member function runs on the user-interface thread. The worker reads only what
// it was given when it started and the cancel flag, and reports by calls queued to this object
// (progress, then its result once); Stop and the destructor set the flag and join it.
// Ownership: the map, the list and the dialog parent belong to the view and outlive Stop.

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

class QWidget;

namespace zeb {

class MapView;
class record_list_panel;

// What one run found, made on the worker.
struct folder_routes {
    bool cancelled = false;
    std::vector<QString> paths;  // of the drawn routes, by their id in the call
    QString call;                // the showRoutes call of those routes
    int listed = 0;              // recordings read
    int scanned = 0;             // of them, read whole because the cache did not hold them
};

// Reads the routes of paths (on the calling thread): the recordings with at least one fix, in
// list order, and their showRoutes call. cancel and progress (files done in 1/1000 of the whole,
// may be empty) as read_control's; cacheFolder empty: no cache.
folder_routes ReadFolderRoutes(const std::vector<QString>& paths,
                               const std::filesystem::path& cacheFolder,
                               const std::atomic<bool>& cancel,
                               const std::function<void(int permille)>& progress);

class folder_map : public QObject {
    Q_OBJECT

  public:
    // `cacheFolder` unset: the user's scan cache (default_scan_cache_folder).
    folder_map(QWidget* dialogParent, std::optional<std::filesystem::path> cacheFolder);
    ~folder_map() override;

    // The map and the list once the view has made them; `showMap` brings the map pane up.
    void Attach(MapView* map, record_list_panel* records, std::function<void()> showMap);
    // Cancels a run, waits for its worker and lets go of the map and the list (the view's
    // tear-down). Nothing is drawn or played afterwards.
    void Stop();

    // The command: starts reading the routes of the listed recordings; they are drawn when the
    // worker is done. Does nothing while a run is going on.
    void ShowFolderRoutes();
    bool Busy() const { return m_worker.joinable(); }

    // The progress window of the run going on (null when none); for tests.
    QProgressDialog* progressDialog() const { return m_progress.data(); }
    // The last run's result as drawn (or as it ended: cancelled, nothing to draw).
    const folder_routes& last() const { return m_last; }
    // The recordings of the routes on the map, by id (a cancelled run leaves them).
    const std::vector<QString>& drawnPaths() const { return m_drawn; }

  signals:
    // A run has ended and its result is in last().
    void finished();

  private:
    void OnProgress(int permille);
    void OnFinished(folder_routes result);
    void OnRouteClicked(int index);

    QWidget* m_dialogParent;
    std::filesystem::path m_cacheFolder;
    MapView* m_map = nullptr;
    record_list_panel* m_records = nullptr;
    std::function<void()> m_showMap;
    QPointer<QProgressDialog> m_progress;
    folder_routes m_last;
    std::vector<QString> m_drawn;
    std::atomic<bool> m_cancel{false};  // set by Cancel in the window or Stop, read by the worker
    std::thread m_worker;               // joinable while a run is going on
};

}  // namespace zeb
