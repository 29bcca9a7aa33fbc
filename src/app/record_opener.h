#pragma once
// The open sequence of the main view, in one place: a record file opened for playing (the
// player's open, its frame offsets, the loading of its G series and route under the progress
// dialog, the map or the preview window, the first group on show, the transport) or for a
// preview (its first picture in the preview window), and the view of nothing open after an open
// that failed.
//
// Threads: user-interface thread, but for a preview's open (its index searches), which runs on a
// thread of the opener's own while the window goes on; its result is applied by a queued call
// on the user-interface thread, and only when no later open or preview has begun meanwhile.
// While it runs the view makes no player call but the status getters (player_use `loading`).
// Ownership: the preview thread is the opener's and is joined before anything else opens, and
// at the latest by its destructor; the player, the controls, the playback controller and the
// read-out panel are the view's and outlive it.

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "app/record_loading.h"
#include "engine/audio_device.h"
#include "engine/media_types.h"
#include "source/i_media_source.h"

class QWidget;

namespace zeb {

class CClientSite;
class playback_controller;
class readout_panel;
struct view_controls;

// What the opener takes from the view besides its parts.
struct opener_hooks {
    QWidget* view = nullptr;  // owns the messages and the progress dialog
    picture_callback mainPicture = nullptr;
    picture_callback previewPicture = nullptr;
    void* context = nullptr;            // given to both callbacks
    audio_device_factory audio;         // the player's sound device; empty: silent
    std::function<void()> dropReports;  // after each close: drop the closed file's reports
    std::function<void(bool)> showMap;  // shows or hides the map window
    // What the trip views ask of the loading of `path`, and what they take of its result (an
    // empty glance and path when the played file is forgotten).
    std::function<trip_loading(const QString& path)> tripRequest;
    std::function<void(const QString& path, trip_glance glance)> tripLoaded;
    // The scan cache folder of the opens (source_open_params::scan_cache_folder); unset: the
    // user's.
    std::optional<std::string> scanCacheFolder;
};

class record_opener {
  public:
    record_opener(CClientSite& player, view_controls& controls, playback_controller& playback,
                  readout_panel& readouts, opener_hooks hooks);
    ~record_opener();
    record_opener(const record_opener&) = delete;
    record_opener& operator=(const record_opener&) = delete;

    // False when nothing was opened for playing (the file cannot be read or is not a record
    // file: the user is told which, and the view shows that nothing is open).
    bool OpenRecord(const QString& path);
    // Starts the preview's open and returns; the busy cursor is on the view until it ends.
    void PreviewRecord(const QString& path);
    // Abandons a preview's open still searching (its result is dropped) and waits for its
    // thread; the player may then hold the file, which the next open closes.
    void CancelPreview();
    bool PreviewSearching() const { return m_previewThread.joinable(); }

  private:
    // What opening a file for playing or for a preview starts with: no backward turn, no
    // reported position, no preview on record, the position slider let go and disabled.
    void BeginOpen();
    void ShowNothingOpen();
    // What the view keeps of the file opened for playing, from its offsets to its chart, and
    // the pictures on show; the preview window shows the idle picture in its own place.
    void ForgetPlayedFile();
    // False when `path` cannot be read as a file; `tell`: the user is told the system's reason.
    bool CheckReadable(const QString& path, bool tell);
    source_open_params MakeOpenParams(const QString& path) const;
    // The preview's open has ended on its thread: the first picture, if it is still wanted.
    void FinishPreview(uint64_t serial, bool opened, const QString& path);

    CClientSite& m_player;
    view_controls& m_controls;
    playback_controller& m_playback;
    readout_panel& m_readouts;
    opener_hooks m_hooks;
    // The file whose first picture PreviewRecord put in the preview window; emptied when a file
    // is opened for playing, whose pictures may go there too.
    QString m_previewedPath;
    std::thread m_previewThread;               // the preview's open while it searches
    std::atomic<bool> m_previewCancel{false};  // its open_control cancel flag
    uint64_t m_previewSerial = 0;              // the preview whose result is wanted; UI thread only
};

}  // namespace zeb
