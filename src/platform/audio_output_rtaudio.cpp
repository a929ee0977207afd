// The output backend over RtAudio: the PulseAudio API when a server answers (its default sink names
// the device), else the default device of ALSA, else that of JACK.
#include "platform/audio_output.h"

#include <RtAudio.h>
#include <algorithm>
#include <alsa/asoundlib.h>
#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <set>
#include <string>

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
// The render thread's real-time priority, in the range audio programs use below JACK's own threads.
constexpr int RENDER_THREAD_PRIORITY = 10;
// The ALSA period when the device cannot be asked for its own.
constexpr unsigned ALSA_FALLBACK_PERIOD_FRAMES = 1024;

AudioApi api_of(int api) {
    if (api == RtAudio::LINUX_ALSA)
        return AudioApi::Alsa;
    if (api == RtAudio::UNIX_JACK)
        return AudioApi::Jack;
    return AudioApi::Pulse;
}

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

// What an ALSA device says of its periods at the stream's rate and channel count: the sizes it
// accepts and the period it picks when left to itself.
struct AlsaPeriods {
    AudioBufferRange range;
    unsigned default_period = 0;
};

std::optional<AlsaPeriods> probe_alsa_periods(const std::string& name, unsigned rate, unsigned channels) {
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return std::nullopt;
    std::optional<AlsaPeriods> result;
    snd_pcm_hw_params_t* params = nullptr;
    if (snd_pcm_hw_params_malloc(&params) == 0) {
        snd_pcm_uframes_t min_frames = 0, max_frames = 0, period = 0;
        int dir = 0;
        unsigned wanted_rate = rate, wanted_channels = channels;
        if (snd_pcm_hw_params_any(pcm, params) >= 0 &&
            snd_pcm_hw_params_set_access(pcm, params, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0 &&
            snd_pcm_hw_params_set_channels_near(pcm, params, &wanted_channels) >= 0 &&
            snd_pcm_hw_params_set_rate_near(pcm, params, &wanted_rate, &dir) >= 0 &&
            snd_pcm_hw_params_get_period_size_min(params, &min_frames, &dir) >= 0 &&
            snd_pcm_hw_params_get_period_size_max(params, &max_frames, &dir) >= 0) {
            AlsaPeriods periods;
            periods.range = {unsigned(min_frames),
                             unsigned(std::min<snd_pcm_uframes_t>(max_frames, 1u << 30))};
            // Installing the parameters lets the device choose the rest: its own period.
            if (snd_pcm_hw_params(pcm, params) >= 0 &&
                snd_pcm_hw_params_get_period_size(params, &period, &dir) >= 0)
                periods.default_period = unsigned(period);
            result = periods;
        }
        snd_pcm_hw_params_free(params);
    }
    snd_pcm_close(pcm);
    return result;
}

// The threads of this process, by their system ids.
std::set<long> process_threads() {
    std::set<long> threads;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks)) {
            if (entry->d_name[0] != '.')
                threads.insert(std::strtol(entry->d_name, nullptr, 10));
        }
        closedir(tasks);
    }
    return threads;
}

