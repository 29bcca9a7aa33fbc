#pragma once
// A receiver of posted messages for tests: records each message's id and parameters as the
// event loop delivers them. Base is QObject, or QWidget where the sender needs a parent widget.

#include <QCoreApplication>
#include <QObject>
#include <cstdint>
#include <vector>

#include "platform/post_message.h"

namespace zeb::test {

struct recorded_message {
    int id;
    intptr_t wparam;
    intptr_t lparam;
    bool operator==(const recorded_message&) const = default;
};

template <class Base = QObject>
class basic_message_recorder : public Base {
  public:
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

}  // namespace zeb::test
