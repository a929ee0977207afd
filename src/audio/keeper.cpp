#include "audio/keeper.h"

#include "crash/log.h"

#include <chrono>
#include <cstring>
#include <string>

namespace audio {
namespace {

// Every change of the keeper's stream goes through here: the underruns logged belong to the stream
// that goes, and a new stream counts its own from zero.
void set_stream(Keeper& keeper, std::unique_ptr<OutputStream> stream) {
    keeper.stream = std::move(stream);
    keeper.underruns_logged = 0;
}

void drop_stream(Keeper& keeper, AudioShared& shared) {
    set_stream(keeper, nullptr);
    shared.output_running.store(false);
}

// A wake request finds the output closed: open it. Every attempt raises open_generation, which
// ends the wait of wake_audio whether the open worked or not.
void open_on_request(Keeper& keeper, AudioShared& shared) {
    std::expected<OutputStream, std::string> opened = start_audio_output(shared);
    if (opened) {
        set_stream(keeper, std::make_unique<OutputStream>(std::move(*opened)));
    } else {
        shared.failed_at_ms.store(shared.now_ms());
        print_stderr_line("Quillon: audio didn't start: " + opened.error());
        crash::log("[audio] didn't start: " + opened.error());
    }
    shared.open_generation.fetch_add(1);
}

// The default device changed or the stream failed: drop the stream and open the device that is
// the default now. A failure leaves the output closed until the next wake request.
void reopen(Keeper& keeper, AudioShared& shared, const std::string& new_id) {
    print_stderr_line("Quillon: output changed or failed: " + keeper.stream->device_id + " -> " + new_id);
    drop_stream(keeper, shared);
    if (std::expected<OutputStream, std::string> opened = start_audio_output(shared))
        set_stream(keeper, std::make_unique<OutputStream>(std::move(*opened)));
}

void check_device(Keeper& keeper, AudioShared& shared) {
    std::optional<platform::AudioOutputDevice> device = shared.backend->default_output_device();
    std::string id = device ? device->identifier : std::string();
    // A changed device leaves the failure flag alone; an unchanged one takes it.
    if (id != keeper.stream->device_id || shared.stream_failed.exchange(false))
        reopen(keeper, shared, id);
}

bool output_needed(AudioShared& shared, double now) {
    engine::EngineCore* core = shared.current_engine.load();
    if (core && engine::engine_transport_running(core) != 0)
        return true;
    if (shared.window_visible.load() || shared.midi_present.load() || shared.take_playing.load())
        return true;
    return now - shared.hidden_at_ms.load() <= IDLE_CLOSE_MS ||
           now - shared.last_activity_ms.load() <= IDLE_CLOSE_MS;
}

} // namespace

void report_stream_health(Keeper& keeper) {
    if (!keeper.stream || !keeper.stream->stream)
        return;
    platform::AudioStreamHealth health = keeper.stream->stream->health();
    if (health.realtime == platform::AudioStreamHealth::Realtime::Refused &&
        !keeper.realtime_refusal_logged) {
        keeper.realtime_refusal_logged = true;
        crash::log(std::string("[audio] real-time scheduling refused: ") +
                   std::strerror(health.realtime_error));
    }
    if (health.underruns > keeper.underruns_logged) {
        keeper.underruns_logged = health.underruns;
        crash::log("[audio] " + std::to_string(health.underruns) + " underruns");
    }
}

void keeper_turn(Keeper& keeper, AudioShared& shared, bool wake_request) {
    if (wake_request) {
        shared.last_activity_ms.store(shared.now_ms());
        if (!keeper.stream) {
            open_on_request(keeper, shared);
            if (!keeper.stream)
                return;
        }
    } else if (!keeper.stream) {
        return;
    }

    const double now = shared.now_ms();
    if (now - keeper.last_check_ms < DEVICE_CHECK_MS)
        return;
    keeper.last_check_ms = now;
    // The health first: a reopen drops the stream, and with it what the stream counted since the
    // last check.
    report_stream_health(keeper);
    check_device(keeper, shared);

    if (keeper.stream && !output_needed(shared, shared.now_ms()))
        drop_stream(keeper, shared);
}

void audio_output_keeper(WakeReceiver receiver, std::shared_ptr<AudioShared> shared) {
    Keeper keeper;
    keeper.last_check_ms = shared->now_ms();
    const auto wait = std::chrono::milliseconds(std::int64_t(KEEPER_WAIT_MS));
    for (;;) {
        switch (receiver.wait_for(wait)) {
        case WakeWait::Closed:
            set_stream(keeper, nullptr);
            return;
        case WakeWait::Timeout:
            keeper_turn(keeper, *shared, false);
            break;
        case WakeWait::Request:
            keeper_turn(keeper, *shared, true);
            break;
        }
    }
}

} // namespace audio
