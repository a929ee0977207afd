#include "render/bands.h"

#include "platform/thread.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace render {

// Shared with the helpers, which outlive their BandWorkers until they see `stop`.
struct BandWorkers::State {
    std::mutex lock;
    std::condition_variable work; // a new frame, or stop
    std::condition_variable done; // the last band of the frame returned
    const std::function<void(unsigned)>* band = nullptr;
    unsigned count = 0;   // bands of the current frame
    unsigned next = 0;    // the next band nobody took yet
    unsigned running = 0; // bands taken and not yet returned
    std::uint64_t frame = 0;
    unsigned helpers = 0;
    bool stop = false;

    // Runs bands of the current frame until none is left. Called with the lock held.
    void take_bands(std::unique_lock<std::mutex>& held) {
        while (band && next < count) {
            const unsigned index = next++;
            ++running;
            const std::function<void(unsigned)>& body = *band;
            held.unlock();
            body(index);
            held.lock();
            if (--running == 0 && next >= count)
                done.notify_all();
        }
    }
};

BandWorkers::BandWorkers(unsigned helpers) : m_state(std::make_shared<State>()) {
    for (unsigned i = 0; i < helpers; ++i) {
        const bool started = platform::spawn_thread("render band", [state = m_state] {
            std::unique_lock held(state->lock);
            std::uint64_t seen = 0;
            while (!state->stop) {
                state->work.wait(held, [&] { return state->stop || state->frame != seen; });
                seen = state->frame;
                state->take_bands(held);
            }
        });
        if (started) {
            std::lock_guard guard(m_state->lock);
            ++m_state->helpers;
        }
    }
}

BandWorkers::~BandWorkers() {
    std::lock_guard guard(m_state->lock);
    m_state->stop = true;
    m_state->work.notify_all();
}

void BandWorkers::run(unsigned count, const std::function<void(unsigned)>& band) {
    State& state = *m_state;
    std::unique_lock held(state.lock);
    state.band = &band;
    state.count = count;
    state.next = 0;
    ++state.frame;
    state.work.notify_all();
    state.take_bands(held);
    state.done.wait(held, [&] { return state.running == 0 && state.next >= state.count; });
    state.band = nullptr;
}

unsigned BandWorkers::threads() const {
    std::lock_guard guard(m_state->lock);
    return m_state->helpers + 1;
}

unsigned band_helper_count() {
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    return std::min(processors - 1, 3u);
}

} // namespace render
