#pragma once

// The sound output: the default output device, its identifier and default configuration, and float
// streams with a data and an error callback. The real backend goes through RtAudio (the PulseAudio
// API first, then ALSA, then JACK); tests drive a fake behind the same interface.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// The device a stream is opened on, as the backend found it a moment ago.
struct AudioOutputDevice {
    // Names this device among the ones the backend can reach; a change of the default device shows
    // as a change of this text. On the PulseAudio API it is the server's default sink name. Empty
    // when it could not be read.
    std::string identifier;
    // What the backend needs to find the device again. Opaque to callers.
    int api = 0;
    std::string name;
};

struct AudioBufferRange {
    std::uint32_t min_frames = 0;
    std::uint32_t max_frames = 0;
};

struct AudioOutputConfig {
    std::uint32_t sample_rate = 0; // Hz
    std::uint32_t channels = 0;
    // The buffer sizes the device accepts, when it says.
    std::optional<AudioBufferRange> buffer_range;
};

struct AudioStreamRequest {
    std::uint32_t sample_rate = 0;
    std::uint32_t channels = 0;
    // A fixed buffer size in frames, or none for the device's own choice.
    std::optional<std::uint32_t> buffer_frames;
};

// real-time: fills the interleaved 32-bit float buffer (frames × channels values) on the backend's
// render thread. Must allocate nothing, lock nothing, log nothing.
using AudioDataCallback = std::function<void(std::span<float> interleaved)>;
// Backend thread: the stream failed; the text is the library's, unchanged. A stream reports its
// first failure only and then stays silent until it is dropped.
using AudioErrorCallback = std::function<void(std::string_view error)>;

// What a running stream has seen of its render thread, read from any thread.
struct AudioStreamHealth {
    enum class Realtime : std::uint8_t { Unknown, Granted, Refused, NotAsked };
    Realtime realtime = Realtime::Unknown;
    // The system's error number when real-time scheduling was refused.
    int realtime_error = 0;
    // Buffers the device ran out of before the callback refilled them, where the backend sees them.
    std::uint64_t underruns = 0;
};

// A running output stream. Dropping it stops the device and joins the render thread; after the
// destructor neither callback runs again.
class AudioOutputStream {
  public:
    virtual ~AudioOutputStream() = default;
    virtual AudioStreamHealth health() const { return {}; }
};

// How the backend opens a stream on an API: the buffer frames to ask for (0: the library's own
// choice) and whether to ask for the lowest latency the library can give.
struct AudioOpenSettings {
    unsigned buffer_frames = 0;
    bool minimize_latency = false;
};

// The API's side of the RtAudio backend: the request's fixed size where one was asked (the device
// allows it), else the device's default: 512 frames on PulseAudio, the device's default period on
// ALSA (`alsa_default_period`, 0 when unknown), the server's period on JACK. Only PulseAudio is asked
// for its lowest latency; on ALSA and JACK the smallest buffer underruns on real hardware.
enum class AudioApi : std::uint8_t { Pulse, Alsa, Jack };
AudioOpenSettings audio_open_settings(AudioApi api, const AudioStreamRequest& request,
                                      unsigned alsa_default_period);

// Audio-control thread (one caller at a time).
class AudioOutputBackend {
  public:
    virtual ~AudioOutputBackend() = default;

    // The current default output device, or none when there is none.
    virtual std::optional<AudioOutputDevice> default_output_device() = 0;

    // The device's default configuration; an error carries the library's text.
    virtual std::expected<AudioOutputConfig, std::string> default_config(const AudioOutputDevice& device) = 0;

    // Builds a 32-bit float stream on the device and starts it. The callbacks are kept until the
    // stream is dropped.
    virtual std::expected<std::unique_ptr<AudioOutputStream>, std::string>
    build_output_stream(const AudioOutputDevice& device, const AudioStreamRequest& request,
                        AudioDataCallback on_data, AudioErrorCallback on_error) = 0;
};

// The real backend over RtAudio.
std::shared_ptr<AudioOutputBackend> make_audio_output_backend();

// The PulseAudio server's default sink, read with the server's introspection.
struct PulseDefaultSink {
    std::string name;        // e.g. "alsa_output.pci-0000_00_1f.3.analog-stereo"
    std::string description; // e.g. "Built-in Audio Analog Stereo"
    std::uint32_t sample_rate = 0;
    std::uint32_t channels = 0;
};

// Any thread. Connects to the PulseAudio server without starting one. An error when no server
// answers within `timeout_ms`; none when the server has no default sink (or it vanished meanwhile).
std::expected<std::optional<PulseDefaultSink>, std::string> query_pulse_default_sink(int timeout_ms = 1000);

} // namespace platform
