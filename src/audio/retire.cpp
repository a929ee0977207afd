#include "audio/retire.h"

#include "base/panic.h"
#include "platform/thread.h"

#include <chrono>
#include <thread>

namespace audio {

void spawn_audio_thread(const char* name, std::move_only_function<void()> body) {
    if (!platform::spawn_thread(name ? name : "retire", std::move(body)))
        base::panic("an audio thread did not start");
}

Retirement default_retirement() {
    Retirement retirement;
    retirement.sample = [](engine::EngineSample* sample, double seconds) {
        spawn_audio_thread(nullptr, [sample, seconds] { retire_sample_later(sample, seconds); });
    };
    retirement.engine = [](engine::EngineCore* core, double seconds) {
        spawn_audio_thread(nullptr, [core, seconds] { retire_engine_later(core, seconds); });
    };
    return retirement;
}

void retire_sample_later(engine::EngineSample* sample, double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    engine::sample_free(sample);
}

void retire_engine_later(engine::EngineCore* core, double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    engine::engine_free(core);
}

} // namespace audio
