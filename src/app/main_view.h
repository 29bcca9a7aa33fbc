#pragma once
// The main view: the 1024 x 768 skinned face of the program and the hub that plays recordings.
// It owns the one player and its parts, each with one job:
//   view_controls        the child controls, their skins, places and looks (view_controls.h)
//   record_list_panel    the record list, OPEN and tick all (record_list_panel.h)
//   playback_controller  transport, sliders' player side, play list, backward turn; no widgets
//   readout_panel        the two timers, the video windows' reports, the G series and route
//   record_opener        the open sequence for playing and for a preview, with the loading
//                        (record_loading.h) under the progress dialog
//   key_commands         which key stands for which command
//   trip_panel           the speed curve, the G-sensor events, the right-click menu's trip part
//   clip_panel           the clip's marks on the slider and the chart, "Export clip…"
//   folder_map           every route of the listed folder on the map (folder_map.h)
// The view itself creates them, paints the background, forwards the mouse to the frame, places
// the map window over its place (view_layout.cpp), routes messages, keys and commands to its
// parts, hands the pictures to the video windows and tears everything down.
//
// Threads: everything runs on the user-interface thread except the picture callbacks, which the
// engine's display threads call, and the loading, which a worker runs while the user-interface
// thread waits in the modal progress dialog (it returns its result; the view applies it once the
// dialog has returned). Whatever crosses back to this thread is a posted message (controls,
// video windows, progress).

#include <QEvent>
#include <QImage>
#include <QLocale>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "app/clip_panel.h"
#include "app/folder_map.h"
#include "app/playback_controller.h"
#include "app/readout_panel.h"
#include "app/record_list_panel.h"
#include "app/record_opener.h"
#include "app/trip_panel.h"
#include "app/view_controls.h"
#include "engine/audio_device.h"
#include "player/client_site.h"

namespace zeb {

class MapView;
class posted_message;
struct decoded_picture;

// What the view takes from its surroundings; tests give their own.
struct view_services {
    QString programFolder;       // with a trailing separator
    QString startFolder;         // listed at the initial update instead of programFolder when set
    QLocale locale;              // the system default locale of the row texts
    audio_device_factory audio;  // the player's sound device; empty: the player plays silently
    settings_files settings;     // where the trip views' choices are kept; empty: nowhere
    // The scan cache the opens and the folder map read and fill; unset: the user's
    // (scan_cache.h); empty: none.
    std::optional<std::filesystem::path> scanCacheFolder;

    // The program's folder, the system locale, the Qt Multimedia sound device.
    static view_services FromSystem();
};

class C_vela_eye_player_exe_view : public QWidget, private playback_host {
    Q_OBJECT

  public:
    static constexpr int kBackgroundResource = 551;
    using image_loader = std::function<QImage(int number)>;

    // `loader` makes the numbered images; LoadSkinImage for the view's screen unless a test
    // gives its own.
    explicit C_vela_eye_player_exe_view(QWidget* parent, image_loader loader = {},
                                        view_services services = view_services::FromSystem());
    ~C_vela_eye_player_exe_view() override;

    // Creates and places every control, starts the two timers and lists the start folder.
    void OnInitialUpdate();

    // Both run on the engine's display threads, with the view as context; the windows live
    // until the player has stopped those threads (TearDown).
    static void OnMainPicture(const decoded_picture* picture, void* context);
    static void OnPreviewPicture(const decoded_picture* picture, void* context);

    // The parts, for the frame, the application and tests.
    CClientSite& player() { return m_player; }
    const view_controls& controls() const { return m_controls; }
    record_list_panel& records() { return m_records; }
    playback_controller& playback() { return m_playback; }
    const record_opener& opener() const { return m_opener; }
    readout_panel& readouts() { return m_readouts; }
    trip_panel& trip() { return m_trip; }
    clip_panel& clips() { return m_clips; }
    folder_map& folderMap() { return m_folderMap; }
    // The right-click menu of the record list, opened at `globalPos`; its action is taken once
    // it closes.
    void ShowRecordListMenu(const QPoint& globalPos);
    // Plays from frame `index` of the open file, as a click on the chart there does.
    void SeekToFrame(int64_t index);
    // The right-click menu of the video window and the chart (the trip panel's), opened at
    // `globalPos`; its actions are taken once it closes.
    void ShowTripMenu(const QPoint& globalPos);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void customEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    enum class phase { live, torn_down };

    // playback_host
    int SpeedPosition() const override;
    void SetSpeedPosition(int position) override;
    int VolumePosition() const override;
    bool CommandEnabled(int id) const override;
    void EnableGroupA(bool pauseEnabled) override;
    shown_picture MainPicture() const override;
    bool OpenRecord(const QString& path) override;
    void PreviewRecord(const QString& path) override;
    void StartHold(std::chrono::milliseconds hold) override;
    void StopHold() override;

    // map placement and mouse forwarding (view_layout.cpp)
    void CreateMapAndChart();
    void PlaceMap();
    void ShowMap(bool shown);
    void FollowFrame(QEvent::Type type);
    void ForwardToFrame(QMouseEvent* event);

    // message, command and key dispatch (main_view.cpp)
    void OnPostedMessage(const posted_message& message);
    void OnCommand(int id);
    bool HandleKey(int key, Qt::KeyboardModifiers modifiers);
    void OnRecordSelected(const QString& path);
    void OnRecordDoubleClicked(const QString& path);
    void OnAdd();
    void OnChartClick(int x);
    // The clip's commands (key_commands.h): a mark at the picture on show, the marks cleared,
    // the export.
    void OnClipCommand(int command);
    bool CanMarkClip() const;
    // Reports the video windows posted before the player was closed are dropped: a mark is
    // posted after the close, and reports are taken again once it has arrived.
    void DropReportsUntilMark();

    // Destruction order: timers, player, video windows, map, paths.
    void TearDown();

    image_loader m_loader;
    view_services m_services;
    // Made on the first paint and kept; holds a null image when the resource is missing, so a
    // missing background is looked for once and then simply not drawn.
    std::optional<QImage> m_background;
    QString m_programFolder;

    CClientSite m_player;
    view_controls m_controls;
    // A window of its own, owned by the frame, kept over the view's map place (on Wayland a
    // child of the frame, above the view); destroyed by TearDown, before the rest of the view.
    std::unique_ptr<MapView> m_map;
    bool m_mapWanted = false;  // the view shows the map (it is hidden while the frame is)
    int m_mapWidth = 320;
    int m_mapHeight = 494;

    record_list_panel m_records;
    playback_controller m_playback{m_player, *this};
    readout_panel m_readouts;
    record_opener m_opener;
    trip_panel m_trip{m_services.settings};
    clip_panel m_clips{m_services.settings};
    folder_map m_folderMap{this, m_services.scanCacheFolder};
    QTimer m_backwardHold;  // one-shot, while a backward turn holds its picture

    int m_pendingMarks = 0;  // marks posted by DropReportsUntilMark that have not yet arrived
    phase m_phase = phase::live;
};

}  // namespace zeb
