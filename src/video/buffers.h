#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace video {

using FrameBytes = std::vector<std::uint8_t>;

// The buffer-return channel of an export: the writer hands spent NV12 buffers back, the workers
// take them again. It also caps how many buffers exist at once, so that frames waiting for an
// earlier one in the writer can never pile up without end: a worker that finds no spent buffer
// makes a new one only while fewer than `limit` exist, and otherwise waits for one to come back.
// Closing wakes every waiter.
class BufferPool {
  public:
    explicit BufferPool(std::size_t limit) : m_limit(limit) {}

    // Any thread. A spent or new buffer (sizes as they come: the caller fits it); none once closed.
    std::optional<FrameBytes> take() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_closed || !m_spent.empty() || m_made < m_limit; });
        if (m_closed)
            return std::nullopt;
        if (!m_spent.empty()) {
            FrameBytes bytes = std::move(m_spent.back());
            m_spent.pop_back();
            return bytes;
        }
        ++m_made;
        return FrameBytes{};
    }

    // Any thread. A spent buffer for the next frame; dropped once the pool is closed.
    void give_back(FrameBytes bytes) {
        {
            std::lock_guard lock(m_mutex);
            if (m_closed)
                return;
            m_spent.push_back(std::move(bytes));
        }
        m_changed.notify_one();
    }

    // Any thread. Buffers that will never come back (their frame was dropped) free their place.
    void forget_one() {
        {
            std::lock_guard lock(m_mutex);
            if (m_made > 0)
                --m_made;
        }
        m_changed.notify_one();
    }

    void close() {
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
            m_spent.clear();
        }
        m_changed.notify_all();
    }

    // Buffers made so far and not forgotten, for tests and measurements.
    std::size_t made() const {
        std::lock_guard lock(m_mutex);
        return m_made;
    }

  private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<FrameBytes> m_spent;
    std::size_t m_made = 0;
    std::size_t m_limit = 0;
    bool m_closed = false;
};

} // namespace video
