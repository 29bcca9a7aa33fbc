// The main view's own drawing and placing: the background painting, the mouse forwarding that
// lets the user drag the frame by the background, and the map window kept over the view's map
// place. Every other control's place and looks are in view_controls.cpp.

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "app/main_view.h"
#include "controls/skin_layout.h"
#include "views/c_vela_chart.h"
#include "views/map_view.h"

namespace zeb {

// The map is a frameless window of its own that the frame owns and keeps over the view's map
// place. A web view inside the frame would make the toolkit compose the whole frame through
// OpenGL on every repaint, so that each picture of a playing recording would cost a composition
// of 1024 x 768 pixels; on its own it is composed only when the map changes.
//
// On Wayland a client cannot place a window of its own, so there the map is a child of the
// frame instead and pays for the composition.
void C_vela_eye_player_exe_view::CreateMapAndChart() {
    if (QGuiApplication::platformName().startsWith(u"wayland"_qs)) {
        m_map = std::make_unique<MapView>(window());
    } else {
        // Not a child of the frame in the toolkit's sense either: a web view marks every widget
        // it is parented to as composed through OpenGL. The frame is its transient parent.
        m_map = std::make_unique<MapView>(nullptr);
        m_map->setAttribute(Qt::WA_ShowWithoutActivating);
        m_map->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    }
    m_map->hide();
    PlaceMap();
    m_map->OnInitialUpdate();
    if (window() != this)
        window()->installEventFilter(this);
    m_controls.map = m_map.get();
    m_controls.CreateChart(this);
    m_controls.chart->installEventFilter(this);
}

void C_vela_eye_player_exe_view::PlaceMap() {
    const QPoint place(skin::kPreviewArea.left, skin::kPreviewArea.top);
    const QPoint at = m_map->isWindow() ? mapToGlobal(place) : mapTo(window(), place);
    m_map->setGeometry(QRect(at, QSize(m_mapWidth, m_mapHeight)));
}

void C_vela_eye_player_exe_view::ShowMap(bool shown) {
    m_mapWanted = shown;
    if (shown && window()->isVisible() && !window()->isMinimized()) {
        PlaceMap();
        if (m_map->isWindow()) {
            m_map->winId();  // makes its platform window, to which the frame's is the parent
            if (m_map->windowHandle() && window()->windowHandle())
                m_map->windowHandle()->setTransientParent(window()->windowHandle());
        }
        m_map->show();
    } else {
        m_map->hide();
    }
}

// The map window follows the frame: moved with it, hidden while the frame is hidden or
// minimised, shown again with it when the view wants it.
void C_vela_eye_player_exe_view::FollowFrame(QEvent::Type type) {
    switch (type) {
        case QEvent::Move:
        case QEvent::Resize:
            if (m_map->isVisible())
                PlaceMap();
            break;
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
            ShowMap(m_mapWanted);
            break;
        default:
            break;
    }
}

void C_vela_eye_player_exe_view::paintEvent(QPaintEvent*) {
    if (!m_background)
        m_background = m_loader(kBackgroundResource);
    if (m_background->isNull())
        return;  // no image: the background stays unpainted
    QPainter painter(this);
    // The source is in the image's own pixels: twice the view's on a dense screen.
    const qreal ratio = m_background->devicePixelRatio();
    painter.drawImage(QRectF(rect()), *m_background,
                      QRectF(0, 0, width() * ratio, height() * ratio));
}

void C_vela_eye_player_exe_view::ForwardToFrame(QMouseEvent* event) {
    QWidget* frame = window();
    if (frame == this)
        return;
    const QPointF at = mapTo(frame, event->position().toPoint());
    QMouseEvent forwarded(event->type(), at, event->globalPosition(), event->button(),
                          event->buttons(), event->modifiers(), event->pointingDevice());
    QCoreApplication::sendEvent(frame, &forwarded);
}

// The view does nothing else with these events; they are accepted here so that Qt does not pass
// them to the frame a second time.
void C_vela_eye_player_exe_view::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        setFocus(Qt::MouseFocusReason);
        ForwardToFrame(event);
    }
    event->accept();
}

void C_vela_eye_player_exe_view::mouseMoveEvent(QMouseEvent* event) {
    ForwardToFrame(event);
    event->accept();
}

void C_vela_eye_player_exe_view::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        ForwardToFrame(event);
    event->accept();
}

}  // namespace zeb
