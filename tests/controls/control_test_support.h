#pragma once
// Helpers of the control tests: a parent widget that records the messages posted to it, and
// mouse events delivered straight to a control.

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTimerEvent>
#include <QWidget>
#include <vector>

#include "platform/post_message.h"

namespace zeb::test {

struct recorded_message {
    int id;
    intptr_t wparam;
    intptr_t lparam;
    bool operator==(const recorded_message&) const = default;
};

class message_recorder : public QWidget {
  public:
    message_recorder() { resize(1024, 768); }

    // Delivers what was posted so far and hands it over, oldest first.
    std::vector<recorded_message> Take() {
        QCoreApplication::sendPostedEvents(this, posted_message::type());
        std::vector<recorded_message> taken;
        taken.swap(m_messages);
        return taken;
    }

  protected:
    void customEvent(QEvent* event) override {
        const posted_message* m = posted_message::From(event);
        if (m == nullptr)
            return;
        m_messages.push_back({m->id(), m->wparam(), m->lparam()});
    }

  private:
    std::vector<recorded_message> m_messages;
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
