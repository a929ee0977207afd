// The audio state shared by the UI thread, the audio-control thread, the output callback and MIDI.
#pragma once

#include "audio/sound.h"
#include "engine/engine.h"
#include "platform/audio_output.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace audio {

// The engine is rebuilt only when the device rate moves further than RATE_TOLERANCE_HZ.
inline constexpr std::uint32_t PREFERRED_BUFFER_FRAMES = 128;
inline constexpr std::int32_t RENDER_CHUNK_FRAMES = 8192;
inline constexpr double IDLE_CLOSE_MS = 60000;
inline constexpr double START_RETRY_MS = 2000;
inline constexpr double WAKE_WAIT_MS = 1500;
inline constexpr double ENGINE_RETIRE_SECS = 2;
// The keeper's wait for a wake request, and the least time between two device checks.
inline constexpr double KEEPER_WAIT_MS = 500;
inline constexpr double DEVICE_CHECK_MS = 1000;
// "Never" for the times below.
inline constexpr double NEVER_MS = -1e9;

// Milliseconds on the program's clock (the same clock the UI thread stamps its times with).
using NowMs = std::function<double()>;

// How replaced samples and engines are freed once nothing can read them any more. The default keeps
// them on a list that a short-lived "retire" thread works off while it is not empty; tests may record
// instead.
struct Retirement {
    // A sample taken off a pad of `core` when engine_blocks_rendered read `blocks_at_swap`: freed once
    // engine_sample_released confirms that the render cannot reach it, and no sooner than `seconds`
    // after the call. While nothing renders the core, the sample waits.
    std::function<void(engine::EngineCore* core, engine::EngineSample*, std::int64_t blocks_at_swap,
                       double seconds)>
        sample;
    // A core that no stream renders any more: freed `seconds` after the call, together with every
    // sample retired from it that is still waiting.
    std::function<void(engine::EngineCore*, double seconds)> engine;
    // The shared record goes: frees its current core and the samples waiting on it during the call.
    // Empty: the core is freed directly.
    std::function<void(engine::EngineCore*)> engine_now;
};
Retirement default_retirement();

struct AudioShared {
    AudioShared(std::shared_ptr<platform::AudioOutputBackend> backend, NowMs now_ms,
                Retirement retirement = default_retirement());
    // Retires the current engine at once: once the record goes, no stream or handle is left to use it.
    ~AudioShared();
    AudioShared(const AudioShared&) = delete;
    AudioShared& operator=(const AudioShared&) = delete;

    // Fixed for the record's life; the backend is used by the audio-control thread only.
    const std::shared_ptr<platform::AudioOutputBackend> backend;
    const NowMs now_ms;
    const Retirement retirement;

    // The decoded sound of each pad at its own rate; exporters copy all nine under the lock. Lock
    // order: pad_sounds_lock before engine_rate_lock; no other two locks are held together.
    std::mutex pad_sounds_lock;
    PadSounds pad_sounds;
    // The rate of the current engine (48000 before there is one).
    std::mutex engine_rate_lock;
    double engine_rate = 48000;
    std::mutex engine_bpm_lock;
    double engine_bpm = 120;
    std::mutex engine_volume_lock;
    float engine_volume = 0.7f;

    // Published once fully set up; every new engine raises engine_generation.
    std::atomic<engine::EngineCore*> current_engine{nullptr};
    std::atomic<std::uint64_t> engine_generation{0};
    // Times on the now_ms clock.
    std::atomic<double> last_activity_ms{NEVER_MS};
    std::atomic<double> hidden_at_ms{NEVER_MS};
    std::atomic<double> failed_at_ms{NEVER_MS};
    // Raised after every open attempt made for a wake request.
    std::atomic<std::uint64_t> open_generation{0};
    std::atomic<bool> metronome_on{false};
    std::atomic<bool> output_running{false};
    std::atomic<bool> midi_present{false};
    std::atomic<bool> window_visible{false};
    std::atomic<bool> take_playing{false};
    std::atomic<bool> stream_failed{false};
};

} // namespace audio
