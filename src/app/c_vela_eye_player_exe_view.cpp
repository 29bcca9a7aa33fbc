#include "app/c_vela_eye_player_exe_view.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

#include "platform/jpg_resource.h"

namespace zeb {

C_vela_eye_player_exe_view::C_vela_eye_player_exe_view(QWidget* parent, image_loader loader)
    : QWidget(parent), m_loader(loader ? std::move(loader) : image_loader([this](int number) {
          return LoadSkinImage(number, devicePixelRatioF());
      })) {
    // The image covers the whole view; nothing needs erasing under it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

C_vela_eye_player_exe_view::~C_vela_eye_player_exe_view() = default;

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
    if (event->button() == Qt::LeftButton)
        ForwardToFrame(event);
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
