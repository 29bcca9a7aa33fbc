#include "app/record_opener.h"

#include <QDir>
#include <QFile>
#include <optional>
#include <system_error>

#include "app/playback_controller.h"
#include "app/readout_panel.h"
#include "app/record_list.h"
#include "app/record_loading.h"
#include "app/view_controls.h"
#include "controls/bitmap_slider.h"
#include "controls/skin_layout.h"
#include "display/video_wnd.h"
#include "engine/playback_mode.h"
#include "lang/lang_string.h"
#include "platform/dialogs.h"
#include "player/client_site.h"
#include "views/c_vela_chart.h"

namespace zeb {

record_opener::record_opener(CClientSite& player, view_controls& controls,
                             playback_controller& playback, readout_panel& readouts,
                             opener_hooks hooks)
    : m_player(player),
      m_controls(controls),
      m_playback(playback),
      m_readouts(readouts),
      m_hooks(std::move(hooks)) {}

record_opener::~record_opener() {
    CancelPreview();
}

source_open_params record_opener::MakeOpenParams(const QString& path) const {
    source_open_params params;
    params.kind = 2;
    params.file_name = QFile::encodeName(path).toStdString();
    params.reserved_id = -1;
    params.open_kind = 2;
    params.audio_factory = m_hooks.audio;
    params.scan_cache_folder = m_hooks.scanCacheFolder;
    return params;
}

void record_opener::BeginOpen() {
    m_previewedPath.clear();
    m_playback.EndBackwardTurn();
    m_controls.position->EndDrag();
    m_controls.position->Enable(false);
    m_controls.position->update();
    m_playback.SetUse(player_use::none);
    m_readouts.BeginOpen();
}

bool record_opener::CheckReadable(const QString& path, bool tell) {
    const std::optional<QString> reason = RecordFileReadError(path);
    if (!reason)
        return true;
    if (tell) {
        Dialogs().ShowMessageBox(
            m_hooks.view,
            GetLangString(u"FILE_UNREADABLE"_qs, u"The record file cannot be read."_qs) +
                u"\n\n"_qs + QDir::toNativeSeparators(path) + u": "_qs + *reason,
            GetLangString(u"MESSAGE_TITLE"_qs, u"ZEB Manager"_qs), MB_ICONERROR);
    }
    return false;
}

bool record_opener::OpenRecord(const QString& path) {
    CancelPreview();
    const bool previewed = m_previewedPath == path;
    BeginOpen();
    // Its zoom stays.
    m_controls.mainVideo->SetZoomCentre(QPoint(0, 0));
    source_open_params params = MakeOpenParams(path);
    m_player.pause();
    m_player.close(true);
    m_hooks.dropReports();
    m_controls.mainVideo->ClearPicture();
    if (!previewed)
        m_controls.previewVideo->ClearPicture();
    // A file that cannot be read is not an invalid one; and a FIFO is never given to the
    // player, whose open would wait for a writer.
    if (!CheckReadable(path, true)) {
        ShowNothingOpen();
        return false;
    }
    // The open and every whole-file scan run on the loading worker; meanwhile the timers and
    // the video windows' reports leave the player alone.
    m_playback.SetUse(player_use::loading);
    open_request request{std::move(params), m_hooks.mainPicture, m_hooks.context};
    loaded_record loaded =
        RunGSensorLoading(m_player, request, m_controls.chart, m_hooks.view,
                          m_hooks.tripRequest ? m_hooks.tripRequest(path) : trip_loading{});
    if (!loaded.opened) {
        ShowNothingOpen();
        return false;
    }
    const auto frames = static_cast<int>(loaded.FrameCount());
    if (frames == 0) {
        m_player.close(true);
        ShowNothingOpen();
        Dialogs().ShowMessageBox(
            m_hooks.view, GetLangString(u"INVALID_FILE"_qs, u"Invalid Record File."_qs),
            GetLangString(u"MESSAGE_TITLE"_qs, u"ZEB Manager"_qs), MB_ICONERROR);
        return false;
    }
    m_controls.position->SetRange(0, frames);
    m_readouts.ClearHasGps();
    // The first picture is asked for before the rest is applied: it comes on the player's
    // threads while the trip at a glance is finished and the view takes the loaded lists,
    // all before any event of the user or the player is handled here.
    m_playback.SetUse(player_use::playing);
    m_player.play(kModeFirstGroup);
    FinishLoading(loaded);
    m_playback.SetFrameOffsets(std::move(loaded.frameOffsets));
    if (m_hooks.tripLoaded)
        m_hooks.tripLoaded(path, std::move(loaded.glance));
    m_readouts.ApplyLoaded(std::move(loaded));
    m_readouts.ShowGpsForOpenedFile();
    m_controls.position->Enable(true);
    m_controls.position->update();
    m_controls.EnableButton(skin::IDC_PLAY, false);
    m_controls.EnableButton(skin::IDC_FIRST, true);
    m_controls.EnableButton(skin::IDC_SETUP, true);
    m_controls.EnableButton(skin::IDC_PAUSE, true);
    return true;
}

// After an open that failed the player holds nothing: nothing of the file before may stay on
// show, as it would be read as the failed file's.
void record_opener::ShowNothingOpen() {
    m_playback.SetUse(player_use::none);
    ForgetPlayedFile();
    m_controls.DisableTransport();
}

void record_opener::ForgetPlayedFile() {
    m_playback.SetFrameOffsets({});
    m_readouts.ForgetPlayedFile();
    m_controls.position->SetRange(0, 0);
    m_controls.position->SetPos(0);
    m_readouts.ClearReadouts();
    m_controls.mainVideo->ClearPicture();
    m_controls.previewVideo->ClearPicture();
    m_hooks.showMap(false);
    m_controls.PlacePreview(true);
    m_controls.chart->ClearChart();
    if (m_hooks.tripLoaded)
        m_hooks.tripLoaded(QString(), trip_glance{});
}

void record_opener::PreviewRecord(const QString& path) {
    CancelPreview();
    BeginOpen();
    m_player.pause();
    m_player.close(true);
    m_hooks.dropReports();
    source_open_params params = MakeOpenParams(path);
    m_controls.mainVideo->SetZoomCentre(QPoint(0, 0));
    m_player.pause();
    m_player.close(true);
    // What the preview shows is this file's alone: none of the file played before.
    ForgetPlayedFile();
    // The transport plays the file opened for playing, in the main window; a preview has none
    // (a double-click or ADD plays the row). A file that cannot be read is said so when it is
    // opened for playing.
    m_controls.DisableTransport();
    if (!CheckReadable(path, false))
        return;
    m_playback.SetUse(player_use::loading);
    m_previewCancel.store(false);
    params.open_control.cancel = &m_previewCancel;
    const uint64_t serial = ++m_previewSerial;
    auto search = [this, serial, path, params = std::move(params)]() mutable {
        const bool opened = m_player.open(&params, m_hooks.previewPicture, m_hooks.context, false);
        QMetaObject::invokeMethod(
            m_hooks.view, [this, serial, opened, path] { FinishPreview(serial, opened, path); },
            Qt::QueuedConnection);
    };
    m_hooks.view->setCursor(Qt::BusyCursor);
    try {
        m_previewThread = std::thread(std::move(search));
    } catch (const std::system_error&) {
        search();  // no thread to be had: the search waits here instead
    }
}

void record_opener::FinishPreview(uint64_t serial, bool opened, const QString& path) {
    if (serial != m_previewSerial)
        return;  // a later open or preview has begun, or this one was abandoned
    if (m_previewThread.joinable())
        m_previewThread.join();
    m_hooks.view->unsetCursor();
    if (!opened) {
        m_playback.SetUse(player_use::none);
        return;
    }
    m_playback.SetUse(player_use::preview);
    m_previewedPath = path;
    m_player.play(kModeStepForward);
    m_player.set_mode_value(kModeIdle);
}

void record_opener::CancelPreview() {
    if (!m_previewThread.joinable())
        return;
    m_previewCancel.store(true);
    m_previewThread.join();
    ++m_previewSerial;  // its queued result, if any, is dropped
    m_hooks.view->unsetCursor();
    m_playback.SetUse(player_use::none);
}

}  // namespace zeb
