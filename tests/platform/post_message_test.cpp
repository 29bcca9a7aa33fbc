// Posted messages: queued for the receiver's thread, never delivered during the call.

#include "platform/post_message.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <thread>
#include <vector>

namespace zeb {
namespace {

class receiver : public QObject {
  public:
    struct message {
        int id;
        intptr_t wparam;
        intptr_t lparam;
        QThread* thread;
    };
    std::vector<message> got;

  protected:
    // From() gives null for an event that is not a posted message, and such events are ignored.
    void customEvent(QEvent* event) override {
        const posted_message* m = posted_message::From(event);
        if (m == nullptr)
            return;
        // Notes the thread that delivers the message, not the one that posted it.
        got.push_back({m->id(), m->wparam(), m->lparam(), QThread::currentThread()});
    }
};

TEST(PostMessage, IsQueuedAndCarriesItsParameters) {
    receiver r;
    EXPECT_TRUE(PostMessage(&r, WM_USER + 7, -123456, 654321));
    EXPECT_TRUE(r.got.empty());
    // Delivers what is queued for r without an event loop; it has to be called on the thread r
    // belongs to.
    QCoreApplication::sendPostedEvents(&r);
    ASSERT_EQ(r.got.size(), 1u);
    EXPECT_EQ(r.got[0].id, WM_USER + 7);
    EXPECT_EQ(r.got[0].wparam, -123456);
    EXPECT_EQ(r.got[0].lparam, 654321);
}

TEST(PostMessage, FromAWorkerArriveInOrderOnTheReceiversThread) {
    receiver r;
    std::thread worker([&r] {
        for (int i = 0; i < 100; ++i)
            PostMessage(&r, WM_USER + i % 3, i, -i);
    });
    // Joined before delivery, so all 100 messages are queued by then and `got` is touched by this
    // thread alone.
    worker.join();
    QCoreApplication::sendPostedEvents(&r);
    ASSERT_EQ(r.got.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        // Ids repeat every three messages, so i = 5 carries WM_USER + 2; wparam is what proves the
        // order.
        EXPECT_EQ(r.got[i].id, WM_USER + i % 3);
        EXPECT_EQ(r.got[i].wparam, i);
        EXPECT_EQ(r.got[i].lparam, -i);
        EXPECT_EQ(r.got[i].thread, QThread::currentThread());
    }
}

TEST(PostMessage, WithoutReceiverIsRefused) {
    EXPECT_FALSE(PostMessage(nullptr, WM_CLOSE, 0, 0));
}

}  // namespace
}  // namespace zeb
