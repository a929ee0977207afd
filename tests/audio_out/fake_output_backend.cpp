/*
 * Backend and streams share one State through a shared_ptr, so a stream can outlive the backend
 * object that built it. The test's setters store settings there, which the backend calls read
 * later. A built stream registers its callbacks in State for as long as it exists, and the test
 * drives those callbacks from its own thread. One mutex guards all of this and is held while a
 * callback runs, so a callback must not call back into the backend or destroy a stream.
 */
#include "audio_out/fake_output_backend.h"

#include <atomic>

namespace fake_audio {

struct LiveStream {
    platform::AudioDataCallback on_data;
    platform::AudioErrorCallback on_error;
    std::uint32_t channels = 0;
    platform::AudioStreamHealth health;
};

struct FakeOutputBackend::State {
    mutable std::mutex lock;
    std::condition_variable released;
    std::optional<FakeDevice> device = FakeDevice{};
    std::optional<std::string> config_error;
    std::optional<std::string> build_error;
    bool held = false;
    int device_queries = 0;
    int builds_started = 0;
    // These pointers lead into the FakeStream objects, which add themselves when constructed and
    // remove themselves when destroyed. If the newest goes first, the one before it becomes the
    // target again.
    std::optional<platform::AudioStreamRequest> last_request;
    // The streams alive, newest last; the callbacks run on the newest.
    std::vector<LiveStream*> live;
};

namespace {

// A stream built after one was freed takes the freed one's memory, as an allocator's free list
// often gives it, so that two streams in a row can have the same address.
std::atomic<void*> g_freed_stream{nullptr};

class FakeStream final : public platform::AudioOutputStream {
  public:
    static void* operator new(std::size_t size) {
        // Taking the pointer and emptying the slot is one atomic step, so two threads can't get
        // the same block. The size needs no check, since the class is final and its objects all
        // have one size.
        if (void* freed = g_freed_stream.exchange(nullptr))
            return freed;
        return ::operator new(size);
    }
    static void operator delete(void* memory) {
        void* none = nullptr;
        // The slot holds one block. If streams A and B are freed in a row, A's memory is kept for
        // the next build and B's goes back to the heap.
        if (!g_freed_stream.compare_exchange_strong(none, memory))
            ::operator delete(memory);
    }

    FakeStream(std::shared_ptr<FakeOutputBackend::State> state, LiveStream live)
        : m_state(std::move(state)), m_live(std::move(live)) {
        std::lock_guard lock(m_state->lock);
        m_state->live.push_back(&m_live);
    }
    ~FakeStream() override {
        // Waits for a running callback to finish, so its function objects aren't destroyed under
        // it.
        std::lock_guard lock(m_state->lock);
        std::erase(m_state->live, &m_live);
    }
    platform::AudioStreamHealth health() const override {
        std::lock_guard lock(m_state->lock);
        return m_live.health;
    }

  private:
    std::shared_ptr<FakeOutputBackend::State> m_state;
    LiveStream m_live;
};

} // namespace

FakeOutputBackend::FakeOutputBackend() : m_state(std::make_shared<State>()) {}

void FakeOutputBackend::set_device(std::optional<FakeDevice> device) {
    std::lock_guard lock(m_state->lock);
    m_state->device = std::move(device);
}

void FakeOutputBackend::set_health(platform::AudioStreamHealth health) {
    std::lock_guard lock(m_state->lock);
    // With no stream alive the value is dropped, not saved for the next one.
    if (!m_state->live.empty())
        m_state->live.back()->health = health;
}

void FakeOutputBackend::fail_config(std::optional<std::string> error) {
    std::lock_guard lock(m_state->lock);
    m_state->config_error = std::move(error);
}

void FakeOutputBackend::fail_build(std::optional<std::string> error) {
    std::lock_guard lock(m_state->lock);
    m_state->build_error = std::move(error);
}

void FakeOutputBackend::hold_builds() {
    std::lock_guard lock(m_state->lock);
    m_state->held = true;
}

void FakeOutputBackend::release_builds() {
    std::lock_guard lock(m_state->lock);
    m_state->held = false;
    m_state->released.notify_all();
}

int FakeOutputBackend::device_queries() const {
    std::lock_guard lock(m_state->lock);
    return m_state->device_queries;
}

int FakeOutputBackend::builds_started() const {
    std::lock_guard lock(m_state->lock);
    return m_state->builds_started;
}

int FakeOutputBackend::live_streams() const {
    std::lock_guard lock(m_state->lock);
    return int(m_state->live.size());
}

std::optional<platform::AudioStreamRequest> FakeOutputBackend::last_request() const {
    std::lock_guard lock(m_state->lock);
    return m_state->last_request;
}

std::vector<float> FakeOutputBackend::render(std::size_t frames, float fill) {
    std::lock_guard lock(m_state->lock);
    if (m_state->live.empty())
        return {};
    LiveStream& live = *m_state->live.back();
    // One float per channel in each frame: 256 frames on 2 channels make 512 values. The count
    // comes from the request the stream was built with, not from the current device.
    std::vector<float> buffer(frames * live.channels, fill);
    live.on_data(buffer);
    return buffer;
}

void FakeOutputBackend::raise_stream_error(const std::string& text) {
    std::lock_guard lock(m_state->lock);
    if (!m_state->live.empty())
        m_state->live.back()->on_error(text);
}

std::optional<platform::AudioOutputDevice> FakeOutputBackend::default_output_device() {
    std::lock_guard lock(m_state->lock);
    ++m_state->device_queries;
    if (!m_state->device)
        return std::nullopt;
    return platform::AudioOutputDevice{m_state->device->id, 0, m_state->device->id};
}

std::expected<platform::AudioOutputConfig, std::string>
FakeOutputBackend::default_config(const platform::AudioOutputDevice& device) {
    std::lock_guard lock(m_state->lock);
    if (m_state->config_error)
        return std::unexpected(*m_state->config_error);
    // Fails when the default device was removed or replaced by one with another id after the
    // caller asked for it.
    if (!m_state->device || m_state->device->id != device.name)
        return std::unexpected("the fake device is gone");
    return platform::AudioOutputConfig{m_state->device->rate, m_state->device->channels,
                                       m_state->device->buffer_range};
}

std::expected<std::unique_ptr<platform::AudioOutputStream>, std::string>
FakeOutputBackend::build_output_stream(const platform::AudioOutputDevice&,
                                       const platform::AudioStreamRequest& request,
                                       platform::AudioDataCallback on_data,
                                       platform::AudioErrorCallback on_error) {
    {
        std::unique_lock lock(m_state->lock);
        ++m_state->builds_started;
        m_state->last_request = request;
        // Waiting gives up the mutex, so the test can still read the counters and call
        // release_builds().
        m_state->released.wait(lock, [&] { return !m_state->held; });
        // Read after the wait, so an error set while the build is held still fails it.
        if (m_state->build_error)
            return std::unexpected(*m_state->build_error);
    }
    // The block above has released the mutex by now. The FakeStream constructor locks it again and
    // would deadlock otherwise.
    return std::make_unique<FakeStream>(
        m_state, LiveStream{std::move(on_data), std::move(on_error), request.channels, {}});
}

} // namespace fake_audio
