#pragma once
// A sound output without a sound server: the test sets the default device, makes opens fail or
// wait, renders the live stream's buffers, raises stream errors and sets what the stream reports of
// its health. A stream built after another was freed has the freed one's address.

#include "platform/audio_output.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace fake_audio {

struct FakeDevice {
    std::string id = "fake-sink";
    std::uint32_t rate = 48000;
    std::uint32_t channels = 2;
    std::optional<platform::AudioBufferRange> buffer_range = platform::AudioBufferRange{16, 4096};
};

// Every member is safe to call from the test and from the audio-control thread at once.
class FakeOutputBackend final : public platform::AudioOutputBackend {
  public:
    FakeOutputBackend();

    // --- The test's controls.
    void set_device(std::optional<FakeDevice> device);
    // The next opens fail with this text (none: they work again).
    void fail_config(std::optional<std::string> error);
    void fail_build(std::optional<std::string> error);
    // While held, a build waits (counted as started) until release_builds().
    void hold_builds();
    void release_builds();

    // --- What the test observes.
    int device_queries() const;
    int builds_started() const;
    int live_streams() const;
    std::optional<platform::AudioStreamRequest> last_request() const;

    // Calls the live stream's data callback as its render thread would, with a buffer of `frames`
    // frames (filled with `fill` first), and returns the buffer. Empty when no stream lives.
    std::vector<float> render(std::size_t frames, float fill = 0.0f);
    // Calls the live stream's error callback.
    void raise_stream_error(const std::string& text);
    // What the live stream reports of its render thread from now on; a new stream reports nothing
    // (no underruns, real-time not known) until this is called again.
    void set_health(platform::AudioStreamHealth health);

    // --- The backend interface.
    std::optional<platform::AudioOutputDevice> default_output_device() override;
    std::expected<platform::AudioOutputConfig, std::string>
    default_config(const platform::AudioOutputDevice& device) override;
    std::expected<std::unique_ptr<platform::AudioOutputStream>, std::string>
    build_output_stream(const platform::AudioOutputDevice& device,
                        const platform::AudioStreamRequest& request, platform::AudioDataCallback on_data,
                        platform::AudioErrorCallback on_error) override;

    struct State;

  private:
    std::shared_ptr<State> m_state;
};

} // namespace fake_audio
