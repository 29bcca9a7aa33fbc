#pragma once
// node_fifo<T>: a FIFO of owned items that keeps up to SpareLimit emptied nodes for reuse, so that
// steady traffic allocates no node per item. Not thread-safe: each owner names the lock that
// guards it where it is declared.

#include <memory>
#include <utility>

namespace zeb {

template <class T, int SpareLimit = 32>
class node_fifo {
  public:
    node_fifo() = default;
    node_fifo(const node_fifo&) = delete;
    node_fifo& operator=(const node_fifo&) = delete;
    ~node_fifo() {
        clear();
        // Unlink iteratively so that a long chain is not freed by deep recursion.
        while (m_spare)
            m_spare = std::move(m_spare->next);
    }

    void push(std::unique_ptr<T> item) {
        std::unique_ptr<node> n;
        if (m_spare) {
            n = std::move(m_spare);
            m_spare = std::move(n->next);
            --m_spare_count;
        } else {
            n = std::make_unique<node>();
        }
        n->item = std::move(item);
        node* raw = n.get();
        if (m_tail)
            m_tail->next = std::move(n);
        else
            m_head = std::move(n);
        m_tail = raw;
        ++m_count;
    }

    // Empty when there is nothing queued.
    std::unique_ptr<T> pop() {
        if (!m_head)
            return nullptr;
        std::unique_ptr<node> n = std::move(m_head);
        m_head = std::move(n->next);
        if (!m_head)
            m_tail = nullptr;
        --m_count;
        std::unique_ptr<T> item = std::move(n->item);
        if (m_spare_count < SpareLimit) {
            n->next = std::move(m_spare);
            m_spare = std::move(n);
            ++m_spare_count;
        }
        return item;
    }

    const T* front() const { return m_head ? m_head->item.get() : nullptr; }
    int size() const { return m_count; }
    void clear() {
        while (m_head)
            pop();
    }

  private:
    struct node {
        std::unique_ptr<T> item;
        std::unique_ptr<node> next;
    };
    std::unique_ptr<node> m_head;
    node* m_tail = nullptr;
    int m_count = 0;
    std::unique_ptr<node> m_spare;
    int m_spare_count = 0;
};

}  // namespace zeb
