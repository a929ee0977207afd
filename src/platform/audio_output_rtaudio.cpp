// The output backend over RtAudio: the PulseAudio API when a server answers (its default sink names
// the device), else the default device of ALSA, else that of JACK.
#include "platform/audio_output.h"

#include <RtAudio.h>
#include <algorithm>
#include <alsa/asoundlib.h>
#include <atomic>
#include <mutex>

namespace platform {
namespace {

// How long a device check may wait for the PulseAudio server.
constexpr int PULSE_QUERY_TIMEOUT_MS = 500;
// PulseAudio takes any buffer size we write; these are the sizes this backend asks it for.
constexpr AudioBufferRange PULSE_BUFFER_RANGE{32, 8192};
// The buffer size on PulseAudio when the caller leaves the choice to the device.
constexpr unsigned PULSE_DEFAULT_BUFFER_FRAMES = 512;
// Two buffers in flight: with 128-frame buffers about 3 ms between the callback and the sink.
constexpr unsigned STREAM_BUFFERS = 2;

// ALSA prints its own errors while RtAudio probes devices that are missing or busy; the program
// reports failures itself, so those lines are muted for the length of a probe.
void quiet_alsa_error(const char*, int, const char*, int, const char*, ...) {}

class QuietAlsa {
  public:
    explicit QuietAlsa(int api) : m_active(api == RtAudio::LINUX_ALSA) {
        if (m_active)
            snd_lib_error_set_handler(quiet_alsa_error);
    }
    ~QuietAlsa() {
        if (m_active)
            snd_lib_error_set_handler(nullptr);
    }
    QuietAlsa(const QuietAlsa&) = delete;
    QuietAlsa& operator=(const QuietAlsa&) = delete;

  private:
    bool m_active;
};

std::expected<std::unique_ptr<RtAudio>, std::string> open_api(int api) {
    try {
        auto audio = std::make_unique<RtAudio>(RtAudio::Api(api));
        audio->showWarnings(false);
        if (audio->getCurrentApi() != RtAudio::Api(api))
            return std::unexpected("this audio API is not available");
        return audio;
    } catch (const RtAudioError& error) {
        return std::unexpected(error.getMessage());
    }
}

// The RtAudio index of the device, matched by name among the output devices (the default one first
// when several share the name).
std::optional<unsigned> find_device(RtAudio& audio, const AudioOutputDevice& device) {
    std::optional<unsigned> found;
    unsigned count = audio.getDeviceCount();
    for (unsigned index = 0; index < count; ++index) {
        RtAudio::DeviceInfo info = audio.getDeviceInfo(index);
        if (info.outputChannels == 0 || info.name != device.name)
            continue;
        if (info.isDefaultOutput)
            return index;
        if (!found)
            found = index;
    }
    return found;
}

// The default output device of ALSA or JACK, when the API has one.
std::optional<AudioOutputDevice> default_device_of(int api) {
    QuietAlsa quiet(api);
    auto audio = open_api(api);
    if (!audio)
        return std::nullopt;
    try {
        if ((*audio)->getDeviceCount() == 0)
            return std::nullopt;
        RtAudio::DeviceInfo info = (*audio)->getDeviceInfo((*audio)->getDefaultOutputDevice());
        if (info.outputChannels == 0 || info.name.empty())
            return std::nullopt;
        return AudioOutputDevice{info.name, api, info.name};
    } catch (const RtAudioError&) {
        return std::nullopt;
    }
}

unsigned choose_rate(const RtAudio::DeviceInfo& info) {
    const auto& rates = info.sampleRates;
    auto listed = [&](unsigned rate) {
        return rates.empty() || std::ranges::find(rates, rate) != rates.end();
    };
    if (info.preferredSampleRate > 0 && listed(info.preferredSampleRate))
        return info.preferredSampleRate;
    if (listed(48000))
        return 48000;
    return rates.back();
}

class RtAudioStream;

// The stream whose errors arrive on threads other than its render thread (while it opens, or from
// the library's own threads). There is one output stream at a time.
std::mutex g_streams_lock;
RtAudioStream* g_current_stream = nullptr;
// The stream whose render thread this is, set by its first callback.
thread_local RtAudioStream* t_render_stream = nullptr;

class RtAudioStream final : public AudioOutputStream {
  public:
    RtAudioStream(std::unique_ptr<RtAudio> audio, unsigned channels, AudioDataCallback on_data,
                  AudioErrorCallback on_error)
        : m_audio(std::move(audio)), m_channels(channels), m_on_data(std::move(on_data)),
          m_on_error(std::move(on_error)) {
        std::lock_guard lock(g_streams_lock);
        g_current_stream = this;
    }

    ~RtAudioStream() override {
        {
            std::lock_guard lock(g_streams_lock);
            m_closing = true;
            if (g_current_stream == this)
                g_current_stream = nullptr;
        }
        QuietAlsa quiet(m_audio->getCurrentApi());
        try {
            if (m_audio->isStreamOpen())
                m_audio->closeStream();
        } catch (const RtAudioError&) {
            // Closing a stream whose server is gone; nothing is left to release.
        }
    }

    RtAudio& audio() { return *m_audio; }

    // The first failure while opening, when the library reported it through the callback.
    std::optional<std::string> open_error() {
        std::lock_guard lock(g_streams_lock);
        return m_open_error;
    }

