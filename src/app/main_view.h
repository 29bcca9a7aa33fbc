#pragma once
// The main view: the 1024 x 768 skinned face of the program and the hub that plays recordings.
// It owns the one player, the record list with its full paths, the play list, the read-out
// labels, the skinned buttons and sliders, and the G-sensor series of the open recording.
//
// The class is split by role over several files: main_view.cpp (creation,
// initial update, message dispatch, keys, destruction), view_layout.cpp (skins, places, fonts,
// painting, mouse forwarding, the map window that follows the frame), view_record_list.cpp (the
// folder scan and the list's commands), view_playback.cpp (opening, transport, sliders, wheel,
// the command buttons), view_readouts.cpp (the two timers, the video windows' reports, the
// end-of-file check) and view_gsensor.cpp (the G-sensor loading under the progress dialog). The
// rules that need no window are in record_list.h, play_list.h, speed_levels.h, readout_text.h,
// and gsensor_series.h.
//
// Threads: everything runs on the user-interface thread except the picture callbacks, which the
// engine's display threads call, and the G-sensor loading, which a worker runs while the
// user-interface thread waits in the modal progress dialog (it writes the G series and
// m_bHasGps; the view reads them only after the dialog has returned). Whatever crosses back to
// this thread is a posted message (controls, video windows, progress).

#include <QEvent>
#include <QImage>
#include <QLocale>
#include <QRgb>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/audio_device.h"
#include "player/client_site.h"
#include "recfile/record_format.h"

class QCheckBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace zeb {

class CBitmapSlider;
class CLabel;
class CProgressDlg;
class CVelaChart;
class CVideoWnd;
class MapView;
class CUITrackLookButton;
class posted_message;
struct decoded_picture;

// What the view takes from its surroundings; tests give their own.
// The G-sensor loading worker, run under `dlg` (mode 1, m_view set to the main view): fills the
// view's G series, GPS flag and track and draws the chart, then posts WM_PROGRESS_DONE.
int LoadGSensorProc(CProgressDlg& dlg);

struct view_services {
    QString programFolder;       // with a trailing separator
    QString startFolder;         // listed at the initial update instead of programFolder when set
    QLocale locale;              // the system default locale of the row texts
    audio_device_factory audio;  // the player's sound device; empty: the player plays silently

    // The program's folder, the system locale, the Qt Multimedia sound device.
    static view_services FromSystem();
};

class C_vela_eye_player_exe_view : public QWidget {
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

    // ---- record list ----
    // Fills the list from the folder part of `path` (up to its last separator); a path without
    // a separator changes nothing.
    void ScanRecordFolder(const QString& path);
    // Selects the row of `path` and plays it as a double-click does; false when no row has it.
    bool PlayListedFile(const QString& path);

    // ---- playback ----
    // What opening a file for playing or for a preview starts with: no backward turn, no
    // reported position, no preview on record, the position slider let go and disabled.
    void BeginOpen();
    // False when nothing was opened for playing (the file cannot be read or is not a record
    // file: the user is told which, and the view shows that nothing is open).
    bool OpenRecord(const QString& path);
    void PreviewRecord(const QString& path);
    QString NextPlayListFile();
    QString PrevPlayListFile();
    static void OnMainPicture(const decoded_picture* picture, void* context);
    static void OnPreviewPicture(const decoded_picture* picture, void* context);

    // The G-sensor loading's work, on the worker of LoadGSensorProc while the user-interface
    // thread waits in the progress dialog `dlg` (null: no progress is reported).
    void LoadGSensorWork(CProgressDlg* dlg);

    // The work of the two window timers (1024 every 33 ms, 1027 every second).
    void OnReadoutTimer();
    void OnPositionTimer();

