#include "audio/retire.h"

#include "base/panic.h"
#include "crash/log.h"

#include <chrono>
#include <pthread.h>
#include <system_error>
#include <thread>

namespace audio {

void spawn_audio_thread(const char* name, std::move_only_function<void()> body) {
    try {
        std::thread([name, body = std::move(body)]() mutable {
            if (name)
                pthread_setname_np(pthread_self(), name);
            try {
                body();
            } catch (const base::Panic&) {
                // Reported by the panic hook; only this thread ends.
            } catch (const std::exception& error) {
                crash::log(std::string("[audio] thread ended: ") + error.what());
            }
        }).detach();
    } catch (const std::system_error&) {
        base::panic("an audio thread did not start");
    }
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
