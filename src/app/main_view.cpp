/*
 * Turns what the user does into calls on the view's parts. Controls and video windows reach the
 * view as posted messages, keys, wheel turns and clicks on watched children as Qt events;
 * OnPostedMessage, HandleKey and eventFilter choose the part that acts. Seeks by chart, event key
 * or menu take one path: they set the position slider, then call the playback controller's
 * slider-released handler. Decoded pictures bypass the message queue and go straight from the
 * display threads to the video windows. OnInitialUpdate must run before the controls are used, and
 * TearDown stops the player before it deletes the windows those threads draw into.
 */
#include "app/main_view.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTreeWidget>
#include <QWheelEvent>
#include <algorithm>

#include "app/key_commands.h"
#include "app/view_ids.h"
#include "controls/bitmap_slider.h"
#include "controls/skin_layout.h"
#include "device/setup_command.h"
#include "display/playback_hold.h"
#include "display/video_messages.h"
#include "display/video_wnd.h"
#include "engine/playback_mode.h"
#include "export/avi_backup.h"
#include "export/backup_command.h"
#include "lang/lang_string.h"
#include "platform/jpg_resource.h"
#include "platform/locale.h"
#include "platform/post_message.h"
#include "platform/qt_audio_device.h"
#include "views/c_vela_chart.h"
#include "views/map_view.h"

