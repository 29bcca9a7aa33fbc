#include "app/main_view.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimerEvent>
#include <QTreeWidget>
#include <algorithm>

#include "app/view_ids.h"
#include "controls/bitmap_slider.h"
#include "controls/label.h"
#include "controls/skin_layout.h"
#include "controls/ui_track_look_button.h"
#include "display/video_messages.h"
#include "display/video_wnd.h"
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

}  // namespace

view_services view_services::FromSystem() {
    view_services services;
    services.programFolder = QCoreApplication::applicationDirPath() + u'/';
    services.locale = SystemDefaultLocale();
    services.audio = qt_audio_device_factory();
    return services;
}

C_vela_eye_player_exe_view::C_vela_eye_player_exe_view(QWidget* parent, image_loader loader,
                                                       view_services services)
    : QWidget(parent),
      m_loader(loader ? std::move(loader) : image_loader([this](int number) {
          return LoadSkinImage(number, devicePixelRatioF());
      })),
      m_services(std::move(services)) {
    // The image covers the whole view; nothing needs erasing under it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A click on the background takes the keyboard focus from a slider clicked before, and the
    // view then receives the keys no child uses.
    setFocusPolicy(Qt::ClickFocus);
}

C_vela_eye_player_exe_view::~C_vela_eye_player_exe_view() {
    TearDown();
}

void C_vela_eye_player_exe_view::OnInitialUpdate() {
    m_programFolder = m_services.programFolder;
    CreateVideoWindows();
    CreateControls();
    LoadButtonSkins();
    LayoutControls();
    m_mainVideo->setGeometry(ToRect(skin::kMainVideo));
    m_mainVideo->show();
    CreateMapAndChart();
    SetupSliders();
    m_readoutTimer = startTimer(view_id::kReadoutPeriodMs, Qt::PreciseTimer);
    m_positionTimer = startTimer(view_id::kPositionPeriodMs);
    EndPositionDrag();
    m_position->Enable(false);
    m_position->update();
    const QString start =
        m_services.startFolder.isEmpty() ? m_programFolder : m_services.startFolder;
    ScanRecordFolder(start);
    setFocus(Qt::OtherFocusReason);
}

CUITrackLookButton* C_vela_eye_player_exe_view::button(int id) const {
    const auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

CBitmapSlider* C_vela_eye_player_exe_view::slider(int id) const {
    switch (id) {
        case skin::IDC_POSITION_SLIDER:
            return m_position;
        case skin::IDC_SPEED_SLIDER:
            return m_speed;
        case skin::IDC_VOLUME_SLIDER:
            return m_volume;
        default:
            return nullptr;
    }
}

CLabel* C_vela_eye_player_exe_view::label(int id) const {
    const auto it = m_labels.find(id);
    return it == m_labels.end() ? nullptr : it->second;
}

void C_vela_eye_player_exe_view::customEvent(QEvent* event) {
    const posted_message* message = posted_message::From(event);
    if (!message)
        return QWidget::customEvent(event);
    OnPostedMessage(*message);
}

void C_vela_eye_player_exe_view::OnPostedMessage(const posted_message& message) {
    if (m_tornDown)
        return;
    switch (message.id()) {
        case view_id::kReportsMark:
            m_pendingMarks = std::max(0, m_pendingMarks - 1);
            return;
        case WM_VIDEO_SPEED:
        case WM_VIDEO_EXTRA:
        case WM_VIDEO_POSITION:
        case WM_VIDEO_SHOWN:
            if (m_pendingMarks > 0)
                return;
            break;
        default:
            break;
    }
    switch (message.id()) {
        case WM_COMMAND:
            OnCommand(static_cast<int>(message.wparam()));
            break;
        case WM_SLIDER_MOVING:
            OnSliderMoving(static_cast<int>(message.wparam()), static_cast<int>(message.lparam()));
            break;
        case WM_SLIDER_RELEASED:
            OnSliderReleased(static_cast<int>(message.wparam()),
                             static_cast<int>(message.lparam()));
            break;
        case WM_HSCROLL:
            if (message.lparam() == reinterpret_cast<intptr_t>(m_position))
                OnPositionScroll(message.wparam());
            break;
        case WM_VIDEO_SPEED:
            OnVideoSpeed(message.lparam());
            break;
        case WM_VIDEO_EXTRA:
            OnVideoExtra(message.lparam());
            break;
        case WM_VIDEO_POSITION:
            OnVideoPosition(message.wparam(), message.lparam());
            break;
        case WM_VIDEO_CLICK:
            OnVideoClick();
            break;
        case WM_VIDEO_SHOWN:
            OnVideoShown();
            break;
        default:
            break;
    }
}

void C_vela_eye_player_exe_view::OnCommand(int id) {
    // Whatever the user commands ends a pending turn of backward play to the previous file.
    EndBackwardTurn();
    switch (id) {
        case skin::IDC_PLAY:
            return OnPlay();
        case skin::IDC_BACK_PLAY:
            return OnBackPlay();
        case skin::IDC_PAUSE:
            return OnPause();
        case skin::IDC_FIRST:
            return OnFirst();
        case skin::IDC_PLAY_STEP:
            return OnPlayStep();
        case skin::IDC_BACK_STEP:
            return OnBackStep();
        case skin::IDC_CAPTURE:
            return OnCapture();
        case skin::IDC_PRINT:
            return OnPrint();
        case skin::IDC_BACKUP:
            return OnBackup();
        case skin::IDC_SETUP:
            return OnSetup();
        case skin::IDC_MINIMIZE:
            return OnMinimize();
        case skin::IDC_EXIT:
            return OnExit();
        case skin::IDC_OPEN:
            return OnOpenFolder();
        case skin::IDC_ADD:
            return OnAdd();
        default:
            return;
    }
}

void C_vela_eye_player_exe_view::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_readoutTimer && m_readoutTimer != 0)
        OnReadoutTimer();
    else if (event->timerId() == m_positionTimer && m_positionTimer != 0)
        OnPositionTimer();
    else if (event->timerId() == m_backwardHoldTimer && m_backwardHoldTimer != 0)
        OnBackwardHoldEnded();
    else
        QWidget::timerEvent(event);
}