std::string thread_name(long tid) {
    std::ifstream comm("/proc/self/task/" + std::to_string(tid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// The sound server's client library carries our buffers to the server on a thread of its own,
// started with the stream: when that thread is starved the server runs dry however early the
// callback ran, so it gets the render thread's priority too. Returns the system's error number of a
// refusal, else 0.
int raise_library_threads(const std::set<long>& before) {
    int refusal = 0;
    for (long tid : process_threads()) {
        if (before.contains(tid) || thread_name(tid) != "threaded-ml")
            continue;
        sched_param param{};
        param.sched_priority = RENDER_THREAD_PRIORITY;
        if (sched_setscheduler(pid_t(tid), SCHED_FIFO, &param) != 0)
            refusal = errno;
    }
    return refusal;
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
        // JACK's own process thread already runs at the server's priority.
        if (m_audio->getCurrentApi() == RtAudio::UNIX_JACK)
            m_realtime.store(int(AudioStreamHealth::Realtime::NotAsked));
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

    AudioStreamHealth health() const override {
        AudioStreamHealth health;
        health.realtime = AudioStreamHealth::Realtime(m_realtime.load(std::memory_order_acquire));
        health.realtime_error = m_realtime_error.load(std::memory_order_relaxed);
        health.underruns = m_underruns.load(std::memory_order_relaxed);
        return health;
    }

    // real-time: one device buffer. The first call asks for real-time scheduling of this thread
    // (one system call, no wait), so that a busy machine does not starve the output.
    int render(float* buffer, unsigned frames, RtAudioStreamStatus status) {
        t_render_stream = this;
        if (m_realtime.load(std::memory_order_relaxed) == int(AudioStreamHealth::Realtime::Unknown))
            ask_for_realtime();
        if (status & RTAUDIO_OUTPUT_UNDERFLOW)
            m_underruns.fetch_add(1, std::memory_order_relaxed);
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

    // real-time: a single system call on the render thread.
    void ask_for_realtime() {
        sched_param param{};
        param.sched_priority = RENDER_THREAD_PRIORITY;
        int error = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
        m_realtime_error.store(error, std::memory_order_relaxed);
        m_realtime.store(
            int(error == 0 ? AudioStreamHealth::Realtime::Granted : AudioStreamHealth::Realtime::Refused),
            std::memory_order_release);
    }

    // Audio-control thread: a refusal seen while raising the library's threads.
    void note_realtime_refusal(int error) {
        if (error == 0)
            return;
        m_realtime_error.store(error, std::memory_order_relaxed);
        m_realtime.store(int(AudioStreamHealth::Realtime::Refused), std::memory_order_release);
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
    std::atomic<int> m_realtime{int(AudioStreamHealth::Realtime::Unknown)};
    std::atomic<int> m_realtime_error{0};
    std::atomic<std::uint64_t> m_underruns{0};
    // Guarded by g_streams_lock.
    bool m_closing = false;
    bool m_started = false;
    std::optional<std::string> m_open_error;
};

int data_trampoline(void* output, void*, unsigned frames, double, RtAudioStreamStatus status, void* user) {
    return static_cast<RtAudioStream*>(user)->render(static_cast<float*>(output), frames, status);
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
            if (device.api == RtAudio::LINUX_ALSA) {
                if (auto periods = probe_alsa_periods(device.name, config.sample_rate, config.channels))
                    config.buffer_range = periods->range;
            }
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
            unsigned alsa_default = 0;
            if (device.api == RtAudio::LINUX_ALSA && !request.buffer_frames) {
                auto periods = probe_alsa_periods(device.name, request.sample_rate, request.channels);
                alsa_default = periods ? periods->default_period : 0;
            }
            AudioOpenSettings settings = audio_open_settings(api_of(device.api), request, alsa_default);
            unsigned frames = settings.buffer_frames;
            RtAudio::StreamOptions options;
            options.flags = settings.minimize_latency ? RTAUDIO_MINIMIZE_LATENCY : 0;
            options.numberOfBuffers = STREAM_BUFFERS;
            options.streamName = "Quillon";
            const std::set<long> threads_before = process_threads();
            stream->audio().openStream(&parameters, nullptr, RTAUDIO_FLOAT32, request.sample_rate, &frames,
                                       data_trampoline, stream.get(), &options, error_trampoline);
            stream->audio().startStream();
            if (device.api == RtAudio::LINUX_PULSE)
                stream->note_realtime_refusal(raise_library_threads(threads_before));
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

AudioOpenSettings audio_open_settings(AudioApi api, const AudioStreamRequest& request,
                                      unsigned alsa_default_period) {
    AudioOpenSettings settings;
    switch (api) {
    case AudioApi::Pulse:
        settings.buffer_frames = request.buffer_frames.value_or(PULSE_DEFAULT_BUFFER_FRAMES);
        settings.minimize_latency = true;
        break;
    case AudioApi::Alsa:
        settings.buffer_frames = request.buffer_frames.value_or(
            alsa_default_period ? alsa_default_period : ALSA_FALLBACK_PERIOD_FRAMES);
        break;
    case AudioApi::Jack:
        // JACK runs every client at the server's period whatever is asked.
        settings.buffer_frames = request.buffer_frames.value_or(0);
        break;
    }
    return settings;
}

std::shared_ptr<AudioOutputBackend> make_audio_output_backend() {
    return std::make_shared<RtAudioBackend>();
}

} // namespace platform
