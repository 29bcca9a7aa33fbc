#pragma once
// Helpers of the control tests: a parent widget that records the messages posted to it, and
// mouse events delivered straight to a control.

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTimerEvent>
#include <QWidget>
#include <vector>

#include "common/message_recorder.h"
#include "platform/post_message.h"

namespace zeb::test {

// A parent widget of the frame's size that records what its controls post.
class message_recorder : public basic_message_recorder<QWidget> {
  public:
    message_recorder() { resize(1024, 768); }
};

inline void SendMouse(QWidget* widget, QEvent::Type type, QPoint pos,
                      Qt::MouseButton button = Qt::LeftButton) {
    Qt::MouseButtons held = Qt::NoButton;
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
        type == QEvent::MouseMove) {
        held = button;
    }
    const Qt::MouseButton changed = type == QEvent::MouseMove ? Qt::NoButton : button;
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), changed, held,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

inline void Hover(QWidget* widget, QPoint pos) {
    QMouseEvent event(QEvent::MouseMove, QPointF(pos), QPointF(widget->mapToGlobal(pos)),
                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// Delivers one expiry of the control's timer with the given id.
inline void FireTimer(QObject* object, int timerId) {
    QTimerEvent event(timerId);
    QCoreApplication::sendEvent(object, &event);
}

}  // namespace zeb::test
