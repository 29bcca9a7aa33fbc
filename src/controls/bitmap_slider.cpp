/*
 * Draws a slider from skin images and turns mouse input into a clamped position that it posts to
 * its parent. PixelOf and ValueOf convert between values and thumb-centre pixels; painting and
 * dragging share them, so the thumb is grabbed where it is drawn. A left press only starts a
 * timer. CompletePress then begins the drag, and moves go through DragTo to SetPos, which stores
 * the position and posts it. With no channel image, the widget needs its final size before the
 * thumb is loaded, because that size becomes the channel's.
 */
#include "controls/bitmap_slider.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>
#include <algorithm>
#include <cmath>
#include <utility>

#include "controls/mem_dc.h"
#include "platform/jpg_resource.h"
#include "platform/post_message.h"

namespace zeb {

CBitmapSlider::CBitmapSlider(int id, QWidget* parent) : QWidget(parent), m_id(id) {
    setFocusPolicy(Qt::NoFocus);  // focus is taken by a press, never by keys
    setAutoFillBackground(false);
}

bool CBitmapSlider::SetBitmapChannel(int normal, int active) {
    // Both images load into locals first, so the members change only once the outcome is known. If
    // either load fails, both members are cleared and the slider has no channel.
    skin_image channel;
    skin_image channelActive;
    if (!channel.Load(normal, devicePixelRatioF()) ||
        !channelActive.Load(active, devicePixelRatioF())) {
        m_channel.Clear();
        m_channelActive.Clear();
        m_channelLoaded = false;
        return false;
    }
    m_channel = std::move(channel);
    m_channelActive = std::move(channelActive);
    m_channelWidth = m_channel.size().width();
    m_channelHeight = m_channel.size().height();
    m_channelLoaded = true;
    resize(m_channelWidth, m_channelHeight);
    update();
    return true;
}

bool CBitmapSlider::SetBitmapThumb(int normal, int active) {
    skin_image thumb;
    skin_image thumbActive;
    if (!thumb.Load(normal, devicePixelRatioF()) ||
        !thumbActive.Load(active, devicePixelRatioF())) {
        m_thumb.Clear();
        m_thumbActive.Clear();
        m_thumbLoaded = false;
        return false;
    }
    m_thumb = std::move(thumb);
    m_thumbActive = std::move(thumbActive);
    m_thumbWidth = m_thumb.size().width();
    m_thumbHeight = m_thumb.size().height();
    // Without a channel image the widget's current size gives the channel length that PixelOf and
    // ValueOf need. It is read once here, so a later resize does not change it.
    if (!m_channelLoaded) {
        m_channelWidth = width();
        m_channelHeight = height();
    }
    m_thumbLoaded = true;
    update();
    return true;
}

void CBitmapSlider::SetRange(int minimum, int maximum) {
    m_min = minimum;
    m_max = maximum;
    // The bounds may come in either order, while std::clamp needs the lower one first. The
    // position is pulled into the new range without a message to the parent.
    m_pos = std::clamp(m_pos, std::min(m_min, m_max), std::max(m_min, m_max));
    update();
}

void CBitmapSlider::SetRangeMin(int minimum) {
    SetRange(minimum, m_max);
}
void CBitmapSlider::SetRangeMax(int maximum) {
    SetRange(m_min, maximum);
}

void CBitmapSlider::SetPos(int value) {
    const int pos = std::clamp(value, std::min(m_min, m_max), std::max(m_min, m_max));
    // Nothing to repaint when the thumb stays where it is; the owner is told either way.
    if (pos != m_pos) {
        m_pos = pos;
        update();
    }
    // The requested value is posted, not the stored one: on a range of 0 to 10000, SetPos(12000)
    // stores 10000 and posts 12000.
    PostMessage(parent(), WM_HSCROLL, MakeScrollWParam(value), reinterpret_cast<intptr_t>(this));
}

void CBitmapSlider::SetMargin(int left, int top, int right, int bottom) {
    m_marginLeft = left;
    m_marginTop = top;
    m_marginRight = right;
    m_marginBottom = bottom;
    update();
}

void CBitmapSlider::SetVertical(bool vertical) {
    m_vertical = vertical;
    update();
}

void CBitmapSlider::Enable(bool enabled) {
    m_enabled = enabled;
    update();
}

void CBitmapSlider::DrawFocusRect(bool draw) {
    m_drawFocusRect = draw;
    update();
}

// Cancels a press still waiting for its delay as well as a running drag, so its timer cannot start
// a drag afterwards.
void CBitmapSlider::EndDrag() {
    if (m_pressTimer != 0)
        killTimer(m_pressTimer);
    m_pressTimer = 0;
    m_movedDuringDelay.reset();
    m_dragging = false;
    update();
}

// The distance the thumb centre can travel: a 200 pixel channel with a 20 pixel thumb and no
// margins leaves 180. It is zero before anything is loaded.
int CBitmapSlider::UsableLength() const {
    return ChannelLength() - MarginEnd() - ThumbLength() - MarginStart();
}

// Works in 64 bits because length times value can exceed an int. With 180 usable pixels, a 20
// pixel thumb and a range of 0 to 10000, value 5000 gives 90 + 10 = 100. The division drops
// fractions, so several values can share a pixel.
int CBitmapSlider::PixelOf(int value) const {
    const int64_t span = int64_t{m_max} - m_min;
    // A range or channel with no room puts the thumb at the start.
    const int64_t step = span != 0 ? int64_t{UsableLength()} * (int64_t{value} - m_min) / span : 0;
    return MarginStart() + static_cast<int>(step) + ThumbLength() / 2;
}

// Reverses PixelOf up to rounding: in the same example pixel 100 gives 90 / 180 of 10000, which is
// 5000. A pixel beyond the travel gives a value beyond the range, limited only to what an int
// holds; SetPos clamps it to the range.
int CBitmapSlider::ValueOf(int pixel) const {
    const int usable = UsableLength();
    if (usable <= 0)
        return m_min;
    const double fraction = static_cast<double>(pixel - ThumbLength() / 2 - MarginStart()) / usable;
    const double span = static_cast<double>(m_max) - m_min;
    const double value = m_min + std::trunc(fraction * span);
    return static_cast<int>(
        std::clamp(value, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

void CBitmapSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // The press takes effect after a short delay, so that a click that only focuses the
    // window does not move the thumb at once.
    m_pressPoint = event->position().toPoint();
    m_movedDuringDelay.reset();
    if (m_pressTimer != 0)
        killTimer(m_pressTimer);
    m_pressTimer = startTimer(kPressDelayMs);
}

void CBitmapSlider::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_pressTimer && m_pressTimer != 0) {
        CompletePress();
    } else {
        QWidget::timerEvent(event);
    }
}

void CBitmapSlider::CompletePress() {
    // Qt timers repeat until killed, and mouseMoveEvent takes a nonzero id for a press still
    // waiting, so both are cleared before the drag begins.
    killTimer(m_pressTimer);
    m_pressTimer = 0;
    const std::optional<QPoint> moved = std::exchange(m_movedDuringDelay, std::nullopt);
    if (!m_enabled)
        return;
    setFocus(Qt::MouseFocusReason);
    m_dragging = true;
    const int along = Along(m_pressPoint);
    const int centre = PixelOf(m_pos);
    // Near the thumb the thumb is taken where it was grabbed; elsewhere it jumps to the press.
    m_dragOffset = std::abs(along - centre) <= ThumbLength() / 2 ? along - centre : 0;
    // DragTo subtracts m_dragOffset, so it must be set by now. A grab at 105 with the centre at
    // 100 gives offset 5 and leaves the thumb still; a press at 150 gives offset 0 and moves the
    // centre there.
    DragTo(along);
    if (moved)
        DragTo(Along(*moved));
    update();
}

void CBitmapSlider::mouseMoveEvent(QMouseEvent* event) {
    // The drag has not begun yet, so only the latest point is kept for CompletePress to replay.
    if (m_pressTimer != 0) {
        m_movedDuringDelay = event->position().toPoint();
        return;
    }
    if (m_dragging && m_enabled)
        DragTo(Along(event->position().toPoint()));
}

void CBitmapSlider::DragTo(int along) {
    const int low = MarginStart() + ThumbLength() / 2;
    // std::max keeps the bounds in order for std::clamp when the channel is too short for the
    // thumb and margins.
    const int high = std::max(low, ChannelLength() - MarginEnd() - ThumbLength() / 2);
    const int centre = std::clamp(along - m_dragOffset, low, high);
    // Pixels can be coarser than values, so an unmoved thumb must not be converted back: 5020 also
    // sits at pixel 100, and ValueOf(100) would turn it into 5000.
    if (centre == PixelOf(m_pos))
        return;
    SetPos(ValueOf(centre));
    PostMessage(parent(), WM_SLIDER_MOVING, m_id, m_pos);
}

void CBitmapSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // A release inside the delay still finds its press done first, as the user saw it.
    if (m_pressTimer != 0)
        CompletePress();
    if (!m_enabled)
        return;
    m_dragging = false;
    update();
    PostMessage(parent(), WM_SLIDER_RELEASED, m_id, m_pos);
}

