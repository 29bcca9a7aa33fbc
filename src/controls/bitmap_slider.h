#pragma once
// A slider drawn from a channel image and a thumb image, each with an optional active form
// (the channel's filled part up to the thumb, the thumb while dragged). It posts its changes
// to its parent: WM_HSCROLL on every position change (the requested value in the high word of
// wParam, the slider as lParam), WM_SLIDER_MOVING while dragged and WM_SLIDER_RELEASED when
// let go (both with the control id as wParam and the position as lParam). Keys are not
// handled. UI thread only.

#include <QImage>
#include <QRgb>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/jpg_resource.h"

namespace zeb {

inline constexpr int WM_SLIDER_MOVING = 0x28D1;
inline constexpr int WM_SLIDER_RELEASED = 0x28D2;

// wParam of WM_HSCROLL: the value in the high 16-bit word, as the receivers read it (so -1
// arrives as 65535).
constexpr intptr_t MakeScrollWParam(int value) {
    return static_cast<intptr_t>(static_cast<uint32_t>(static_cast<uint16_t>(value)) << 16);
}
constexpr int ScrollHighWord(intptr_t wparam) {
    return static_cast<int>((static_cast<uint32_t>(wparam) >> 16) & 0xFFFF);
}

class CBitmapSlider : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kPressDelayMs = 150;

    CBitmapSlider(int id, QWidget* parent);

    int id() const { return m_id; }

    // Loads the normal and active channel images and resizes the slider to them; false (and
    // no channel) when either is missing. The images are drawn from the art that suits the
    // pixel ratio of the device painted on; all sizes are device-independent.
    bool SetBitmapChannel(int normal, int active);
    // Loads the normal and active thumb images; false (and no thumb) when either is missing.
    bool SetBitmapThumb(int normal, int active);

    void SetRange(int minimum, int maximum);
    void SetRangeMin(int minimum);
    void SetRangeMax(int maximum);
    int GetRangeMin() const { return m_min; }
    int GetRangeMax() const { return m_max; }
    // Limits the position to the range, repaints and posts WM_HSCROLL with `value` as asked.
    void SetPos(int value);
    int GetPos() const { return m_pos; }
    void SetPageSize(int page) { m_page = page; }
    int GetPageSize() const { return m_page; }
    void SetMargin(int left, int top, int right, int bottom);
    void SetVertical(bool vertical);
    bool IsVertical() const { return m_vertical; }
    // A disabled slider ignores the mouse and draws no thumb.
    void Enable(bool enabled);
    bool IsSliderEnabled() const { return m_enabled; }
    void DrawFocusRect(bool draw);
    // Ends a drag in progress without a notification.
    void EndDrag();

    bool IsDragging() const { return m_dragging; }
    // Pixel of the thumb centre along the channel for a value, and the value of a pixel.
    int PixelOf(int value) const;
    int ValueOf(int pixel) const;
    // Marks drawn on the channel at these values (a horizontal slider's small ticks under the
    // thumb's path), for moments worth finding; none by default.
    void SetMarks(std::vector<int> values);
    const std::vector<int>& Marks() const { return m_marks; }
    static constexpr QRgb kMarkColour = qRgb(255, 160, 0);
    // The marked range of a clip: a translucent band over the channel from `start` (none: the
    // minimum) to `end` (none: the maximum), with a bracket at each mark that is set; nothing
    // while neither is set.
    void SetClipMarks(std::optional<int> start, std::optional<int> end);
    std::optional<int> ClipStart() const { return m_clipStart; }
    std::optional<int> ClipEnd() const { return m_clipEnd; }
    static constexpr QRgb kClipColour = qRgb(190, 120, 255);

    // Id of the pending press timer, 0 when none: a test can deliver its QTimerEvent.
    int PressTimerId() const { return m_pressTimer; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

  private:
    int Along(const QPoint& point) const { return m_vertical ? point.y() : point.x(); }
    int ChannelLength() const { return m_vertical ? m_channelHeight : m_channelWidth; }
    int ThumbLength() const { return m_vertical ? m_thumbHeight : m_thumbWidth; }
    int MarginStart() const { return m_vertical ? m_marginTop : m_marginLeft; }
    int MarginEnd() const { return m_vertical ? m_marginBottom : m_marginRight; }
    int UsableLength() const;
    void CompletePress();
    void DragTo(int along);
    void DrawChannel(QPainter& p) const;
    void DrawThumb(QPainter& p) const;
    void DrawMarks(QPainter& p) const;
    void DrawClipMarks(QPainter& p) const;

    int m_id;
    int m_max = 10000;
    int m_min = 0;
    int m_pos = 0;
    int m_page = 20;
    int m_channelWidth = 0;
    int m_channelHeight = 0;
    int m_thumbWidth = 0;
    int m_thumbHeight = 0;
    int m_marginLeft = 0;
    int m_marginTop = 0;
    int m_marginRight = 0;
    int m_marginBottom = 0;
    int m_dragOffset = 0;
    std::vector<int> m_marks;
    std::optional<int> m_clipStart, m_clipEnd;
    bool m_vertical = false;
    bool m_channelLoaded = false;
    bool m_thumbLoaded = false;
    bool m_focused = false;
    bool m_drawFocusRect = true;
    bool m_enabled = true;
    bool m_dragging = false;
    skin_image m_channel;
    skin_image m_channelActive;
    skin_image m_thumb;
    skin_image m_thumbActive;
    int m_pressTimer = 0;  // the press waiting for its delay
    QPoint m_pressPoint;
    // The last mouse move during the delay, dragged to once the press is done, as the moves a
    // blocking wait would have left queued.
    std::optional<QPoint> m_movedDuringDelay;
};

}  // namespace zeb
