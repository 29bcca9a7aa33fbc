#pragma once
// The main frame: a borderless 1024 x 768 window, centred on the primary screen's available area,
// that the user moves by dragging the main view's background (the view forwards its left-button
// press, its mouse moves and its left-button release here). A posted WM_CLOSE closes it.
// User-interface thread only.

#include <QPoint>
#include <QRect>
#include <QWidget>
#include <memory>

namespace zeb {

class C_vela_eye_player_exe_view;

class CMainFrame : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kWidth = 1024;
    static constexpr int kHeight = 768;

    CMainFrame();
    ~CMainFrame() override;

    // Top-left corner centring the frame on a screen area (the primary screen's available
    // geometry, which need not start at the origin): (left + width / 2 - 512, top + height / 2 -
    // 384), integer division; it may lie left of or above the area when the area is smaller.
    static QPoint InitialPosition(QRect area);

    // Window creation: no border or caption, window text "ZEB Manager", 1024 x 768 at
    // InitialPosition(area).
    void PreCreateWindow(QRect area);

    // Makes the main view, filling the frame from its origin; `view` replaces the default one
    // (tests give a view with their own services). The view's initial update is left to the
    // caller.
    void CreateView(std::unique_ptr<C_vela_eye_player_exe_view> view = {});
    C_vela_eye_player_exe_view* GetActiveView() const { return m_view.get(); }

    bool dragging() const { return m_drag == drag_state::dragging; }

  protected:
    void customEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    enum class drag_state { idle, dragging };

    drag_state m_drag = drag_state::idle;
    // Where the press was on the screen and where the frame was then. Moves are measured on the
    // screen: a window system that moves windows later than asked (X11) reports window
    // positions relative to where the frame was, which would make it run ahead of the mouse.
    QPoint m_pressPoint;
    QPoint m_framePosAtPress;
    std::unique_ptr<C_vela_eye_player_exe_view> m_view;
};

}  // namespace zeb
