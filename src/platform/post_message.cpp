/*
 * Carries messages to a receiver's thread as Qt events under one registered event type, and tells
 * ThreadSanitizer, where it is in use, of each hand-over between the threads.
 */
#include "platform/post_message.h"

#include <QCoreApplication>

#if defined(__SANITIZE_THREAD__)
#define ZEB_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZEB_TSAN 1
#endif
#endif

#if defined(ZEB_TSAN)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace zeb {

QEvent::Type posted_message::type() {
    // Registered on the first call and kept, so constructor and From() compare the same number;
    // initialisation of a local static is thread-safe.
    static const QEvent::Type registered = QEvent::Type(QEvent::registerEventType());
    return registered;
}

const posted_message* posted_message::From(const QEvent* event) {
    if (event == nullptr) {
        return nullptr;
    }
#if defined(ZEB_TSAN)
    // Comes before type() is read, as that is already a read of the posting thread's memory.
    __tsan_acquire(const_cast<QEvent*>(event));
#endif
    return event->type() == type() ? static_cast<const posted_message*>(event) : nullptr;
}

void posted_message::Received() const {
#if defined(ZEB_TSAN)
    __tsan_acquire(const_cast<posted_message*>(this));
#endif
}

bool PostMessage(QObject* target, int id, intptr_t wparam, intptr_t lparam) {
    if (!target)
        return false;
    auto* message = new posted_message(id, wparam, lparam);
#if defined(ZEB_TSAN)
    __tsan_release(message);
#endif
    // The queue owns the message from here and may delete it at once, so nothing may touch it
    // afterwards.
    QCoreApplication::postEvent(target, message);
    return true;
}

}  // namespace zeb
