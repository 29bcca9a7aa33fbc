#pragma once
// The main view: fills the frame and shows the 1024 x 768 background image (JPG resource 551).
// Its left-button press, mouse moves and left-button release are forwarded to the window it sits
// in, so the frame can be dragged by any spot of the background. User-interface thread only.

#include <QImage>
#include <QWidget>
#include <functional>
#include <optional>

namespace zeb {

class C_vela_eye_player_exe_view : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kBackgroundResource = 551;
    using image_loader = std::function<QImage(int number)>;

    // `loader` makes the numbered images; LoadSkinImage for the view's screen unless a test
    // gives its own.
    explicit C_vela_eye_player_exe_view(QWidget* parent, image_loader loader = {});
    ~C_vela_eye_player_exe_view() override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void ForwardToFrame(QMouseEvent* event);

    image_loader m_loader;
    // Made on the first paint and kept; holds a null image when the resource is missing, so a
    // missing background is looked for once and then simply not drawn.
    std::optional<QImage> m_background;
};

}  // namespace zeb
