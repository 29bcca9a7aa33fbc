#include "app/main_frame.h"

#include <QMouseEvent>

#include "app/main_view.h"
#include "platform/post_message.h"

namespace zeb {

CMainFrame::CMainFrame() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {}

CMainFrame::~CMainFrame() = default;

QPoint CMainFrame::InitialPosition(QRect area) {
    return QPoint(area.left() + area.width() / 2 - kWidth / 2,
                  area.top() + area.height() / 2 - kHeight / 2);
}

void CMainFrame::PreCreateWindow(QRect area) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("ZEB Manager"));
    setFixedSize(kWidth, kHeight);
    move(InitialPosition(area));
}

void CMainFrame::CreateView(std::unique_ptr<C_vela_eye_player_exe_view> view) {
    m_view = view ? std::move(view) : std::make_unique<C_vela_eye_player_exe_view>(this);
    m_view->setParent(this);
    m_view->setGeometry(0, 0, kWidth, kHeight);
    m_view->show();
}

void CMainFrame::customEvent(QEvent* event) {
    const posted_message* message = posted_message::From(event);
    if (!message)
        return QWidget::customEvent(event);
    if (message->id() == WM_CLOSE)
        close();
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
