// The unbounded channel of wake requests from the audio handles to the audio-control thread.
#pragma once

#include <chrono>
#include <memory>
#include <utility>

namespace audio {

struct WakeChannelState;

// Any thread. Copies count as further senders; the channel closes when the last one goes.
class WakeSender {
  public:
    WakeSender() = default;
    explicit WakeSender(std::shared_ptr<WakeChannelState> state);
    WakeSender(const WakeSender& other);
    WakeSender(WakeSender&& other) noexcept = default;
    WakeSender& operator=(WakeSender other) noexcept;
    ~WakeSender();

    // Queues one request; does nothing once the receiver has gone.
    void send() const;

  private:
    std::shared_ptr<WakeChannelState> m_state;
};

enum class WakeWait { Request, Timeout, Closed };

// The audio-control thread's end.
class WakeReceiver {
  public:
    explicit WakeReceiver(std::shared_ptr<WakeChannelState> state);
    WakeReceiver(WakeReceiver&& other) noexcept = default;
    WakeReceiver& operator=(WakeReceiver&& other) noexcept = default;
    ~WakeReceiver();

    // Takes one queued request, waiting at most `timeout` for one. Closed once the queue is empty
    // and every sender has gone.
    WakeWait wait_for(std::chrono::milliseconds timeout);

  private:
    std::shared_ptr<WakeChannelState> m_state;
};

std::pair<WakeSender, WakeReceiver> make_wake_channel();

} // namespace audio