    // ---- what tests and the other parts read ----
    CClientSite& player() { return m_player; }
    CUITrackLookButton* button(int id) const;
    CBitmapSlider* slider(int id) const;
    CLabel* label(int id) const;
    QTreeWidget* recordList() const { return m_list; }
    QCheckBox* checkAllBox() const { return m_checkAll; }
    CVideoWnd* mainVideo() const { return m_mainVideo; }
    CVideoWnd* previewVideo() const { return m_previewVideo; }
    CVelaChart* chart() const { return m_chart; }
    MapView* map() const { return m_map.get(); }
    // Full paths of the rows, in row order (the item data of each row holds its own).
    const std::vector<QString>& recordPaths() const { return m_recordPaths; }
    const QStringList& playList() const { return m_playList; }
    const QString& currentFile() const { return m_strCurrentFile; }
    const QString& programFolder() const { return m_programFolder; }
    const std::vector<int64_t>& frameOffsets() const { return m_frameOffsets; }
    const std::vector<double>& gX() const { return m_gX; }
    const std::vector<double>& gY() const { return m_gY; }
    const std::vector<double>& gZ() const { return m_gZ; }
    bool hasGps() const { return m_bHasGps != 0; }
    bool mapShown() const { return m_bMapShown; }
    double latitude() const { return m_dLatitude; }
    double longitude() const { return m_dLongitude; }
    // The position last given to the map.
    std::pair<double, double> shownPosition() const { return {m_shownLatitude, m_shownLongitude}; }
    // The GPS track of the file opened for playing, as given to the map.
    const std::vector<std::pair<double, double>>& track() const { return m_track; }
    const calendar_time& currentTime() const { return m_stCurrent; }
    int readoutTimerId() const { return m_readoutTimer; }
    int positionTimerId() const { return m_positionTimer; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void customEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Backward play that reached the start of a file moves to the previous file of the play list
    // and goes on backward from its last group once that group is on show. Each of the two
    // pictures at the turn stays up for the hold of a backward picture first, as every other
    // group's picture does.
    enum class backward_turn { none, holding_first_group, awaiting_last_group, holding_last_group };
    // What the player has open: the read-outs, the position slider and the transport follow a
    // file opened for playing only.
    enum class player_use { none, playing, preview };

    // creation and layout (view_layout.cpp)
    void CreateControls();
    void LoadButtonSkins();
    void LayoutControls();
    void LayoutRecordList();
    void StyleLabels();
    void SetupSliders();
    void ForwardToFrame(QMouseEvent* event);

    // message dispatch (main_view.cpp)
    void OnCommand(int id);
    void OnPostedMessage(const posted_message& message);
    bool HandleKey(int key);

    // record list (view_record_list.cpp)
    void OnOpenFolder();
    void OnRecordItemChanged();
    void OnRecordDoubleClick();
    void OnCheckAll();
    void OnAdd();
    void SetAllTicks(Qt::CheckState state);
    QTreeWidgetItem* SelectedRow() const;
    static QString RowPath(const QTreeWidgetItem* row);

    // playback (view_playback.cpp)
    source_open_params MakeOpenParams(const QString& path) const;
    void EndPositionDrag();
    void LoadGSensor();
    void ShowGpsForOpenedFile();
    std::optional<std::pair<double, double>> FirstFix() const;
    // The read-outs as they are with nothing open, and the view of nothing open after an open
    // that failed.
    void ClearReadouts();
    void ShowNothingOpen();
    void ForgetPlayedFile();
    void DisableTransport();
    // The system's reason when `path` cannot be read as a file, after telling the user.
    bool CheckReadable(const QString& path, bool tell);
    void OnPlay();
    void OnBackPlay();
    void OnPause();
    void OnFirst();
    void OnPlayStep();
    void OnBackStep();
    void OnCapture();
    void OnPrint();
    void OnBackup();
    void OnSetup();
    void OnMinimize();
    void OnExit();
    int SnapSpeedSlider();
    void ApplyVolume();
    void EnableGroupA(bool pauseEnabled);
    void EnableButton(int id, bool enabled);
    void OnSliderMoving(int id, int position);
    void OnSliderReleased(int id, int position);
    void OnPositionScroll(intptr_t wparam);
    void OnChartClick(int x);
    void CreateMapAndChart();
    void PlaceMap();
    void ShowMap(bool shown);
    void FollowFrame(QEvent::Type type);
    void CreateVideoWindows();
    void PlacePreview(bool shown);
    void ResetZoomCentre();
    void TogglePlayPause();

    // read-outs (view_readouts.cpp)
    int FrameIndexOf(int64_t frameOffset) const;
    void ShowElapsed();
    void ShowGValues(int index);
    void OnVideoSpeed(intptr_t knots);
    void OnVideoExtra(intptr_t extra);
    void OnVideoPosition(intptr_t latitude, intptr_t longitude);
    void OnVideoClick();
    void OnVideoShown();
    // Reports the video windows posted before the player was closed are dropped: a mark is
    // posted after the close, and reports are taken again once it has arrived.
    void DropReportsUntilMark();
    void HoldBackwardTurn(backward_turn next);
    void OnBackwardHoldEnded();
    void EndBackwardTurn();
    void SetLabelText(int id, const QString& text);
    void SetIndicatorColour(const QColor& colour);

    // Destruction order: timers, player, video windows, map, paths.
    void TearDown();

    image_loader m_loader;
    view_services m_services;
    // Made on the first paint and kept; holds a null image when the resource is missing, so a
    // missing background is looked for once and then simply not drawn.
    std::optional<QImage> m_background;

    CClientSite m_player;

    // Child controls, owned by this widget (Qt's parent ownership); made by CreateControls.
    std::map<int, CUITrackLookButton*> m_buttons;
    CBitmapSlider* m_position = nullptr;
    CBitmapSlider* m_speed = nullptr;
    CBitmapSlider* m_volume = nullptr;
    std::map<int, CLabel*> m_labels;
    QTreeWidget* m_list = nullptr;
    QCheckBox* m_checkAll = nullptr;
    // Destroyed by TearDown after the player has stopped its display threads.
    CVideoWnd* m_mainVideo = nullptr;     // "Video Window", 640 x 480
    CVideoWnd* m_previewVideo = nullptr;  // "Preview Window", 320 x 240
    CVelaChart* m_chart = nullptr;
    // A window of its own, owned by the frame, kept over the view's map place (on Wayland a
    // child of the frame, above the view); destroyed by TearDown, before the rest of the view.
    std::unique_ptr<MapView> m_map;
    bool m_mapWanted = false;  // the view shows the map (it is hidden while the frame is)
    int m_mapWidth = 320;
    int m_mapHeight = 494;

    // record list
    QString m_programFolder;
    std::vector<QString> m_recordPaths;
    QStringList m_playList;
    QString m_strCurrentFile;
    // The file whose first picture PreviewRecord put in the preview window; emptied when a file
    // is opened for playing, whose pictures may go there too.
    QString m_previewedPath;
    int m_checkAllFlag = 0;
    QString m_dateFormat;
    QString m_timeFormat;

    // playback
    std::vector<int64_t> m_frameOffsets;
    calendar_time m_stStart{};
    calendar_time m_stCurrent{};
    std::pair<calendar_time, calendar_time> m_elapsedFrom{};  // start and current last shown
    calendar_time m_stEnd{};
    double m_dLatitude = 0;
    double m_dLongitude = 0;
    double m_shownLatitude = 0;
    double m_shownLongitude = 0;
    int m_bHasGps = 0;
    bool m_bMapShown = false;
    std::vector<double> m_gX;
    std::vector<double> m_gY;
    std::vector<double> m_gZ;
    std::vector<std::pair<double, double>> m_track;  // written by the loading worker
    QString m_trackCall;       // the map's showTrack call for m_track, written with it
    std::string m_openedPath;  // the file given to the player's open, as it was given
    backward_turn m_backwardTurn = backward_turn::none;
    // The slider position the readout timer last reported; a value no index has after an open.
    int m_reportedIndex = kNoReportedIndex;
    static constexpr int kNoReportedIndex = -2;
    int m_shownWindow = 0;  // the video window CAPTURE and PRINT work on: the main one
    player_use m_use = player_use::none;
    int m_pendingMarks = 0;  // marks posted by DropReportsUntilMark that have not yet arrived

    // The G-sensor loading runs: the timers and the video windows' reports wait.
    bool m_loading = false;
    int m_readoutTimer = 0;
    int m_positionTimer = 0;
    int m_backwardHoldTimer = 0;  // one-shot, while a backward turn holds its picture
    bool m_tornDown = false;
};

}  // namespace zeb
