// The handle to the audio side: starting the audio-control thread, waking the output, pad sounds.
#pragma once

#include "audio/shared.h"
#include "audio/wake_channel.h"

#include <cstddef>
#include <memory>
#include <optional>

namespace audio {

// Held by the model and the MIDI watcher; the audio-control thread ends once every copy is gone.
struct AudioControl {
    WakeSender sender;
    std::shared_ptr<AudioShared> shared;
};

// Start-up, once. Makes the shared state with its defaults and starts the thread "audio-control".
// `now_ms` is the program's clock, the one the UI thread stamps hidden_at_ms and last_activity_ms
// with. A thread that cannot start is an impossible state (panic).
AudioControl start_audio_control(NowMs now_ms);
// The same over another backend (tests and tools).
AudioControl start_audio_control(std::shared_ptr<platform::AudioOutputBackend> backend, NowMs now_ms,
                                 Retirement retirement = default_retirement());

// Any thread but the render thread. Makes sure the output runs before a sound plays: returns at once
// when it runs or when an open failed less than START_RETRY_MS ago; otherwise asks the keeper to
// open it and waits, polling every millisecond, until it runs, the keeper has made its attempt, or
// WAKE_WAIT_MS have passed.
void wake_audio(const AudioControl& control);

// UI thread. Stores a copy of the pad's sound (none clears the slot) and, when a sound is given and
// an engine exists, installs it resampled to the engine's rate; the replaced sample is retired once
// the render can no longer reach it, and no sooner than its own length plus a second. A pad of 9 or more is
// an impossible state (panic).
void set_pad_sound(AudioShared& shared, std::size_t pad, std::optional<Sound> sound);
void set_pad_sound(const AudioControl& control, std::size_t pad, std::optional<Sound> sound);

} // namespace audio
