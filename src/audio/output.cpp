#include "audio/output.h"

#include "crash/log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>

namespace audio {
namespace {

double read_locked(std::mutex& lock, const double& value) {
    std::lock_guard guard(lock);
    return value;
}

// Volume, tempo and metronome from the shared settings, each read under its own lock.
void apply_settings(AudioShared& shared, engine::EngineCore* core) {
    float volume;
    {
        std::lock_guard guard(shared.engine_volume_lock);
        volume = shared.engine_volume;
    }
    engine::engine_set_volume(core, volume);
    engine::engine_set_bpm(core, read_locked(shared.engine_bpm_lock, shared.engine_bpm));
    engine::engine_set_metronome_enabled(core, shared.metronome_on.load() ? 1 : 0);
}

std::int32_t frame_count(std::size_t frames) {
    return std::int32_t(std::min<std::size_t>(frames, std::numeric_limits<std::int32_t>::max()));
}

// Makes the engine for `rate`, fills it with every stored pad sound and publishes it.
void replace_engine(AudioShared& shared, double rate) {
    engine::EngineCore* core = engine::engine_new(rate);
    apply_settings(shared, core);
    engine::EngineCore* old = nullptr;
    {
        // Installing, publishing and the new rate happen under the pad-sound lock, so that a
        // set_pad_sound either runs before (and its sound is installed here) or after (and sees
        // the new engine with its rate).
        std::lock_guard sounds(shared.pad_sounds_lock);
        for (std::uint32_t pad = 0; pad < std::uint32_t(engine::PAD_COUNT); ++pad) {
            const std::optional<Sound>& sound = shared.pad_sounds[pad];
            if (!sound)
                continue;
            Sound resampled = resample_sound(*sound, rate);
            engine::EngineSample* sample = engine::sample_new(resampled.left.data(), resampled.right.data(),
                                                              frame_count(resampled.left.size()));
            engine::engine_set_pad_sample(core, pad, sample);
        }
        old = shared.current_engine.exchange(core);
        std::lock_guard rate_guard(shared.engine_rate_lock);
        shared.engine_rate = rate;
    }
    // A setting changed while the engine was being filled went to the old engine; apply again.
    apply_settings(shared, core);
    shared.engine_generation.fetch_add(1);
    engine::midi_set_engine(core);
    // The keeper drops the stream before it opens another, so no stream renders the old core any
    // more; the UI thread and the MIDI callbacks that may still hold it keep it through EngineHold.
    if (old)
        shared.retirement.engine(old, ENGINE_RETIRE_SECS);
}

std::expected<OutputStream, std::string> open_output(AudioShared& shared) {
    platform::AudioOutputBackend& backend = *shared.backend;
    std::optional<platform::AudioOutputDevice> device = backend.default_output_device();
    if (!device)
        return std::unexpected("no output device");
    std::expected<platform::AudioOutputConfig, std::string> config = backend.default_config(*device);
    if (!config)
        return std::unexpected(config.error());
    // Guards against a library that reports nothing usable; the engine needs a positive rate.
    if (config->sample_rate == 0)
        return std::unexpected("the output device reports no sample rate");
    if (config->channels == 0)
        return std::unexpected("the output device reports no channels");
    const double rate = config->sample_rate;

    engine::EngineCore* current = shared.current_engine.load();
    if (!current ||
        std::abs(read_locked(shared.engine_rate_lock, shared.engine_rate) - rate) > RATE_TOLERANCE_HZ)
        replace_engine(shared, rate);

    auto state = std::make_unique<OutputCallbackState>();
    state->engine = shared.current_engine.load();
    state->channels = config->channels;

    platform::AudioStreamRequest request;
    request.sample_rate = config->sample_rate;
    request.channels = config->channels;
    if (config->buffer_range && config->buffer_range->min_frames <= PREFERRED_BUFFER_FRAMES &&
        PREFERRED_BUFFER_FRAMES <= config->buffer_range->max_frames)
        request.buffer_frames = PREFERRED_BUFFER_FRAMES;

    // Hits played while no stream ran would all sound in the first block: they go; the settings,
    // which are not queued, stay.
    engine::engine_drop_queued_hits(state->engine);
    // A failure flag left by an earlier stream says nothing about this one.
    shared.stream_failed.store(false);
    OutputCallbackState* callback_state = state.get();
    AudioShared* shared_ptr = &shared;
    auto stream = backend.build_output_stream(
        *device, request,
        [callback_state](std::span<float> buffer) { fill_output_buffer(*callback_state, buffer); },
        [shared_ptr](std::string_view error) { on_audio_stream_error(*shared_ptr, error); });
    if (!stream)
        return std::unexpected(stream.error());

    crash::log("[audio] started at " + std::to_string(config->sample_rate) + " Hz, " + device->identifier);
    shared.output_running.store(true);
    return OutputStream{device->identifier, std::move(state), std::move(*stream)};
}

} // namespace

std::expected<OutputStream, std::string> start_audio_output(AudioShared& shared) {
    try {
        return open_output(shared);
    } catch (const std::bad_alloc&) {
        return std::unexpected("out of memory");
    }
}

void fill_output_buffer(OutputCallbackState& state, std::span<float> buffer) {
    // real-time: renders into the preallocated scratch buffers and interleaves in one pass.
    const std::size_t channels = state.channels;
    const std::size_t frames = buffer.size() / channels;
    float* out = buffer.data();
    float* left = state.left.data();
    float* right = state.right.data();
    std::size_t done = 0;
    while (done < frames) {
        const std::size_t chunk = std::min<std::size_t>(frames - done, RENDER_CHUNK_FRAMES);
        engine::engine_render(state.engine, left, right, std::int32_t(chunk));
        switch (channels) {
        case 1:
            for (std::size_t i = 0; i < chunk; ++i)
                *out++ = (left[i] + right[i]) * 0.5f;
            break;
        case 2:
            for (std::size_t i = 0; i < chunk; ++i) {
                *out++ = left[i];
                *out++ = right[i];
            }
            break;
        default:
            // Silence first, then the two channels into their places.
            std::fill(out, out + chunk * channels, 0.0f);
            for (std::size_t i = 0; i < chunk; ++i) {
                out[0] = left[i];
                out[1] = right[i];
                out += channels;
            }
            break;
        }
        done += chunk;
    }
}

void on_audio_stream_error(AudioShared& shared, std::string_view error) {
    print_stderr_line("Quillon: audio error: " + std::string(error));
    shared.stream_failed.store(true);
}

void print_stderr_line(std::string_view text) {
    std::string line(text);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

} // namespace audio
