#include "audio/retire.h"

#include "base/panic.h"
#include "platform/thread.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace audio {
namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point after(double seconds) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

struct WaitingSample {
    engine::EngineCore* core;
    engine::EngineSample* sample;
    std::int64_t blocks_at_swap;
    Clock::time_point not_before;
};

struct WaitingEngine {
    engine::EngineCore* core;
    Clock::time_point not_before;
};

// What waits to be freed, shared by the retirement hooks and the retire thread. Everything is freed
// under the lock, so that a core is never freed while its samples are being checked against it.
struct RetireQueue {
    std::mutex lock;
    std::vector<WaitingSample> samples;
    std::vector<WaitingEngine> engines;
    bool thread_running = false;
};

// With the lock held. Frees a core and every sample still waiting on it.
void free_engine(RetireQueue& queue, engine::EngineCore* core) {
    std::erase_if(queue.samples, [core](const WaitingSample& waiting) {
        if (waiting.core != core)
            return false;
        engine::sample_free(waiting.sample);
        return true;
    });
    engine::engine_free(core);
}

// With the lock held. Frees what may go now; true when nothing is left. A core goes once its delay
// has passed and, at that moment, nobody holds a core read before its swap (see EngineHold).
bool free_due(RetireQueue& queue) {
    const Clock::time_point now = Clock::now();
    const bool holds_released = engine::engine_holds_released();
    std::erase_if(queue.engines, [&](const WaitingEngine& waiting) {
        if (waiting.not_before > now || !holds_released)
            return false;
        free_engine(queue, waiting.core);
        return true;
    });
    std::erase_if(queue.samples, [&](const WaitingSample& waiting) {
        if (waiting.not_before > now ||
            engine::engine_sample_released(waiting.core, waiting.sample, waiting.blocks_at_swap) == 0)
            return false;
        engine::sample_free(waiting.sample);
        return true;
    });
    return queue.samples.empty() && queue.engines.empty();
}

void retire_loop(const std::shared_ptr<RetireQueue>& queue) {
    for (;;) {
        {
            std::lock_guard guard(queue->lock);
            if (free_due(*queue)) {
                queue->thread_running = false;
                return;
            }
        }
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(RETIRE_POLL_MS));
    }
}

// With the lock held: makes sure a retire thread works the queue off.
void ensure_thread(const std::shared_ptr<RetireQueue>& queue) {
    if (queue->thread_running)
        return;
    spawn_audio_thread("retire", [queue] { retire_loop(queue); });
    queue->thread_running = true;
}

} // namespace

void spawn_audio_thread(const char* name, std::move_only_function<void()> body) {
    if (!platform::spawn_thread(name ? name : "retire", std::move(body)))
        base::panic("an audio thread did not start");
}

Retirement default_retirement() {
    auto queue = std::make_shared<RetireQueue>();
    Retirement retirement;
    retirement.sample = [queue](engine::EngineCore* core, engine::EngineSample* sample, std::int64_t blocks,
                                double seconds) {
        std::lock_guard guard(queue->lock);
        queue->samples.push_back({core, sample, blocks, after(seconds)});
        ensure_thread(queue);
    };
    retirement.engine = [queue](engine::EngineCore* core, double seconds) {
        std::lock_guard guard(queue->lock);
        queue->engines.push_back({core, after(seconds)});
        ensure_thread(queue);
    };
    retirement.engine_now = [queue](engine::EngineCore* core) {
        std::lock_guard guard(queue->lock);
        free_engine(*queue, core);
    };
    return retirement;
}

} // namespace audio
