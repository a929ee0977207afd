#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace video {

// A queue between threads with counted ends. Senders and receivers are handles: copies count as
// more ends, and dropping the last sender (or the last receiver) closes that side. Whatever waits
// on a channel is woken when it closes: a receiver gets what is left and then nothing, a sender's
// send fails at once. Any end may also close the channel outright.
template <class T> class Channel {
  public:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<T> items;
        std::size_t capacity = 0; // 0: unbounded
        std::size_t senders = 0;
        std::size_t receivers = 0;
        bool closed = false;

        bool send_side_open() const { return !closed && receivers > 0; }
        bool receive_side_open() const { return !closed && senders > 0; }
        void close() {
            {
                std::lock_guard lock(mutex);
                closed = true;
            }
            changed.notify_all();
        }
        // One more end of the kind `count` counts (senders or receivers).
        void add_end(std::size_t State::*count) {
            std::lock_guard lock(mutex);
            ++(this->*count);
        }
        // One end fewer; whatever waits sees whether its side is still open.
        void drop_end(std::size_t State::*count) {
            {
                std::lock_guard lock(mutex);
                --(this->*count);
            }
            changed.notify_all();
        }
    };
};

template <class T> class Sender {
  public:
    Sender() = default;
    explicit Sender(std::shared_ptr<typename Channel<T>::State> state) : m_state(std::move(state)) {
        attach();
    }
    Sender(const Sender& other) : m_state(other.m_state) { attach(); }
    Sender(Sender&& other) noexcept : m_state(std::move(other.m_state)) {}
    Sender& operator=(Sender other) noexcept {
        std::swap(m_state, other.m_state);
        return *this;
    }
    ~Sender() { reset(); }

    // Any thread. Waits while a bounded channel is full; false when the channel is closed or no
    // receiver is left (the value is dropped).
    bool send(T value) {
        if (!m_state)
            return false;
        std::unique_lock lock(m_state->mutex);
        m_state->changed.wait(lock, [&] {
            return !m_state->send_side_open() || m_state->capacity == 0 ||
                   m_state->items.size() < m_state->capacity;
        });
        if (!m_state->send_side_open())
            return false;
        m_state->items.push_back(std::move(value));
        lock.unlock();
        m_state->changed.notify_all();
        return true;
    }

    // Any thread. True when a send could still be taken by someone.
    bool open() const {
        if (!m_state)
            return false;
        std::lock_guard lock(m_state->mutex);
        return m_state->send_side_open();
    }

    void close() {
        if (m_state)
            m_state->close();
    }

    // Drops this end; the last sender's drop lets the receivers run dry.
    void reset() {
        if (!m_state)
            return;
        m_state->drop_end(&Channel<T>::State::senders);
        m_state.reset();
    }

  private:
    void attach() {
        if (m_state)
            m_state->add_end(&Channel<T>::State::senders);
    }
    std::shared_ptr<typename Channel<T>::State> m_state;
};

template <class T> class Receiver {
  public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<typename Channel<T>::State> state) : m_state(std::move(state)) {
        attach();
    }
    Receiver(const Receiver& other) : m_state(other.m_state) { attach(); }
    Receiver(Receiver&& other) noexcept : m_state(std::move(other.m_state)) {}
    Receiver& operator=(Receiver other) noexcept {
        std::swap(m_state, other.m_state);
        return *this;
    }
    ~Receiver() { reset(); }

    // Any thread. The next value, waiting for one; none once the channel is empty and closed or
    // without senders.
    std::optional<T> receive() {
        if (!m_state)
            return std::nullopt;
        std::unique_lock lock(m_state->mutex);
        m_state->changed.wait(lock, [&] { return !m_state->items.empty() || !m_state->receive_side_open(); });
        return pop(lock);
    }

    // Any thread. The next value if one waits, without waiting.
    std::optional<T> try_receive() {
        if (!m_state)
            return std::nullopt;
        std::unique_lock lock(m_state->mutex);
        return pop(lock);
    }

    void close() {
        if (m_state)
            m_state->close();
    }

    // Drops this end; the last receiver's drop makes every send fail.
    void reset() {
        if (!m_state)
            return;
        m_state->drop_end(&Channel<T>::State::receivers);
        m_state.reset();
    }

  private:
    std::optional<T> pop(std::unique_lock<std::mutex>& lock) {
        if (m_state->items.empty())
            return std::nullopt;
        std::optional<T> value(std::move(m_state->items.front()));
        m_state->items.pop_front();
        lock.unlock();
        m_state->changed.notify_all();
        return value;
    }
    void attach() {
        if (m_state)
            m_state->add_end(&Channel<T>::State::receivers);
    }
    std::shared_ptr<typename Channel<T>::State> m_state;
};

// Any thread. A new channel holding at most `capacity` values (0: unbounded) and its first ends.
template <class T> std::pair<Sender<T>, Receiver<T>> make_channel(std::size_t capacity) {
    auto state = std::make_shared<typename Channel<T>::State>();
    state->capacity = capacity;
    return {Sender<T>(state), Receiver<T>(state)};
}

} // namespace video
