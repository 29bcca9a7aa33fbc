// The playback panel of the main view: opening a recording for playing or for a preview, the
// picture callbacks, the transport buttons, the sliders, the wheel zoom and the command buttons
// that hand over to other parts.

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>

#include "app/main_view.h"
#include "app/readout_text.h"
#include "app/record_list.h"
#include "app/speed_levels.h"
#include "app/view_ids.h"
#include "controls/bitmap_slider.h"
#include "controls/label.h"
#include "controls/skin_layout.h"
#include "controls/ui_track_look_button.h"
#include "device/setup_command.h"
#include "display/overlay_text.h"
#include "display/playback_hold.h"
#include "display/video_wnd.h"
#include "engine/playback_mode.h"
#include "export/avi_backup.h"
#include "export/backup_command.h"
#include "lang/lang_string.h"
#include "platform/dialogs.h"
#include "platform/post_message.h"
#include "views/c_vela_chart.h"
#include "views/map_view.h"

namespace zeb {

namespace {

// The buttons that every transport command enables.
constexpr std::array<int, 8> kGroupA{skin::IDC_FIRST,  skin::IDC_BACK_STEP, skin::IDC_BACK_PLAY,
                                     skin::IDC_PLAY,   skin::IDC_PLAY_STEP, skin::IDC_PRINT,
                                     skin::IDC_BACKUP, skin::IDC_CAPTURE};

constexpr int kChartWidth = skin::kChart.width;
constexpr int kElapsedTop = 699;
constexpr int kElapsedWidth = 50;
constexpr int kElapsedHeight = 10;
constexpr int kElapsedRightmost = 618;  // the label's left edge at the slider's right end
constexpr double kNoFixDegrees = -9.0;

}  // namespace

source_open_params C_vela_eye_player_exe_view::MakeOpenParams(const QString& path) const {
    source_open_params params;
    params.kind = 2;
    params.file_name = QFile::encodeName(path).toStdString();
    params.reserved_id = -1;
    params.open_kind = 2;
    params.audio_factory = m_services.audio;
    return params;
}

void C_vela_eye_player_exe_view::EndPositionDrag() {
    m_position->EndDrag();
}

void C_vela_eye_player_exe_view::EnableButton(int id, bool enabled) {
    if (CUITrackLookButton* b = button(id))
        b->setEnabled(enabled);
}

void C_vela_eye_player_exe_view::EnableGroupA(bool pauseEnabled) {
    for (int id : kGroupA)
        EnableButton(id, true);
    EnableButton(skin::IDC_PAUSE, pauseEnabled);
}

void C_vela_eye_player_exe_view::ResetZoomCentre() {
    // Its m_zoom stays.
    const std::lock_guard lock(m_mainVideo->m_ownerLock);
    m_mainVideo->m_zoomCentre = QPoint(0, 0);
}

void C_vela_eye_player_exe_view::BeginOpen() {
    m_previewedPath.clear();
    EndBackwardTurn();
    m_reportedIndex = kNoReportedIndex;
    EndPositionDrag();
    m_position->Enable(false);
    m_position->update();
    m_use = player_use::none;
    m_dLatitude = m_dLongitude = 0;
    ClearReadouts();
}

bool C_vela_eye_player_exe_view::CheckReadable(const QString& path, bool tell) {
    const std::optional<QString> reason = RecordFileReadError(path);
    if (!reason)
        return true;
    if (tell) {
        Dialogs().ShowMessageBox(
            this,
            GetLangString(u"FILE_UNREADABLE"_qs, u"The record file cannot be read."_qs) +
                u"\n\n"_qs + QDir::toNativeSeparators(path) + u": "_qs + *reason,
            GetLangString(u"MESSAGE_TITLE"_qs, u"ZEB Manager"_qs), MB_ICONERROR);
    }
    return false;
}

bool C_vela_eye_player_exe_view::OpenRecord(const QString& path) {
    const bool previewed = m_previewedPath == path;
    BeginOpen();
    ResetZoomCentre();
    source_open_params params = MakeOpenParams(path);
    m_player.pause();
    m_player.close(true);
    DropReportsUntilMark();
    m_mainVideo->ClearPicture();
    if (!previewed)
        m_previewVideo->ClearPicture();
    // A file that cannot be read is not an invalid one; and a FIFO is never given to the
    // player, whose open would wait for a writer.
    if (!CheckReadable(path, true) ||
        !m_player.open(&params, &C_vela_eye_player_exe_view::OnMainPicture, this, false)) {
        ShowNothingOpen();
        return false;
    }
    m_openedPath = params.file_name;
    m_frameOffsets = m_player.get_index_list(kIndexListFrames);
    if (m_frameOffsets.empty()) {
        m_player.close(true);
        ShowNothingOpen();
        Dialogs().ShowMessageBox(
            this, GetLangString(u"INVALID_FILE"_qs, u"Invalid Record File."_qs),
            GetLangString(u"MESSAGE_TITLE"_qs, u"ZEB Manager"_qs), MB_ICONERROR);
        return false;
    }
    m_position->SetRange(0, static_cast<int>(m_frameOffsets.size()));
    m_bHasGps = 0;
    LoadGSensor();
    ShowGpsForOpenedFile();
    m_use = player_use::playing;
    m_player.play(kModeFirstGroup);
    m_position->Enable(true);
    m_position->update();
    EnableButton(skin::IDC_PLAY, false);
    EnableButton(skin::IDC_FIRST, true);
    EnableButton(skin::IDC_SETUP, true);
    EnableButton(skin::IDC_PAUSE, true);
    return true;
}

void C_vela_eye_player_exe_view::ClearReadouts() {
    SetLabelText(view_id::kElapsed, QString());
    for (int id : {view_id::kGX, view_id::kGY, view_id::kGZ, view_id::kLatitude,
                   view_id::kLongitude, view_id::kGpsIndicator})
        SetLabelText(id, QString());
    SetLabelText(view_id::kSpeedKmh, u"0.0"_qs);
    SetLabelText(view_id::kSpeedMph, u"0.0"_qs);
    SetLabelText(view_id::kExtra, u"0"_qs);
    m_elapsedFrom = {};
}

void C_vela_eye_player_exe_view::DisableTransport() {
    for (int id : {skin::IDC_PLAY, skin::IDC_BACK_PLAY, skin::IDC_PAUSE, skin::IDC_FIRST,
                   skin::IDC_PLAY_STEP, skin::IDC_BACK_STEP})
        EnableButton(id, false);
}

// After an open that failed the player holds nothing: nothing of the file before may stay on
// show, as it would be read as the failed file's.
void C_vela_eye_player_exe_view::ShowNothingOpen() {
    m_use = player_use::none;
    ForgetPlayedFile();
    DisableTransport();
}

// What the view keeps of the file opened for playing, from its offsets to its chart, and the
// pictures on show; the preview window shows the idle picture in its own place.
void C_vela_eye_player_exe_view::ForgetPlayedFile() {
    m_frameOffsets.clear();
    m_gX.clear();
    m_gY.clear();
    m_gZ.clear();
    m_track.clear();
    m_trackCall.clear();
    m_map->ShowTrackCallText(m_trackCall);
    m_bHasGps = 0;
    m_bMapShown = false;
    m_position->SetRange(0, 0);
    m_position->SetPos(0);
    ClearReadouts();
    m_mainVideo->ClearPicture();
    m_previewVideo->ClearPicture();
    ShowMap(false);
    PlacePreview(true);
    m_chart->ClearChart();
}

void C_vela_eye_player_exe_view::ShowGpsForOpenedFile() {
    CLabel* indicator = label(view_id::kGpsIndicator);
    if (m_bHasGps) {
        PlacePreview(false);
        indicator->SetTextColor(QColor(255, 0, 0));
        indicator->repaint();
        indicator->SetText(u"\u25CFGPS >>"_qs);
        indicator->repaint();
        // The map comes up at once with the file's first fix, instead of waiting for the
        // position to change; without any fix the pane waits for one.
        if (const std::optional<std::pair<double, double>> fix = FirstFix()) {
            std::tie(m_dLatitude, m_dLongitude) = *fix;
            m_shownLatitude = m_dLatitude;
            m_shownLongitude = m_dLongitude;
            m_map->ShowPosition(m_dLatitude, m_dLongitude);
            ShowMap(true);
            m_bMapShown = true;
            SetLabelText(view_id::kLatitude, LatitudeText(m_dLatitude));
            SetLabelText(view_id::kLongitude, LongitudeText(m_dLongitude));
        } else {
            m_bMapShown = false;
        }
    } else {
        PlacePreview(true);
        ShowMap(false);
        indicator->SetText(QString());
        update();
    }
    // The whole route of the file, drawn once the page can take it.
    m_map->ShowTrackCallText(m_trackCall);
}

// The first position of the track as the video window reports it (in steps of 1/10000
// degree), so that the first picture's report does not move the map again. Neither a no-fix
// value nor a zero coordinate is a position.
std::optional<std::pair<double, double>> C_vela_eye_player_exe_view::FirstFix() const {
    for (const auto& [latitude, longitude] : m_track) {
        const double lat = static_cast<int32_t>(CoordinateMessageValue(latitude)) / 10000.0;
        const double lon = static_cast<int32_t>(CoordinateMessageValue(longitude)) / 10000.0;
        if (lat != 0 && lon != 0 && lat != kNoFixDegrees && lon != kNoFixDegrees)
            return std::pair(lat, lon);
    }
    return std::nullopt;
}

void C_vela_eye_player_exe_view::PreviewRecord(const QString& path) {
    BeginOpen();
    m_player.pause();
    m_player.close(true);
    DropReportsUntilMark();
    source_open_params params = MakeOpenParams(path);
    ResetZoomCentre();
    m_player.pause();
    m_player.close(true);
    // What the preview shows is this file's alone: none of the file played before.
    ForgetPlayedFile();
    // The transport plays the file opened for playing, in the main window; a preview has none
    // (a double-click or ADD plays the row). A file that cannot be read is said so when it is
    // opened for playing.
    DisableTransport();
    if (!CheckReadable(path, false) ||
        !m_player.open(&params, &C_vela_eye_player_exe_view::OnPreviewPicture, this, false))
        return;
    m_use = player_use::preview;
    m_previewedPath = path;
    m_player.play(kModeStepForward);
}

// Both run on the engine's display threads.
// Both run on the engine's display threads; the windows live until the player has stopped
// those threads (TearDown).
void C_vela_eye_player_exe_view::OnMainPicture(const decoded_picture* picture, void* context) {
    if (!picture || !context)
        return;
    auto* view = static_cast<C_vela_eye_player_exe_view*>(context);
    CVideoWnd* window = picture->channel == 0   ? view->m_mainVideo
                        : picture->channel == 1 ? view->m_previewVideo
                                                : nullptr;
    if (!window)
        return;
    const std::lock_guard lock(window->m_ownerLock);
    window->ShowPicture(*picture, 0);
}

void C_vela_eye_player_exe_view::OnPreviewPicture(const decoded_picture* picture, void* context) {
    if (!picture || !context || (picture->channel != 0 && picture->channel != 1))
        return;
    CVideoWnd* window = static_cast<C_vela_eye_player_exe_view*>(context)->m_previewVideo;
    const std::lock_guard lock(window->m_ownerLock);
    window->ShowPicture(*picture, 1);
}

int C_vela_eye_player_exe_view::SnapSpeedSlider() {
    const speed_level level = SnapSpeed(m_speed->GetPos());
    m_speed->SetPos(level.position);
    return level.code;
}

void C_vela_eye_player_exe_view::ApplyVolume() {
    if (c_vela_eye_media_source* source = m_player.source())
        source->set_volume(m_volume->GetPos());
}

void C_vela_eye_player_exe_view::OnPlay() {
    m_player.play(kModeForward);
    const int code = SnapSpeedSlider();
    ApplyVolume();
    m_player.set_speed(code);
    EnableGroupA(true);
}

void C_vela_eye_player_exe_view::OnBackPlay() {
    m_player.play(kModeBackward);
    m_player.set_speed(SnapSpeedSlider());
    EnableGroupA(true);
}

void C_vela_eye_player_exe_view::OnPause() {
    m_player.pause();
    EnableGroupA(false);
}

void C_vela_eye_player_exe_view::OnFirst() {
    m_player.pause();
    m_player.play(kModeFirstGroup);
    EnableGroupA(false);
}

void C_vela_eye_player_exe_view::OnPlayStep() {
    m_player.play(kModeStepForward);
    EnableGroupA(false);
}

void C_vela_eye_player_exe_view::OnBackStep() {
    m_player.play(kModeStepBackward);
    EnableGroupA(false);
}

void C_vela_eye_player_exe_view::TogglePlayPause() {
    const int mode = m_player.get_mode();
    const CUITrackLookButton* pause = button(skin::IDC_PAUSE);
    const CUITrackLookButton* play = button(skin::IDC_PLAY);
    if ((mode == kModeForward || mode == kModeBackward) && pause && pause->isEnabled())
        OnPause();
    else if (play && play->isEnabled())
        OnPlay();
}

// CAPTURE and PRINT hold playback while they work on the picture on show: forward and backward
// play go on afterwards at their speed; every other mode stays paused on the same picture.
void C_vela_eye_player_exe_view::OnCapture() {
    if (m_mainVideo == nullptr)
        return;
    player_playback_control control(m_player);
    m_mainVideo->CaptureStill(control, QDir::homePath());
}

void C_vela_eye_player_exe_view::OnPrint() {
    if (m_mainVideo == nullptr)
        return;
    player_playback_control control(m_player);
    m_mainVideo->PrintPicture(control, QDateTime::currentDateTime());
}

void C_vela_eye_player_exe_view::OnBackup() {
    backup_options options;
    options.program = RunningProgramFiles();
    // "AVI Backup" converts each file on the backup's worker thread, with its GPS track beside.
    options.aviConverter = RealAviConverter();
    RunBackupCommand(this, m_recordPaths, options);
}

void C_vela_eye_player_exe_view::OnSetup() {
    RunSetupCommand(this);
}

void C_vela_eye_player_exe_view::OnMinimize() {
    window()->showMinimized();
}

void C_vela_eye_player_exe_view::OnExit() {
    PostMessage(parentWidget() ? parentWidget() : window(), WM_CLOSE, 0, 0);
}

void C_vela_eye_player_exe_view::OnSliderMoving(int id, int position) {
    if (id == skin::IDC_SPEED_SLIDER) {
        const speed_level level = SnapSpeed(position);
        m_speed->SetPos(level.position);
        if (level.position == kNormalSpeedPosition && m_player.get_mode() == kModeForward)
            m_player.play(kModeForward);
    } else if (id == skin::IDC_VOLUME_SLIDER) {
        ApplyVolume();
    }
}

void C_vela_eye_player_exe_view::OnSliderReleased(int id, int position) {
    if (id == skin::IDC_POSITION_SLIDER) {
        EndBackwardTurn();
        OnPlay();
        const bool inside = position >= 0 && static_cast<size_t>(position) < m_frameOffsets.size();
        const int64_t offset = inside ? m_frameOffsets[static_cast<size_t>(position)] : -1;
        m_player.seek(offset, static_cast<int>(m_frameOffsets.size()));
    } else if (id == skin::IDC_SPEED_SLIDER) {
        const int code = SnapSpeedSlider();
        if (m_player.is_open())
            m_player.set_speed(code);
    }
}

void C_vela_eye_player_exe_view::OnPositionScroll(intptr_t wparam) {
    const int position = ScrollHighWord(wparam);
    const int span = m_position->GetRangeMax() - m_position->GetRangeMin();
    const double x = span != 0 ? (static_cast<double>(kChartWidth) / span) * position : 0.0;
    m_chart->m_cursorPos = x;
    m_chart->m_cursorColour = kChartCursor;
    m_chart->RedrawWindow();
    if (m_use == player_use::playing)
        EnableButton(skin::IDC_PAUSE, true);
    // The elapsed time rides along under the thumb, kept inside the slider at its right end; a
    // position past the range (no frame on show) moves nothing.
    if (position > m_position->GetRangeMax())
        return;
    const int left = static_cast<int>(std::trunc(x)) + 24;
    label(view_id::kElapsed)
        ->setGeometry(std::min(left, kElapsedRightmost), kElapsedTop, kElapsedWidth,
                      kElapsedHeight);
}

// The chart spans the recording as the position slider does: a click plays from the frame under
// it, as releasing the slider's thumb there would.
void C_vela_eye_player_exe_view::OnChartClick(int x) {
    if (m_frameOffsets.empty() || !m_position->IsSliderEnabled() || m_chart->width() <= 0)
        return;
    const int64_t count = static_cast<int64_t>(m_frameOffsets.size());
    const int64_t index = std::clamp<int64_t>(int64_t{x} * count / m_chart->width(), 0, count - 1);
    m_position->SetPos(static_cast<int>(index));
    OnSliderReleased(skin::IDC_POSITION_SLIDER, static_cast<int>(index));
}

// Zooms the main video window around the cursor by 50 pixels a notch.
void C_vela_eye_player_exe_view::wheelEvent(QWheelEvent* event) {
    {
        const std::lock_guard lock(m_mainVideo->m_ownerLock);
        const QPoint cursor = event->globalPosition().toPoint();
        const QRect window(m_mainVideo->mapToGlobal(QPoint(0, 0)), m_mainVideo->size());
        if (window.contains(cursor)) {
            m_mainVideo->m_zoomCentre = m_mainVideo->mapFromGlobal(cursor);
            const int delta = event->angleDelta().y();
            m_mainVideo->m_zoom = std::max(0, m_mainVideo->m_zoom + (delta > 0 ? 50 : -50));
        }
    }
    QWidget::wheelEvent(event);
}

}  // namespace zeb
