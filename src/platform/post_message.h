#pragma once
// Window messages between components, posted (never sent) to the receiver's event queue.
// PostMessage may be called from any thread; the receiver handles the message on its own thread
// by overriding QObject::customEvent and taking the message with posted_message::From(event).

#include <QEvent>
#include <QObject>
#include <cstdint>

namespace zeb {

// Message numbers of the platform that components exchange.
inline constexpr int WM_COMMAND = 0x0111;
inline constexpr int WM_HSCROLL = 0x0114;
inline constexpr int WM_CLOSE = 0x0010;
inline constexpr int WM_USER = 0x0400;

// Made on the posting thread and read on the receiver's. Qt's event queue hands it over under a
// lock that ThreadSanitizer cannot see (Qt is not instrumented), so the hand-over is announced
// to it: PostMessage releases the message, every read acquires it. Elsewhere both are no-ops.
class posted_message : public QEvent {
  public:
    posted_message(int id, intptr_t wparam, intptr_t lparam)
        : QEvent(type()), m_id(id), m_wparam(wparam), m_lparam(lparam) {}
    static QEvent::Type type();
    // The event as a posted message, or null when it is another event. Receivers take every
    // posted message through this (it announces the hand-over before the event is read).
    static const posted_message* From(const QEvent* event);

    int id() const {
        Received();
        return m_id;
    }
    intptr_t wparam() const {
        Received();
        return m_wparam;
    }
    intptr_t lparam() const {
        Received();
        return m_lparam;
    }

  private:
    void Received() const;

    int m_id;
    intptr_t m_wparam;
    intptr_t m_lparam;
};

// Queues the message for target; false when there is no target.
bool PostMessage(QObject* target, int id, intptr_t wparam, intptr_t lparam);

}  // namespace zeb