namespace zeb {

namespace {

QRect ToRect(const skin::rect_px& r) {
    return QRect(r.left, r.top, r.width, r.height);
}

// Shows the wait cursor while it lives.
class wait_cursor {
  public:
    wait_cursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~wait_cursor() { QApplication::restoreOverrideCursor(); }
    // Qt keeps override cursors on a stack, so each set needs exactly one restore. A copy would
    // restore a second time and take away a cursor set by someone else.
    wait_cursor(const wait_cursor&) = delete;
    wait_cursor& operator=(const wait_cursor&) = delete;
};

}  // namespace

// startFolder and scanCacheFolder stay unset here, so the program's own folder is listed at start
// and the scan cache is the user's. The slash is added because applicationDirPath() returns the
// folder without one.
view_services view_services::FromSystem() {
    view_services services;
    services.programFolder = QCoreApplication::applicationDirPath() + u'/';
    services.locale = SystemDefaultLocale();
    services.audio = qt_audio_device_factory();
    services.settings = settings_files::Current();
    return services;
}

// Members are built in the order the class declares them, not in the order of this list:
// m_services comes before m_records, which takes its locale. m_trip and m_clips are built after
// m_opener, so the hooks that use them must not be called until construction is done.
C_vela_eye_player_exe_view::C_vela_eye_player_exe_view(QWidget* parent, image_loader loader,
                                                       view_services services)
    : QWidget(parent),
      m_loader(loader ? std::move(loader) : image_loader([this](int number) {
          // The pixel ratio is read at each load, not once here, so an image is made for the
          // screen the view is on at that moment.
          return LoadSkinImage(number, devicePixelRatioF());
      })),
      m_services(std::move(services)),
      m_records(this, m_services.locale),
      m_readouts(
          m_controls, m_player, m_playback, [this](bool shown) { ShowMap(shown); }, this),
      m_opener(
          m_player, m_controls, m_playback, m_readouts,
          opener_hooks{this, &C_vela_eye_player_exe_view::OnMainPicture,
                       &C_vela_eye_player_exe_view::OnPreviewPicture, this, m_services.audio,
                       [this] { DropReportsUntilMark(); }, [this](bool shown) { ShowMap(shown); },
                       [this](const QString&) {
                           // Evaluated for each opening, whatever its path, instead of being fixed
                           // when the view is made.
                           return trip_loading{EventThresholdMilliG(m_services.settings)};
                       },
                       [this](const QString& path, trip_glance glance) {
                           // A clip mark holds a frame index into the open file's offsets, so the
                           // clip panel is told to forget when the data of a newly loaded trip
                           // goes in.
                           m_trip.Apply(path, std::move(glance));
                           m_clips.Forget();
                       },
                       m_services.scanCacheFolder
                           ? std::optional<std::string>(m_services.scanCacheFolder->string())
                           : std::nullopt}) {
    // The image covers the whole view; nothing needs erasing under it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A click on the background takes the keyboard focus from a slider clicked before, and the
    // view then receives the keys no child uses.
    setFocusPolicy(Qt::ClickFocus);
    m_backwardHold.setSingleShot(true);
    // Qt's default coarse timer may be off by about five per cent of the interval; the precise
    // type keeps the hold close to the length StartHold was given.
    m_backwardHold.setTimerType(Qt::PreciseTimer);
    connect(&m_backwardHold, &QTimer::timeout, this, [this] { m_playback.OnBackwardHoldEnded(); });
    connect(&m_records, &record_list_panel::rowSelected, this,
            &C_vela_eye_player_exe_view::OnRecordSelected);
    connect(&m_records, &record_list_panel::rowDoubleClicked, this,
            &C_vela_eye_player_exe_view::OnRecordDoubleClicked);
    connect(&m_records, &record_list_panel::menuRequested, this,
            &C_vela_eye_player_exe_view::ShowRecordListMenu);
}

C_vela_eye_player_exe_view::~C_vela_eye_player_exe_view() {
    // Done in the destructor's body, while all members still exist; their own destruction starts
    // only afterwards. It does nothing when the view was already torn down.
    TearDown();
}

// The order of the steps matters. The controls must exist before filters are installed on them and
// before the panels attach to them, and CreateMapAndChart must precede the trip, clip and folder
// map Attach calls, which take the chart and the map. The folder is scanned near the end, when the
// list and the panels around it are connected.
void C_vela_eye_player_exe_view::OnInitialUpdate() {
    m_programFolder = m_services.programFolder;
    m_controls.CreateVideoWindows(this);
    m_controls.CreateControls(this);
    m_controls.list->installEventFilter(this);
    m_controls.LoadButtonSkins();
    m_controls.LayoutControls();
    m_records.Attach(m_controls.list, m_controls.checkAll);
    m_controls.mainVideo->setGeometry(ToRect(skin::kMainVideo));
    m_controls.mainVideo->show();
    CreateMapAndChart();
    m_controls.SetupSliders();
    m_trip.Attach(m_controls.chart, m_controls.position, &m_records);
    m_clips.Attach(m_controls.chart, m_controls.position);
    m_folderMap.Attach(m_map.get(), &m_records, [this] {
        m_controls.PlacePreview(false);
        ShowMap(true);
    });
    // Lets eventFilter answer a right-click on the picture with the trip menu.
    m_controls.mainVideo->installEventFilter(this);
    m_readouts.StartTimers();
    m_controls.position->EndDrag();
    // No file is open yet. OnChartClick and SeekToFrame both test whether this slider is enabled,
    // so they do nothing until it is.
    m_controls.position->Enable(false);
    m_controls.position->update();
    const QString start =
        m_services.startFolder.isEmpty() ? m_programFolder : m_services.startFolder;
    m_records.ScanRecordFolder(start);
    // With the focus on the view itself, the keyboard commands work before anything has been
    // clicked.
    setFocus(Qt::OtherFocusReason);
}

void C_vela_eye_player_exe_view::customEvent(QEvent* event) {
    const posted_message* message = posted_message::From(event);
    if (!message)
        return QWidget::customEvent(event);
    OnPostedMessage(*message);
}

void C_vela_eye_player_exe_view::OnPostedMessage(const posted_message& message) {
    // Messages still in the queue can arrive after TearDown, when the video windows are gone and
    // their pointers are null.
    if (m_phase == phase::torn_down)
        return;
    switch (message.id()) {
        case view_id::kReportsMark:
            // Never below 0: at -1 the next DropReportsUntilMark would only bring the count back
            // to 0, and no report would be dropped.
            m_pendingMarks = std::max(0, m_pendingMarks - 1);
            return;
        case WM_VIDEO_SPEED:
        case WM_VIDEO_EXTRA:
        case WM_VIDEO_POSITION:
        case WM_VIDEO_SHOWN:
            // Each closing adds one mark, so after two in quick succession the count is 2. Reports
            // between the first and the second mark are still dropped, and those behind the second
            // are taken. WM_VIDEO_CLICK is not among these messages and always gets through.
            if (m_pendingMarks > 0)
                return;
            break;
        default:
            break;
    }
    // The int copies serve ids and slider positions only. The scroll and the video reports below
    // use the message's full-width values, since an int could not hold an address on a 64-bit
    // system.
    const auto wparam = static_cast<int>(message.wparam());
    const auto lparam = static_cast<int>(message.lparam());
    switch (message.id()) {
        case WM_COMMAND:
            return OnCommand(wparam);
        case WM_SLIDER_MOVING:
            return m_playback.OnSliderMoving(wparam, lparam);
        case WM_SLIDER_RELEASED:
            return m_playback.OnSliderReleased(wparam, lparam);
        case WM_HSCROLL:
            // The second parameter carries the address of the slider that scrolled, and scrolling
            // of any other slider is ignored here.
            if (message.lparam() == reinterpret_cast<intptr_t>(m_controls.position))
                m_readouts.OnPositionScroll(message.wparam());
            return;
        case WM_VIDEO_SPEED:
            return m_readouts.OnVideoSpeed(message.lparam());
        case WM_VIDEO_EXTRA:
            return m_readouts.OnVideoExtra(message.lparam());
        case WM_VIDEO_POSITION:
            return m_readouts.OnVideoPosition(message.wparam(), message.lparam());
        case WM_VIDEO_CLICK:
            return m_controls.mainVideo->setFocus(Qt::MouseFocusReason);
        case WM_VIDEO_SHOWN:
            return m_playback.OnVideoShown();
        default:
            return;
    }
}

// The buttons' commands: the transport goes to the playback controller; CAPTURE, PRINT, BACKUP
// and SETUP hand over to their own flows.
void C_vela_eye_player_exe_view::OnCommand(int id) {
    // Whatever the user commands ends a pending turn of backward play to the previous file.
    m_playback.EndBackwardTurn();
    switch (id) {
        case skin::IDC_PLAY:
            return m_playback.OnPlay();
        case skin::IDC_BACK_PLAY:
            return m_playback.OnBackPlay();
        case skin::IDC_PAUSE:
            return m_playback.OnPause();
        case skin::IDC_FIRST:
            return m_playback.OnFirst();
        case skin::IDC_PLAY_STEP:
            return m_playback.OnPlayStep();
        case skin::IDC_BACK_STEP:
            return m_playback.OnBackStep();
        case skin::IDC_CAPTURE: {
            // CAPTURE and PRINT hold playback while they work on the picture on show: forward
            // and backward play go on afterwards at their speed; every other mode stays paused
            // on the same picture.
            player_playback_control control(m_player);
            m_controls.mainVideo->CaptureStill(control, QDir::homePath());
            return;
        }
        case skin::IDC_PRINT: {
            player_playback_control control(m_player);
            m_controls.mainVideo->PrintPicture(control, QDateTime::currentDateTime());
            return;
        }
        case skin::IDC_BACKUP: {
            backup_options options;
            options.program = RunningProgramFiles();
            // "AVI Backup" converts each file on the backup's worker thread, with its GPS track
            // beside.
            options.aviConverter = RealAviConverter();
            RunBackupCommand(this, m_records.recordPaths(), options);
            return;
        }
        case skin::IDC_SETUP:
            RunSetupCommand(this);
            return;
        case skin::IDC_MINIMIZE:
            return window()->showMinimized();
        case skin::IDC_EXIT:
            // Posted, not called, so that this handler has returned before the frame starts to
            // close. Without a parent, window() is the view itself.
            PostMessage(parentWidget() ? parentWidget() : window(), WM_CLOSE, 0, 0);
            return;
        case skin::IDC_OPEN:
            return m_records.OnOpenFolder();
        case skin::IDC_ADD:
            return OnAdd();
        default:
            return;
    }
}

// A key does what its command's button does, and nothing while the button is disabled; as with
// the buttons, it ends a pending turn of backward play.
bool C_vela_eye_player_exe_view::HandleKey(int key, Qt::KeyboardModifiers modifiers) {
    const std::optional<int> command = CommandForKey(key, modifiers);
    if (!command)
        return false;
    if (*command == kPlayPauseCommand) {
        m_playback.PlayPauseKey();
    } else if (*command == kToggleSpeedCommand) {
        m_trip.ToggleSpeed();
    } else if (*command == kClipStartCommand || *command == kClipEndCommand ||
               *command == kClearMarksCommand || *command == kExportClipCommand) {
        OnClipCommand(*command);
    } else if (*command == kFolderMapCommand) {
        m_folderMap.ShowFolderRoutes();
    } else if (*command == kNextEventCommand || *command == kPreviousEventCommand) {
        m_playback.EndBackwardTurn();
        // The slider's position is a frame index, the same unit the trip panel's events and
        // SeekToFrame use. With no event on the wanted side the result is empty and playback stays
        // where it is.
        const int64_t at = m_controls.position->GetPos();
        const std::optional<int64_t> frame = *command == kNextEventCommand
                                                 ? m_trip.NextEventFrame(at)
                                                 : m_trip.PreviousEventFrame(at);
        if (frame)
            SeekToFrame(*frame);
    } else {
        // OnCommand ends the turn too, but it is not reached when the button is disabled; ending
        // it here covers that case as well.
        m_playback.EndBackwardTurn();
        if (m_controls.ButtonEnabled(*command))
            OnCommand(*command);
    }
    // A key that stands for a command counts as used even when it had no effect, for example with
    // its button disabled, so it is not offered to the parent as well.
    return true;
}

void C_vela_eye_player_exe_view::keyPressEvent(QKeyEvent* event) {
    if (HandleKey(event->key(), event->modifiers()))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

// The list keeps its arrow, Home and End keys while it has the focus; Space plays or pauses
// there as everywhere (instead of ticking the current row).
bool C_vela_eye_player_exe_view::eventFilter(QObject* watched, QEvent* event) {
    // The top-level window is watched only so that the map window can follow it. Its events are
    // not consumed, and a view that is its own top-level window is left out.
    if (m_map && watched == window() && watched != this)
        FollowFrame(event->type());
    if ((watched == m_controls.chart || watched == m_controls.mainVideo) &&
        event->type() == QEvent::ContextMenu) {
        ShowTripMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    // A click on the chart seeks there (on the speed curve's legend entry, hides or shows the
    // curve); it does not drag the frame.
    if (watched == m_controls.chart && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The legend lies inside the chart, so it is tested before the seek; otherwise a click
        // meant for the curve would also move playback.
        if (mouse->button() == Qt::LeftButton && m_controls.chart->HasSpeedCurve() &&
            m_controls.chart->SpeedLegendRect().contains(mouse->position().toPoint())) {
            m_trip.ToggleSpeed();
            return true;
        }
        if (mouse->button() == Qt::LeftButton) {
            OnChartClick(mouse->position().toPoint().x());
            return true;
        }
    }
    if (watched == m_controls.list && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            m_playback.TogglePlayPause();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Zooms the main video window around the cursor by 50 pixels a notch.
void C_vela_eye_player_exe_view::wheelEvent(QWheelEvent* event) {
    CVideoWnd* video = m_controls.mainVideo;
    const QPoint cursor = event->globalPosition().toPoint();
    // Compared in screen coordinates, because the wheel event's own position is relative to the
    // view while the zoom needs a point in the video window. With the cursor elsewhere the zoom
    // stays as it is.
    const QRect window(video->mapToGlobal(QPoint(0, 0)), video->size());
    if (window.contains(cursor))
        video->ZoomAround(video->mapFromGlobal(cursor), event->angleDelta().y() > 0 ? 50 : -50);
    QWidget::wheelEvent(event);
}

// A selection previews the row. A tick changes only the tick: building a play list while a
// recording plays does not interrupt it.
void C_vela_eye_player_exe_view::OnRecordSelected(const QString& path) {
    // TearDown clears the list as its last step. A selection change raised by that must not start
    // a preview on the closed player.
    if (m_phase == phase::torn_down)
        return;
    m_readouts.ClearPositionLabels();
    if (path.isEmpty())
        return;
    // The empty list replaces one that ADD may have built, leaving this row alone as the current
    // file.
    m_playback.SetPlayList({}, path);
    // The preview sets the player's idle mode once its first picture is on its way.
    PreviewRecord(path);
}

// A double-click plays the row alone.
void C_vela_eye_player_exe_view::OnRecordDoubleClicked(const QString& path) {
    m_readouts.ClearHasGps();
    // Lives to the end of the function, so it covers both the opening and the start of play and is
    // undone on the early return too.
    const wait_cursor waiting;
    if (path.isEmpty())
        return;
    m_playback.SetPlayList({}, path);
    if (OpenRecord(path))
        m_playback.OnPlay();
}

// ADD plays the ticked rows one after the other.
void C_vela_eye_player_exe_view::OnAdd() {
    m_readouts.ClearHasGps();
    // The old play list is dropped before the ticks are looked at, while the current file is kept.
    // ADD with nothing ticked therefore empties the list and opens nothing.
    m_playback.SetPlayList({}, m_playback.currentFile());
    const wait_cursor waiting;
    const QStringList ticked = m_records.TickedPaths();
    if (ticked.isEmpty())
        return;
    // The first ticked row is both the head of the list and the current file: with A and C ticked,
    // the list is A, C and A is opened.
    m_playback.SetPlayList(ticked, ticked.front());
    if (OpenRecord(ticked.front()))
        m_playback.OnPlay();
}

// The chart spans the recording as the position slider does: a click plays from the frame under
// it, as releasing the slider's thumb there would.
void C_vela_eye_player_exe_view::OnChartClick(int x) {
    const std::vector<int64_t>& offsets = m_playback.frameOffsets();
    CVelaChart* chart = m_controls.chart;
    // An empty list would give the clamp below an upper limit of -1, under its lower limit, which
    // std::clamp does not allow; a width of 0 would divide by zero.
    if (offsets.empty() || !m_controls.position->IsSliderEnabled() || chart->width() <= 0)
        return;
    const auto count = static_cast<int64_t>(offsets.size());
    // With 1000 frames on a chart 400 pixels wide, x = 100 gives 100 * 1000 / 400 = frame 250, and
    // x = 400 gives 1000, clamped to the last frame, 999. The product is formed in 64 bits so that
    // a long recording cannot overflow it.
    const int64_t index = std::clamp<int64_t>(int64_t{x} * count / chart->width(), 0, count - 1);
    m_controls.position->SetPos(static_cast<int>(index));
    m_playback.OnSliderReleased(skin::IDC_POSITION_SLIDER, static_cast<int>(index));
}

void C_vela_eye_player_exe_view::SeekToFrame(int64_t index) {
    const auto count = static_cast<int64_t>(m_playback.frameOffsets().size());
    // An index out of range is refused, not clamped as for a chart click: an event or menu choice
    // that does not fit the open file should not land on some other frame. With no file open the
    // count is 0 and every index is refused.
    if (index < 0 || index >= count || !m_controls.position->IsSliderEnabled())
        return;
    m_controls.position->SetPos(static_cast<int>(index));
    m_playback.OnSliderReleased(skin::IDC_POSITION_SLIDER, static_cast<int>(index));
}

void C_vela_eye_player_exe_view::ShowTripMenu(const QPoint& globalPos) {
    QMenu menu(this);
    std::optional<int64_t> chosen;
    std::optional<int> clipCommand;
    m_clips.FillMenu(menu, CanMarkClip(), m_playback.use() == player_use::playing,
                     [&clipCommand](int command) { clipCommand = command; });
    menu.addSeparator();
    m_trip.FillMenu(menu, [&chosen](int64_t frame) { chosen = frame; });
    // exec runs an event loop of its own, so messages are still handled and the state may change
    // while the menu is open. The callbacks therefore only note the choice, and SeekToFrame and
    // OnClipCommand check their conditions again afterwards.
    menu.exec(globalPos);
    if (chosen)
        SeekToFrame(*chosen);
    if (clipCommand)
        OnClipCommand(*clipCommand);
}

bool C_vela_eye_player_exe_view::CanMarkClip() const {
    return m_playback.use() == player_use::playing && !m_playback.frameOffsets().empty() &&
           m_controls.mainVideo->HasPicture();
}

// A mark goes to the picture on show: its frame in the slider's list (found by its record's
// offset; the slider's position when the picture is not in the list) and its timestamp.
void C_vela_eye_player_exe_view::OnClipCommand(int command) {
    // Clearing comes before the checks because it needs neither an open file nor a picture; the
    // export below needs a file open for playing, and only setting a mark needs a picture too.
    if (command == kClearMarksCommand)
        return m_clips.Clear();
    if (command == kExportClipCommand) {
        if (m_playback.use() != player_use::playing)
            return;
        // A pending turn would move on to the previous file; it is ended first so that the current
        // file and play list handed to the export stay as they are.
        m_playback.EndBackwardTurn();
        m_clips.Export(this, m_playback.currentFile(), m_playback.playList());
        return;
    }
    if (!CanMarkClip())
        return;
    // Taken once into a local, so the mark's frame, time and date all come from the same picture
    // even if a display thread shows the next one meanwhile.
    const decoded_picture picture = m_controls.mainVideo->Picture();
    const std::vector<int64_t>& offsets = m_playback.frameOffsets();
    // The binary search needs the offsets in ascending order. With offsets 0, 4096 and 9000, a
    // picture at 4096 gives frame 1; one at 5000 stops at 9000, which is not equal, so the
    // slider's position is used. The end is tested before the entry is read.
    const auto at = std::lower_bound(offsets.begin(), offsets.end(), picture.frame_offset);
    clip_mark mark;
    mark.frame = at != offsets.end() && *at == picture.frame_offset ? at - offsets.begin()
                                                                    : m_controls.position->GetPos();
    mark.time_ms = picture.timestamp;
    mark.date_time = picture.date_time;
    if (command == kClipStartCommand)
        m_clips.SetStart(mark);
    else
        m_clips.SetEnd(mark);
}

void C_vela_eye_player_exe_view::ShowRecordListMenu(const QPoint& globalPos) {
    QMenu menu(this);
    QAction* routes = menu.addAction(
        GetLangString(u"MENU_FOLDER_MAP"_qs, u"Every route of the folder on the map (Ctrl+M)"_qs));
    routes->setEnabled(!m_records.recordPaths().empty() && !m_folderMap.Busy());
    bool chosen = false;
    // The menu is the connection's context object, so the connection, which refers to a local
    // variable, ends with the menu.
    connect(routes, &QAction::triggered, &menu, [&chosen] { chosen = true; });
    menu.exec(globalPos);
    if (chosen)
        m_folderMap.ShowFolderRoutes();
}

void C_vela_eye_player_exe_view::DropReportsUntilMark() {
    // Relies on messages arriving in the order they were posted: reports already queued lie ahead
    // of the mark and are met while the count is above 0.
    ++m_pendingMarks;
    PostMessage(this, view_id::kReportsMark, 0, 0);
}

void C_vela_eye_player_exe_view::OnMainPicture(const decoded_picture* picture, void* context) {
    if (!picture || !context)
        return;
    const view_controls& controls = static_cast<C_vela_eye_player_exe_view*>(context)->m_controls;
    // Channel 0 goes to the main window and channel 1 to the preview window; pictures of other
    // channels are dropped. The window pointers are read without a lock on a display thread, so
    // they may change only while no such thread runs.
    CVideoWnd* window = picture->channel == 0   ? controls.mainVideo
                        : picture->channel == 1 ? controls.previewVideo
                                                : nullptr;
    if (window)
        window->ShowPicture(*picture, 0);
}

void C_vela_eye_player_exe_view::OnPreviewPicture(const decoded_picture* picture, void* context) {
    // For a preview both channels go to the preview window, and the main window keeps what it
    // shows.
    if (!picture || !context || (picture->channel != 0 && picture->channel != 1))
        return;
    static_cast<C_vela_eye_player_exe_view*>(context)->m_controls.previewVideo->ShowPicture(
        *picture, 1);
}

// This and the following overrides let the playback controller read the sliders and buttons, open
// files and run its hold timer without knowing any widget.
int C_vela_eye_player_exe_view::SpeedPosition() const {
    return m_controls.speed->GetPos();
}

void C_vela_eye_player_exe_view::SetSpeedPosition(int position) {
    m_controls.speed->SetPos(position);
}

int C_vela_eye_player_exe_view::VolumePosition() const {
    return m_controls.volume->GetPos();
}

bool C_vela_eye_player_exe_view::CommandEnabled(int id) const {
    return m_controls.ButtonEnabled(id);
}

void C_vela_eye_player_exe_view::EnableGroupA(bool pauseEnabled) {
    m_controls.EnableGroupA(pauseEnabled);
}

shown_picture C_vela_eye_player_exe_view::MainPicture() const {
    const CVideoWnd* video = m_controls.mainVideo;
    const bool shown = video->HasPicture();
    const decoded_picture picture = video->Picture();
    // The offset and the frame rate are of use only when the first value is true. The index offset
    // is a different field from the frame offset that OnClipCommand looks up.
    return {shown, picture.index_offset, picture.frame_rate};
}

bool C_vela_eye_player_exe_view::OpenRecord(const QString& path) {
    return m_opener.OpenRecord(path);
}

void C_vela_eye_player_exe_view::PreviewRecord(const QString& path) {
    m_opener.PreviewRecord(path);
}

void C_vela_eye_player_exe_view::StartHold(std::chrono::milliseconds hold) {
    // Starting a running timer restarts it, so only the latest hold counts; its end is reported to
    // OnBackwardHoldEnded.
    m_backwardHold.start(hold);
}

void C_vela_eye_player_exe_view::StopHold() {
    m_backwardHold.stop();
}

void C_vela_eye_player_exe_view::TearDown() {
    if (m_phase == phase::torn_down)
        return;
    // Set before anything is stopped, so that a second call, a queued message or a list selection
    // arriving during the steps below returns at once.
    m_phase = phase::torn_down;
    // Whatever could still use the player or the map is stopped first: the preview, the folder
    // map's work, the timers and a pending backward turn. Only then is the player closed.
    m_opener.CancelPreview();
    m_folderMap.Stop();
    m_readouts.StopTimers();
    m_playback.EndBackwardTurn();
    m_player.pause();
    m_player.close(false);
    // The transform is stopped as well before the video windows go, so that no display thread
    // can still be inside a picture callback when they are destroyed.
    m_player.close(true);
    // Goes through the addresses of the members so that each can be set to null after the delete.
    // A view that never had its initial update has no windows, hence the null test.
    for (CVideoWnd** window : {&m_controls.mainVideo, &m_controls.previewVideo}) {
        if (!*window)
            continue;
        (*window)->ClearPicture();
        (*window)->CloseDisplay();
        delete *window;
        *window = nullptr;
    }
    // This plain pointer is cleared before the map's owner destroys it, so it never points at a
    // dead window.
    m_controls.map = nullptr;
    m_map.reset();
    m_records.Clear();
}

}  // namespace zeb
