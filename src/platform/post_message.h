#pragma once
// Window messages between components, posted (never sent) to the receiver's event queue.
// PostMessage may be called from any thread; the receiver handles the message on its own thread
// by overriding QObject::customEvent and checking posted_message::type().

#include <QEvent>
#include <QObject>
#include <cstdint>

namespace zeb {

// Message numbers of the platform that components exchange.
inline constexpr int WM_COMMAND = 0x0111;
inline constexpr int WM_HSCROLL = 0x0114;
inline constexpr int WM_CLOSE = 0x0010;
inline constexpr int WM_USER = 0x0400;

class posted_message : public QEvent {
public:
    posted_message(int id, intptr_t wparam, intptr_t lparam)
        : QEvent(type()), m_id(id), m_wparam(wparam), m_lparam(lparam) {}
    static QEvent::Type type();

    int id() const { return m_id; }
    intptr_t wparam() const { return m_wparam; }
    intptr_t lparam() const { return m_lparam; }

private:
    int m_id;
    intptr_t m_wparam;
    intptr_t m_lparam;
};

// Queues the message for target; false when there is no target.
bool PostMessage(QObject* target, int id, intptr_t wparam, intptr_t lparam);

}  // namespace zeb
