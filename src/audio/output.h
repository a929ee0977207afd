// Opening the output: the engine for the device's rate, the stream and its render callback.
#pragma once

#include "audio/shared.h"

#include <array>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace audio {

// What the render callback of one stream works with, made before the stream starts.
struct OutputCallbackState {
    engine::EngineCore* engine = nullptr; // fixed for the stream's life
    std::size_t channels = 2;
    std::array<float, RENDER_CHUNK_FRAMES> left{};
    std::array<float, RENDER_CHUNK_FRAMES> right{};
};

// The open output: the library's stream and the identifier of the device it was opened on. Only the
// audio-control thread holds it; dropping it stops the device.
struct OutputStream {
    std::string device_id;
    // Declared before the stream so that the stream, which calls into it, goes first.
    std::unique_ptr<OutputCallbackState> callback_state;
    std::unique_ptr<platform::AudioOutputStream> stream;
};

// Audio-control thread. Opens the default device at its own rate and channel count, making a new
// engine when there is none or the rate moved more than RATE_TOLERANCE_HZ (every pad sound is
// resampled into it and the old engine is retired). Logs "[audio] started at {} Hz, {}" and sets
// output_running. An error carries the library's text, or "no output device".
std::expected<OutputStream, std::string> start_audio_output(AudioShared& shared);

// real-time: fills an interleaved device buffer from the engine, in chunks of at most
// RENDER_CHUNK_FRAMES: mono gets (left + right) × 0.5, two channels left and right, further channels
// silence. A trailing part shorter than a frame is left as it is.
void fill_output_buffer(OutputCallbackState& state, std::span<float> buffer);

// The library's thread: reports "Quillon: audio error: {}" on standard error and marks the stream
// failed, so that the keeper reopens the output at its next device check.
void on_audio_stream_error(AudioShared& shared, std::string_view error);

// Any thread but the render thread. Writes the text and a newline to standard error in one piece.
void print_stderr_line(std::string_view text);

} // namespace audio