    // real-time: one device buffer.
    int render(float* buffer, unsigned frames) {
        t_render_stream = this;
        std::span<float> out(buffer, std::size_t(frames) * m_channels);
        if (m_failed.load(std::memory_order_acquire)) {
            // After a failure the stream stops itself instead of spinning on a dead device.
            std::ranges::fill(out, 0.0f);
            return 2;
        }
        m_on_data(out);
        return 0;
    }

    void report(const std::string& text) {
        if (m_failed.exchange(true))
            return;
        {
            std::lock_guard lock(g_streams_lock);
            if (m_closing)
                return;
            if (!m_started) {
                m_open_error = text;
                return;
            }
        }
        m_on_error(text);
    }

    void mark_started() {
        std::lock_guard lock(g_streams_lock);
        m_started = true;
    }

  private:
    std::unique_ptr<RtAudio> m_audio;
    unsigned m_channels;
    AudioDataCallback m_on_data;
    AudioErrorCallback m_on_error;
    std::atomic<bool> m_failed{false};
    // Guarded by g_streams_lock.
    bool m_closing = false;
    bool m_started = false;
    std::optional<std::string> m_open_error;
};

int data_trampoline(void* output, void*, unsigned frames, double, RtAudioStreamStatus, void* user) {
    return static_cast<RtAudioStream*>(user)->render(static_cast<float*>(output), frames);
}

void error_trampoline(RtAudioError::Type type, const std::string& text) {
    if (type == RtAudioError::DEBUG_WARNING)
        return;
    if (RtAudioStream* stream = t_render_stream) {
        stream->report(text);
        return;
    }
    RtAudioStream* stream = nullptr;
    {
        std::lock_guard lock(g_streams_lock);
        stream = g_current_stream;
    }
    // Off the render thread only the keeper's own calls raise errors, and it owns the stream.
    if (stream)
        stream->report(text);
}

class RtAudioBackend final : public AudioOutputBackend {
  public:
    std::optional<AudioOutputDevice> default_output_device() override {
        if (auto sink = query_pulse_default_sink(PULSE_QUERY_TIMEOUT_MS)) {
            // A server answers: it owns the sound cards, so its default sink is the device.
            if (!*sink)
                return std::nullopt;
            return AudioOutputDevice{(*sink)->name, RtAudio::LINUX_PULSE, (*sink)->description};
        }
        for (int api : {RtAudio::LINUX_ALSA, RtAudio::UNIX_JACK}) {
            if (auto device = default_device_of(api))
                return device;
        }
        return std::nullopt;
    }

    std::expected<AudioOutputConfig, std::string> default_config(const AudioOutputDevice& device) override {
        QuietAlsa quiet(device.api);
        auto audio = open_api(device.api);
        if (!audio)
            return std::unexpected(audio.error());
        try {
            std::optional<unsigned> index = find_device(**audio, device);
            if (!index)
                return std::unexpected("the output device is gone");
            RtAudio::DeviceInfo info = (*audio)->getDeviceInfo(*index);
            AudioOutputConfig config;
            config.sample_rate = choose_rate(info);
            config.channels = info.outputChannels;
            if (device.api == RtAudio::LINUX_PULSE)
                config.buffer_range = PULSE_BUFFER_RANGE;
            return config;
        } catch (const RtAudioError& error) {
            return std::unexpected(error.getMessage());
        }
    }

    std::expected<std::unique_ptr<AudioOutputStream>, std::string>
    build_output_stream(const AudioOutputDevice& device, const AudioStreamRequest& request,
                        AudioDataCallback on_data, AudioErrorCallback on_error) override {
        QuietAlsa quiet(device.api);
        auto audio = open_api(device.api);
        if (!audio)
            return std::unexpected(audio.error());
        auto stream = std::make_unique<RtAudioStream>(std::move(*audio), request.channels, std::move(on_data),
                                                      std::move(on_error));
        try {
            std::optional<unsigned> index = find_device(stream->audio(), device);
            if (!index)
                return std::unexpected("the output device is gone");
            RtAudio::StreamParameters parameters;
            parameters.deviceId = *index;
            parameters.nChannels = request.channels;
            unsigned frames = request.buffer_frames.value_or(0);
            if (frames == 0 && device.api == RtAudio::LINUX_PULSE)
                frames = PULSE_DEFAULT_BUFFER_FRAMES;
            RtAudio::StreamOptions options;
            options.flags = RTAUDIO_MINIMIZE_LATENCY;
            options.numberOfBuffers = STREAM_BUFFERS;
            options.streamName = "Quillon";
            stream->audio().openStream(&parameters, nullptr, RTAUDIO_FLOAT32, request.sample_rate, &frames,
                                       data_trampoline, stream.get(), &options, error_trampoline);
            stream->audio().startStream();
            // From here on a failure goes to on_error; one that came before fails the build.
            stream->mark_started();
        } catch (const RtAudioError& error) {
            return std::unexpected(error.getMessage());
        }
        if (auto error = stream->open_error())
            return std::unexpected(*error);
        if (!stream->audio().isStreamRunning())
            return std::unexpected("the output stream did not start");
        return stream;
    }
};

} // namespace

std::shared_ptr<AudioOutputBackend> make_audio_output_backend() {
    return std::make_shared<RtAudioBackend>();
}

} // namespace platform
