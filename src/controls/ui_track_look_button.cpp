/*
 * Turns mouse events into a few flags (hover, held, armed, latched) and derives the image to draw
 * from them at paint time. A press arms the button, and a release inside the region posts the
 * command to the parent; with auto-repeat a timer posts it as well while the button is held. The
 * region decides both where the button draws and where it reacts, so it has to be set before the
 * button shows anything.
 */
#include "controls/ui_track_look_button.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>

#include "platform/jpg_resource.h"
#include "platform/post_message.h"

namespace zeb {

CUITrackLookButton::CUITrackLookButton(int id, QWidget* parent) : QWidget(parent), m_id(id) {
    setMouseTracking(true);  // hover is tracked from plain mouse moves
    // A click takes the keyboard focus, as a push button does, so a slider clicked before loses
    // it (and its focus rectangle); keys the button does not use go on to its parent.
    setFocusPolicy(Qt::ClickFocus);
}

bool CUITrackLookButton::SetImages(int normal, int hover, int disabled, int pressed) {
    for (skin_image& image : m_images)
        image.Clear();
    // The order must match the first four image_slot values, since the index doubles as the slot.
    // The loop above has cleared the alternate image too, so SetAlternateImage belongs after this
    // call.
    const std::array<int, 4> numbers{normal, hover, disabled, pressed};
    bool all = true;
    for (size_t i = 0; i < numbers.size(); ++i) {
        // Load stands before the && so that one missing image does not keep the later ones from
        // being loaded.
        all = m_images[i].Load(numbers[i], devicePixelRatioF()) && all;
    }
    update();
    return all;
}

bool CUITrackLookButton::SetAlternateImage(int number) {
    m_images[static_cast<size_t>(image_slot::alternate)].Load(number, devicePixelRatioF());
    update();
    return !Image(image_slot::alternate).isNull();
}

void CUITrackLookButton::SetImage(image_slot slot, const QImage& image) {
    m_images[static_cast<size_t>(slot)].Set(image);
    update();
}

void CUITrackLookButton::SetRegion(const QRegion& region) {
    m_region = region;
    setMask(region);
    update();
}

void CUITrackLookButton::SetLatched(bool latched) {
    m_latched = latched;
    update();
}

void CUITrackLookButton::SetAlternate(bool alternate) {
    m_alternate = alternate;
    update();
}

void CUITrackLookButton::SetOwnerHover(bool hover) {
    m_ownerHover = hover;
    update();
}

QImage CUITrackLookButton::CurrentImage() const {
    if (!m_region)
        return {};
    // The first state that applies wins: disabled, then held or latched, then hover, then
    // alternate. A latched button that gets disabled therefore shows the disabled image.
    image_slot slot = image_slot::normal;
    if (!isEnabled()) {
        slot = image_slot::disabled;
    } else if (m_mouseDown || m_latched) {
        slot = image_slot::pressed;
    } else if (m_hover || m_ownerHover) {
        slot = image_slot::hover;
    } else if (m_alternate) {
        slot = image_slot::alternate;
    }
    const QImage& chosen = Image(slot);
    // The fallback is the normal image even while the alternate is switched on: with no hover
    // image, pointing at such a button shows normal, not alternate.
    return chosen.isNull() ? Image(image_slot::normal) : chosen;
}

void CUITrackLookButton::paintEvent(QPaintEvent*) {
    if (!m_region)
        return;
    QPainter p(this);
    for (skin_image& image : m_images)
        image.Follow(DrawnDeviceRatio(p));
    // Picked after Follow, so that the image already suits the pixel ratio of the device being
    // painted.
    const QImage image = CurrentImage();
    if (image.isNull())
        return;
    p.setClipRegion(*m_region);
    p.drawImage(QPoint(0, 0), image);  // at its device-independent size, at the origin
}

bool CUITrackLookButton::Inside(const QPoint& point) const {
    return m_region && m_region->boundingRect().contains(point) && m_region->contains(point);
}

void CUITrackLookButton::mouseMoveEvent(QMouseEvent* event) {
    if (m_mouseDown)
        return;  // the held button keeps its look until released
    if (Inside(event->position().toPoint())) {
        // Only the change to hover paints at once; further moves inside cost no repaint.
        if (!m_hover) {
            m_hover = true;
            repaint();
        }
        m_pressState = press_state::released;
    } else {
        m_hover = false;
        m_ownerHover = false;
        update();
    }
}

void CUITrackLookButton::leaveEvent(QEvent*) {
    m_hover = false;
    m_ownerHover = false;
    m_mouseDown = false;
    m_pressState = press_state::released;
    update();
}

void CUITrackLookButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // Focus is taken before the latch test, so a latched button still gets the keyboard focus
    // although it ignores the press.
    setFocus(Qt::MouseFocusReason);
    if (PressIgnored())
        return;
    m_mouseDown = true;
    m_armed = true;
    m_ownerHover = false;
    m_pressState = press_state::pressed;
    if (m_autoRepeat) {
        // A timer still running is stopped first, because overwriting its id would leave it
        // ticking with no way to kill it.
        StopRepeat();
        m_repeatTimer = startTimer(kRepeatPeriodMs);
    }
    repaint();
}

void CUITrackLookButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const bool inside = Inside(event->position().toPoint());
    m_mouseDown = false;
    // Only the release that ends a double click keeps the hover look; after a plain click it comes
    // back with the next mouse move inside.
    if (m_pressState == press_state::double_clicked && inside) {
        m_hover = true;
    } else {
        m_hover = false;
        m_ownerHover = false;
    }
    m_pressState = press_state::released;
    StopRepeat();
    repaint();
    // The command goes out last, when the flags are settled and the released look is painted.
    // Under auto-repeat this click adds to the timer's commands: held for 1.2 seconds and released
    // inside, the button posts about three.
    const bool click = m_armed && inside;
    m_armed = false;
    if (click)
        PostCommand();
}

void CUITrackLookButton::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || PressIgnored())
        return;
    // Show the press for one paint; the second release clicks the button again.
    m_mouseDown = true;
    // Qt sends this event in place of the second press. The pressed state lasts for the repaint
    // only; double_clicked then tells the coming release to keep hover, and arming lets that
    // release post its own command.
    m_pressState = press_state::pressed;
    repaint();
    m_pressState = press_state::double_clicked;
    m_armed = true;
    m_mouseDown = false;
}

void CUITrackLookButton::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_repeatTimer && m_repeatTimer != 0) {
        PostCommand();
    } else {
        QWidget::timerEvent(event);
    }
}

void CUITrackLookButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        // Disarming here means that a release arriving later posts nothing, even if the button has
        // been enabled again by then.
        if (!isEnabled()) {
            // A disabled button lets go of a press in progress.
            StopRepeat();
            m_mouseDown = false;
            m_armed = false;
            m_hover = false;
        }
        update();
    }
    QWidget::changeEvent(event);
}

void CUITrackLookButton::StopRepeat() {
    if (m_repeatTimer != 0)
        killTimer(m_repeatTimer);
    m_repeatTimer = 0;
}

void CUITrackLookButton::PostCommand() {
    PostMessage(parent(), WM_COMMAND, m_id, reinterpret_cast<intptr_t>(this));
}

}  // namespace zeb
