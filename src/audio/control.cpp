/*
 * Connects callers to the thread that owns the output. Starting builds one shared state, held by
 * both the returned handle and the keeper thread, and a channel whose sender stays with the
 * handle. Waking sends a request and watches atomics that the keeper updates. Pad sounds are
 * stored in the shared state and, if an engine exists, also swapped into it directly, without the
 * keeper.
 */
#include "audio/control.h"

#include "audio/keeper.h"
#include "audio/retire.h"
#include "base/panic.h"

#include <chrono>
#include <limits>
#include <thread>

namespace audio {
namespace {

using SteadyClock = std::chrono::steady_clock;

} // namespace

AudioShared::AudioShared(std::shared_ptr<platform::AudioOutputBackend> backend_, NowMs now_ms_,
                         Retirement retirement_)
    : backend(std::move(backend_)), now_ms(std::move(now_ms_)), retirement(std::move(retirement_)) {}

// Runs when the last holder, handle or keeper thread, lets go. The engine pointer is swapped out
// first, so it is released once, through the retirement hook when one is set.
AudioShared::~AudioShared() {
    engine::EngineCore* core = current_engine.exchange(nullptr);
    if (core && retirement.engine_now)
        retirement.engine_now(core);
    else
        engine::engine_free(core);
}

AudioControl start_audio_control(NowMs now_ms) {
    return start_audio_control(platform::make_audio_output_backend(), std::move(now_ms));
}

AudioControl start_audio_control(std::shared_ptr<platform::AudioOutputBackend> backend, NowMs now_ms,
                                 Retirement retirement) {
    auto shared = std::make_shared<AudioShared>(std::move(backend), std::move(now_ms), std::move(retirement));
    auto [sender, receiver] = make_wake_channel();
    spawn_audio_thread("audio-control", [receiver = std::move(receiver), shared]() mutable {
        audio_output_keeper(std::move(receiver), shared);
    });
    return AudioControl{std::move(sender), std::move(shared)};
}

void wake_audio(const AudioControl& control) {
    AudioShared& shared = *control.shared;
    if (shared.output_running.load())
        return;
    if (shared.now_ms() - shared.failed_at_ms.load() < START_RETRY_MS)
        return;
    // Read before sending: a keeper that finished its attempt before a later read would leave the
    // count looking unchanged, and a failed open would then cost the full wait.
    const std::uint64_t generation = shared.open_generation.load();
    control.sender.send();
    const auto deadline = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                                   std::chrono::duration<double, std::milli>(WAKE_WAIT_MS));
    while (!shared.output_running.load() && shared.open_generation.load() == generation &&
           SteadyClock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void set_pad_sound(AudioShared& shared, std::size_t pad, std::optional<Sound> sound) {
    if (pad >= std::size_t(engine::PAD_COUNT))
        base::panic("set_pad_sound: no pad " + std::to_string(pad));
    // Held to the end, through resampling and the swap, so that two calls for one pad cannot store
    // in one order and install in the other.
    std::lock_guard sounds(shared.pad_sounds_lock);
    shared.pad_sounds[pad] = std::move(sound);
    const std::optional<Sound>& stored = shared.pad_sounds[pad];
    if (!stored)
        return;
    engine::EngineCore* core = shared.current_engine.load();
    if (!core)
        return;
    double rate;
    {
        // Held just for the copy, not during the resampling.
        std::lock_guard rate_guard(shared.engine_rate_lock);
        rate = shared.engine_rate;
    }
    Sound resampled = resample_sound(*stored, rate);
    const auto frames = std::int32_t(
        std::min<std::size_t>(resampled.left.size(), std::size_t(std::numeric_limits<std::int32_t>::max())));
    engine::EngineSample* sample = engine::sample_new(resampled.left.data(), resampled.right.data(), frames);
    // The swap returns the replaced sample, if there was one. For 96000 old frames at a rate of
    // 48000, the last argument is 2.0 + 1.0 = 3.0 seconds.
    if (engine::EngineSample* old = engine::engine_set_pad_sample(core, std::uint32_t(pad), sample))
        shared.retirement.sample(core, old, engine::engine_blocks_rendered(core),
                                 double(engine::sample_frames(old)) / rate + 1.0);
}

void set_pad_sound(const AudioControl& control, std::size_t pad, std::optional<Sound> sound) {
    set_pad_sound(*control.shared, pad, std::move(sound));
}

} // namespace audio