void CBitmapSlider::focusInEvent(QFocusEvent*) {
    m_focused = true;
    update();
}

void CBitmapSlider::focusOutEvent(QFocusEvent*) {
    m_focused = false;
    update();
}

void CBitmapSlider::SetMarks(std::vector<int> values) {
    m_marks = std::move(values);
    update();
}

void CBitmapSlider::DrawMarks(QPainter& p) const {
    if (m_marks.empty())
        return;
    p.setPen(QPen(QColor(kMarkColour), 2));
    for (int value : m_marks) {
        if (value < m_min || value > m_max)
            continue;
        const int at = PixelOf(value);
        if (m_vertical)
            p.drawLine(0, at, 3, at);
        else
            p.drawLine(at, height() - 4, at, height() - 1);
    }
}

void CBitmapSlider::SetClipMarks(std::optional<int> start, std::optional<int> end) {
    m_clipStart = start;
    m_clipEnd = end;
    update();
}

void CBitmapSlider::DrawClipMarks(QPainter& p) const {
    if (!m_clipStart && !m_clipEnd)
        return;
    const int from = PixelOf(std::clamp(m_clipStart.value_or(m_min), m_min, m_max));
    const int to = PixelOf(std::clamp(m_clipEnd.value_or(m_max), m_min, m_max));
    const QColor colour(kClipColour);
    QColor band = colour;
    band.setAlpha(90);
    const int across = m_vertical ? width() : height();
    // Both end pixels belong to the band, hence the + 1: from 20 to 50 covers 31 pixels.
    const QRect range =
        m_vertical ? QRect(0, from, across, to - from + 1) : QRect(from, 0, to - from + 1, across);
    p.fillRect(range, band);
    // Brackets open towards the range: "[" at the start, "]" at the end.
    p.setPen(QPen(colour, 2));
    auto bracket = [&](int at, int inward) {
        if (m_vertical) {
            p.drawLine(0, at, across - 1, at);
            p.drawLine(0, at, 0, at + inward);
            p.drawLine(across - 1, at, across - 1, at + inward);
        } else {
            p.drawLine(at, 0, at, across - 1);
            p.drawLine(at, 1, at + inward, 1);
            p.drawLine(at, across - 2, at + inward, across - 2);
        }
    };
    if (m_clipStart)
        bracket(from, 3);
    if (m_clipEnd)
        bracket(to, -3);
}