// Keys as desktop players have them, each doing what its button does (and nothing while the
// button is disabled): Space plays or pauses, Left and Right step, Home goes to the first
// picture.
bool C_vela_eye_player_exe_view::HandleKey(int key) {
    auto enabled = [this](int id) {
        const CUITrackLookButton* b = button(id);
        return b && b->isEnabled();
    };
    if (key != Qt::Key_Space && key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Home)
        return false;
    // As with the buttons, a key ends a pending turn of backward play; during the turn backward
    // play is what runs, so Space pauses it.
    const bool turning = m_backwardTurn != backward_turn::none;
    EndBackwardTurn();
    switch (key) {
        case Qt::Key_Space:
            if (turning && enabled(skin::IDC_PAUSE))
                OnPause();
            else
                TogglePlayPause();
            return true;
        case Qt::Key_Left:
            if (enabled(skin::IDC_BACK_STEP))
                OnBackStep();
            return true;
        case Qt::Key_Right:
            if (enabled(skin::IDC_PLAY_STEP))
                OnPlayStep();
            return true;
        case Qt::Key_Home:
            if (enabled(skin::IDC_FIRST))
                OnFirst();
            return true;
        default:
            return false;
    }
}

void C_vela_eye_player_exe_view::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() == Qt::NoModifier && HandleKey(event->key()))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

// The list keeps its arrow, Home and End keys while it has the focus; Space plays or pauses
// there as everywhere (instead of ticking the current row).
bool C_vela_eye_player_exe_view::eventFilter(QObject* watched, QEvent* event) {
    if (m_map && watched == window() && watched != this)
        FollowFrame(event->type());
    // A click on the chart seeks there; it does not drag the frame.
    if (watched == m_chart && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            OnChartClick(mouse->position().toPoint().x());
            return true;
        }
    }
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            TogglePlayPause();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void C_vela_eye_player_exe_view::TearDown() {
    if (m_tornDown)
        return;
    m_tornDown = true;
    if (m_readoutTimer != 0)
        killTimer(m_readoutTimer);
    if (m_positionTimer != 0)
        killTimer(m_positionTimer);
    m_readoutTimer = m_positionTimer = 0;
    EndBackwardTurn();
    m_player.pause();
    m_player.close(false);
    // The transform is stopped as well before the video windows go, so that no display thread
    // can still be inside a picture callback when they are destroyed.
    m_player.close(true);
    for (CVideoWnd** window : {&m_mainVideo, &m_previewVideo}) {
        if (!*window)
            continue;
        (*window)->ClearPicture();
        (*window)->CloseDisplay();
        delete *window;
        *window = nullptr;
    }
    m_map.reset();
    m_recordPaths.clear();
}

}  // namespace zeb
