#include "platform/post_message.h"

#include <QCoreApplication>

namespace zeb {

QEvent::Type posted_message::type() {
    static const QEvent::Type registered = QEvent::Type(QEvent::registerEventType());
    return registered;
}

bool PostMessage(QObject* target, int id, intptr_t wparam, intptr_t lparam) {
    if (!target) return false;
    QCoreApplication::postEvent(target, new posted_message(id, wparam, lparam));
    return true;
}

}  // namespace zeb
