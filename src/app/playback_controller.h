#pragma once
// The playback controller of the main view: the transport commands, the speed and volume, the
// seek of the position slider, the play list with its advance at the end of a file, and the turn
// of backward play to the previous file of the list, held as one state. It has no widgets: it
// drives an IPlayer and asks its host for what the window holds (the sliders' positions, the
// buttons' states, the picture on show, the opening of files and a one-shot timer).
//
// Thread: user-interface thread only, like every IPlayer call. Ownership: it owns the play list,
// the frame offsets of the file opened for playing and its state; the player and the host are
// neither, and both outlive it.

#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <vector>

#include "player/i_player.h"

namespace zeb {

// What the player has open: the read-outs, the position slider and the transport follow a file
// opened for playing only; while its loading runs, nothing reads the player but the loading.
enum class player_use { none, loading, playing, preview };

// Backward play that reached the start of a file moves to the previous file of the play list and
// goes on backward from its last group once that group is on show. Each of the two pictures at
// the turn stays up for the hold of a backward picture first, as every other group's does.
enum class backward_turn { none, holding_first_group, awaiting_last_group, holding_last_group };

// The main window's picture as the end-of-file check needs it.
struct shown_picture {
    bool shown = false;
    int64_t index_offset = 0;  // the index record of its group
    int frame_rate = 0;
};

class playback_host {
  public:
    virtual ~playback_host() = default;
    virtual int SpeedPosition() const = 0;
    virtual void SetSpeedPosition(int position) = 0;
    virtual int VolumePosition() const = 0;
    // Whether the button of command `id` takes clicks.
    virtual bool CommandEnabled(int id) const = 0;
    // The buttons every transport command enables, and PAUSE as given.
    virtual void EnableGroupA(bool pauseEnabled) = 0;
    virtual shown_picture MainPicture() const = 0;
    // Opens `path` for playing (false when nothing was opened) or for a preview.
    virtual bool OpenRecord(const QString& path) = 0;
    virtual void PreviewRecord(const QString& path) = 0;
    // One-shot: OnBackwardHoldEnded once `hold` has passed, unless StopHold comes first. A new
    // start replaces the pending one.
    virtual void StartHold(std::chrono::milliseconds hold) = 0;
    virtual void StopHold() = 0;
};

class playback_controller {
  public:
    playback_controller(IPlayer& player, playback_host& host);

    // The transport buttons.
    void OnPlay();
    void OnBackPlay();
    void OnPause();
    void OnFirst();
    void OnPlayStep();
    void OnBackStep();
    // PAUSE while forward or backward play runs and PAUSE is enabled, else PLAY when enabled.
    void TogglePlayPause();
    // The play/pause key: it ends a pending backward turn; during the turn backward play is what
    // runs, so it pauses.
    void PlayPauseKey();

    // Slider notifications (WM_SLIDER_MOVING, WM_SLIDER_RELEASED) by control id.
    void OnSliderMoving(int id, int position);
    void OnSliderReleased(int id, int position);

    // The play list and the file being played or previewed.
    void SetPlayList(const QStringList& playList, const QString& current);
    QString NextPlayListFile();
    QString PrevPlayListFile();
    const QStringList& playList() const { return m_playList; }
    const QString& currentFile() const { return m_strCurrentFile; }

    // What the player has open, and the frame offsets of the file opened for playing.
    void SetUse(player_use use) { m_use = use; }
    player_use use() const { return m_use; }
    void SetFrameOffsets(std::vector<int64_t> offsets) { m_frameOffsets = std::move(offsets); }
    const std::vector<int64_t>& frameOffsets() const { return m_frameOffsets; }

    // WM_VIDEO_SHOWN: the end-of-file check, which moves on through the play list.
    void OnVideoShown();
    // The host's hold timer is due.
    void OnBackwardHoldEnded();
    // Whatever the user commands ends a pending turn.
    void EndBackwardTurn();
    backward_turn turn() const { return m_backwardTurn; }

  private:
    int SnapSpeedSlider();
    void HoldBackwardTurn(backward_turn next);

    IPlayer& m_player;
    playback_host& m_host;
    QStringList m_playList;
    QString m_strCurrentFile;
    std::vector<int64_t> m_frameOffsets;
    player_use m_use = player_use::none;
    backward_turn m_backwardTurn = backward_turn::none;
};

}  // namespace zeb
