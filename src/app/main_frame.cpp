#include "app/main_frame.h"

#include <QMouseEvent>

#include "app/c_vela_eye_player_exe_view.h"

namespace zeb {

CMainFrame::CMainFrame() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {}

CMainFrame::~CMainFrame() = default;

QPoint CMainFrame::InitialPosition(QSize screen) {
    return QPoint(screen.width() / 2 - kWidth / 2, screen.height() / 2 - kHeight / 2);
}

void CMainFrame::PreCreateWindow(QSize screen) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("ZEB Manager"));
    setFixedSize(kWidth, kHeight);
    move(InitialPosition(screen));
}

void CMainFrame::CreateView() {
    m_view = std::make_unique<C_vela_eye_player_exe_view>(this);
    m_view->setGeometry(0, 0, kWidth, kHeight);
    m_view->show();
}

// Qt grabs the mouse for the widget that took the press until the button is released, which is
// what capturing the mouse did; no explicit grab is needed.
void CMainFrame::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    m_drag = drag_state::dragging;
    m_pressPoint = event->globalPosition().toPoint();
    m_framePosAtPress = pos();
}

void CMainFrame::mouseMoveEvent(QMouseEvent* event) {
    if (m_drag != drag_state::dragging)
        return;
    // The frame moves by the distance the mouse went on the screen since the press.
    move(m_framePosAtPress + (event->globalPosition().toPoint() - m_pressPoint));
}

void CMainFrame::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    m_drag = drag_state::idle;
}

}  // namespace zeb