void CBitmapSlider::DrawChannel(QPainter& p) const {
    if (!m_channelLoaded)
        return;
    p.drawImage(QPoint(0, 0), m_channel.image());
    if (!m_enabled || m_channelActive.isNull())
        return;
    // The filled part runs from the start to the thumb; the source is taken in the image's
    // own pixels.
    const int fill = PixelOf(m_pos);
    const QRect part =
        m_vertical ? QRect(0, 0, m_channelWidth, fill) : QRect(0, 0, fill, m_channelHeight);
    const QImage& active = m_channelActive.image();
    const qreal ratio = active.devicePixelRatio();
    // At ratio 2 a fill of 100 reads 200 image pixels, so the active art lines up with the normal
    // channel below it.
    p.drawImage(
        QRectF(part), active,
        QRectF(part.x() * ratio, part.y() * ratio, part.width() * ratio, part.height() * ratio));
}

void CBitmapSlider::DrawThumb(QPainter& p) const {
    if (!m_thumbLoaded || !m_enabled)
        return;
    const QImage& thumb =
        m_dragging && !m_thumbActive.isNull() ? m_thumbActive.image() : m_thumb.image();
    const int start = PixelOf(m_pos) - ThumbLength() / 2;
    const QPoint at = m_vertical ? QPoint(m_marginLeft, start) : QPoint(start, m_marginTop);
    p.drawImage(at, thumb);
}

void CBitmapSlider::paintEvent(QPaintEvent*) {
    QPainter target(this);
    // Declared after target so that it is destroyed first: its destructor draws the finished image
    // through target, which must still be active.
    CMemDC mem(target, rect());
    QPainter& p = mem.painter();
    for (skin_image* image : {&m_channel, &m_channelActive, &m_thumb, &m_thumbActive})
        image->Follow(DrawnDeviceRatio(p));
    // Painted back to front: the clip band and marks lie over the channel, and the thumb covers
    // them.
    DrawChannel(p);
    DrawClipMarks(p);
    DrawMarks(p);
    DrawThumb(p);
    if (m_focused && m_enabled && m_drawFocusRect) {
        p.setPen(QPen(Qt::white, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        // A one pixel outline reaches one pixel past the rectangle's size, so it is shrunk to keep
        // the right and bottom edges visible.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

}  // namespace zeb
