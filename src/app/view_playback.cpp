// The playback panel of the main view: opening a recording for playing or for a preview, the
// picture callbacks, the transport buttons, the sliders, the wheel zoom and the command buttons
// that hand over to other parts.

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "app/main_view.h"
#include "app/speed_levels.h"
#include "app/view_ids.h"
#include "controls/bitmap_slider.h"
#include "controls/label.h"
#include "controls/skin_layout.h"
#include "controls/ui_track_look_button.h"
#include "device/setup_command.h"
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
}

void C_vela_eye_player_exe_view::OpenRecord(const QString& path) {
    BeginOpen();
    ResetZoomCentre();
    source_open_params params = MakeOpenParams(path);
    m_player.pause();
    m_player.close(true);
    m_mainVideo->ClearPicture();
    if (!m_player.open(&params, &C_vela_eye_player_exe_view::OnMainPicture, this, false))
        return;
    m_openedPath = params.file_name;
    m_frameOffsets = m_player.get_index_list(4);
    if (m_frameOffsets.empty()) {
        m_player.close(true);
        Dialogs().ShowMessageBox(
            this, GetLangString(u"INVALID_FILE"_qs, u"Invalid Record File."_qs),
            GetLangString(u"MESSAGE_TITLE"_qs, u"ZEB Manager"_qs), MB_ICONERROR);
        return;
    }
    m_position->SetRange(0, static_cast<int>(m_frameOffsets.size()));
    m_bHasGps = 0;
    LoadGSensor();
    ShowGpsForOpenedFile();
    m_player.play(kModeFirstGroup);
    m_position->Enable(true);
    m_position->update();
    EnableButton(skin::IDC_PLAY, false);
    EnableButton(skin::IDC_FIRST, true);
    EnableButton(skin::IDC_SETUP, true);
    EnableButton(skin::IDC_PAUSE, true);
}

void C_vela_eye_player_exe_view::ShowGpsForOpenedFile() {
    CLabel* indicator = label(view_id::kGpsIndicator);
    if (m_bHasGps) {
        PlacePreview(false);
        indicator->SetTextColor(QColor(255, 0, 0));
        indicator->repaint();
        indicator->SetText(u"\u25CFGPS >>"_qs);
        indicator->repaint();
        if (m_dLatitude == m_shownLatitude && m_dLongitude == m_shownLongitude) {
            m_dLatitude = m_dLongitude = 0;
        } else {
            m_shownLatitude = m_dLatitude;
            m_shownLongitude = m_dLongitude;
        }
        if (m_dLatitude == 0 || m_dLongitude == 0) {
            m_bMapShown = false;
        } else {
            m_map->ShowPosition(m_dLatitude, m_dLongitude);
            ShowMap(true);
            m_bMapShown = true;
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

void C_vela_eye_player_exe_view::PreviewRecord(const QString& path) {
    BeginOpen();
    m_player.pause();
    m_player.close(true);
    source_open_params params = MakeOpenParams(path);
    ResetZoomCentre();
    m_player.pause();
    m_player.close(true);
    m_mainVideo->ClearPicture();
    if (!m_player.open(&params, &C_vela_eye_player_exe_view::OnPreviewPicture, this, false))
        return;
    m_previewedPath = path;
    ShowMap(false);
    PlacePreview(true);
    m_player.play(kModeStepForward);
    EnableButton(skin::IDC_PLAY, false);
    EnableButton(skin::IDC_FIRST, false);
    EnableButton(skin::IDC_PAUSE, false);
    m_chart->ClearChart();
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
    EnableButton(skin::IDC_PAUSE, true);
    // The elapsed time rides along under the thumb, up to the slider's right end.
    if (x > 643.0)
        return;
    const int left = static_cast<int>(std::trunc(x)) + 24;
    if (left <= 643 && left != 619)
        label(view_id::kElapsed)
            ->setGeometry(std::min(left, 618), kElapsedTop, kElapsedWidth, kElapsedHeight);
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
