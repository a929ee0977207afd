#pragma once

#include "platform/event_loop.h"

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

// Posts events of type T to the event loop from any thread, in order. Copies share one queue; the
// loop's handler takes the waiting events with take_posted() when it sees UserEventsPosted.
template <typename T> class EventProxy {
  public:
    EventProxy() = default;
    explicit EventProxy(std::shared_ptr<LoopWaker> waker) : m_shared(std::make_shared<Shared>()) {
        m_shared->waker = std::move(waker);
    }

    // Any thread. False when the loop has ended (or the proxy is empty); the event is dropped.
    bool post(T event) const {
        if (!m_shared)
            return false;
        {
            std::lock_guard lock(m_shared->mutex);
            if (m_shared->closed)
                return false;
            m_shared->queue.push_back(std::move(event));
        }
        if (!m_shared->waker->wake()) {
            std::lock_guard lock(m_shared->mutex);
            m_shared->closed = true;
            m_shared->queue.clear();
            return false;
        }
        return true;
    }

    // UI thread: the events posted so far, oldest first.
    std::vector<T> take_posted() const {
        std::vector<T> out;
        if (!m_shared)
            return out;
        std::lock_guard lock(m_shared->mutex);
        out.reserve(m_shared->queue.size());
        for (T& event : m_shared->queue)
            out.push_back(std::move(event));
        m_shared->queue.clear();
        return out;
    }

    explicit operator bool() const { return m_shared != nullptr; }

  private:
    struct Shared {
        std::mutex mutex;
        std::deque<T> queue;
        bool closed = false;
        std::shared_ptr<LoopWaker> waker;
    };
    std::shared_ptr<Shared> m_shared;
};

} // namespace platform
