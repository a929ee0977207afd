// The audio-control thread's keeper: opens the output on a wake request, follows the default device,
// reopens after a stream error and closes the output after a minute of silence.
#pragma once

#include "audio/output.h"
#include "audio/shared.h"
#include "audio/wake_channel.h"

#include <memory>

namespace audio {

// The keeper's own state; only the audio-control thread touches it.
struct Keeper {
    std::unique_ptr<OutputStream> stream;
    // When the default device was last checked (on the shared clock).
    double last_check_ms = 0;
    // What the log has said of the streams' health: the refusal of real-time scheduling (once a
    // run), and the underruns of the current stream so far (back to zero whenever the keeper opens
    // or drops a stream, since a new stream counts from zero).
    bool realtime_refusal_logged = false;
    std::uint64_t underruns_logged = 0;
};

// Audio-control thread: logs a refusal of real-time scheduling once, and a stream's underrun count
// whenever it grew since the last report (the keeper reports at most once a device check).
void report_stream_health(Keeper& keeper);

// Audio-control thread. One turn after a wait of the keeper: `wake_request` when a request arrived,
// false when the wait timed out. A request opens the output when it is closed; an open output gets a
// device check (at most once every DEVICE_CHECK_MS), which reopens it on a new default device or
// after a stream error, and the idle close.
void keeper_turn(Keeper& keeper, AudioShared& shared, bool wake_request);

// Audio-control thread body: waits up to KEEPER_WAIT_MS for each request and takes turns until
// every sender is gone, then drops the stream and returns.
void audio_output_keeper(WakeReceiver receiver, std::shared_ptr<AudioShared> shared);

} // namespace audio
