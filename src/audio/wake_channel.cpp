/*
 * Counts wake requests instead of storing them, since a request carries no data. Senders and the
 * receiver share one state, whose mutex guards the pending count, the sender count and the
 * receiver flag. Sending raises the count and wakes the waiter, and the last sender's exit wakes
 * it too, so it needn't sit out its timeout.
 */
#include "audio/wake_channel.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace audio {

struct WakeChannelState {
    std::mutex lock;
    std::condition_variable changed;
    std::size_t pending = 0;
    std::size_t senders = 0;
    bool receiver_alive = true;
};

WakeSender::WakeSender(std::shared_ptr<WakeChannelState> state) : m_state(std::move(state)) {
    std::lock_guard lock(m_state->lock);
    ++m_state->senders;
}

WakeSender::WakeSender(const WakeSender& other) : m_state(other.m_state) {
    if (m_state) {
        std::lock_guard lock(m_state->lock);
        ++m_state->senders;
    }
}

// The by-value parameter leaves with the old state, and its destructor lowers that channel's
// sender count.
WakeSender& WakeSender::operator=(WakeSender other) noexcept {
    std::swap(m_state, other.m_state);
    return *this;
}

WakeSender::~WakeSender() {
    // A default-constructed or moved-from sender has no state and was never counted.
    if (!m_state)
        return;
    std::lock_guard lock(m_state->lock);
    if (--m_state->senders == 0)
        m_state->changed.notify_all();
}

void WakeSender::send() const {
    if (!m_state)
        return;
    std::lock_guard lock(m_state->lock);
    if (!m_state->receiver_alive)
        return;
    ++m_state->pending;
    m_state->changed.notify_all();
}

WakeReceiver::WakeReceiver(std::shared_ptr<WakeChannelState> state) : m_state(std::move(state)) {}

WakeReceiver::~WakeReceiver() {
    if (!m_state)
        return;
    std::lock_guard lock(m_state->lock);
    m_state->receiver_alive = false;
    m_state->pending = 0;
}

WakeWait WakeReceiver::wait_for(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_state->lock);
    m_state->changed.wait_for(lock, timeout, [&] { return m_state->pending > 0 || m_state->senders == 0; });
    // Checked before the sender count, so requests queued before the last sender left are still
    // delivered.
    if (m_state->pending > 0) {
        --m_state->pending;
        return WakeWait::Request;
    }
    return m_state->senders == 0 ? WakeWait::Closed : WakeWait::Timeout;
}

std::pair<WakeSender, WakeReceiver> make_wake_channel() {
    auto state = std::make_shared<WakeChannelState>();
    return {WakeSender(state), WakeReceiver(state)};
}

} // namespace audio
