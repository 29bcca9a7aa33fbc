#pragma once
// A push button drawn from one image per state (normal, hover, disabled, pressed, and an
// alternate normal image) that tracks the mouse itself. Its click reaches the parent as a
// posted WM_COMMAND with the control id as wParam and the button as lParam; with auto-repeat
// the command is posted again every 500 ms while the button is held. UI thread only.

#include <QImage>
#include <QRegion>
#include <QWidget>
#include <array>
#include <optional>

#include "platform/jpg_resource.h"

namespace zeb {

class CUITrackLookButton : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kRepeatPeriodMs = 500;

    enum class image_slot { normal, hover, disabled, pressed, alternate };
    // What the last mouse action left: pressed and held, released, or a double click.
    enum class press_state { double_clicked = 0, pressed = 1, released = 2 };

    CUITrackLookButton(int id, QWidget* parent);

    int id() const { return m_id; }

    // Drops every image, then loads the four numbered JPG resources; false when one of them
    // is missing (that state then falls back to the normal image). Numbered images are drawn
    // from the art that suits the pixel ratio of the device painted on.
    bool SetImages(int normal, int hover, int disabled, int pressed);
    bool SetAlternateImage(int number);
    void SetImage(image_slot slot, const QImage& image);

    // The button's shape: it draws and reacts only inside it. Without a region the button
    // never shows hover and draws nothing.
    void SetRegion(const QRegion& region);
    bool HasRegion() const { return m_region.has_value(); }

    void SetLatched(bool latched);  // shows the pressed image and ignores presses
    bool IsLatched() const { return m_latched; }
    void SetAllowPress(bool allow) { m_allowPress = allow; }  // presses count while latched
    void SetAlternate(bool alternate);
    void SetOwnerHover(bool hover);
    void SetAutoRepeat(bool repeat) { m_autoRepeat = repeat; }

    // The image the button shows now (null when it draws nothing).
    QImage CurrentImage() const;
    bool IsHover() const { return m_hover; }
    bool IsMouseDown() const { return m_mouseDown; }
    press_state GetPressState() const { return m_pressState; }
    // Id of the running repeat timer, 0 when none: a test can deliver its QTimerEvent.
    int RepeatTimerId() const { return m_repeatTimer; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    bool Inside(const QPoint& point) const;
    bool PressIgnored() const { return m_latched && !m_allowPress; }
    void StopRepeat();
    void PostCommand();
    const QImage& Image(image_slot slot) const {
        return m_images[static_cast<size_t>(slot)].image();
    }

    int m_id;
    bool m_ownerHover = false;
    bool m_latched = false;
    std::array<skin_image, 5> m_images;
    bool m_hover = false;
    bool m_mouseDown = false;
    // A press was taken; releasing inside the button clicks it.
    bool m_armed = false;
    press_state m_pressState = press_state::released;
    bool m_alternate = false;
    std::optional<QRegion> m_region;
    bool m_allowPress = false;
    int m_repeatTimer = 0;
    bool m_autoRepeat = false;
};

}  // namespace zeb
