// Freeing replaced samples and engines late, once the render thread and MIDI can no longer read them.
#pragma once

#include "audio/shared.h"

#include <functional>

namespace audio {

// Bodies of the short-lived retire threads: sleep the delay, then free.
void retire_sample_later(engine::EngineSample* sample, double seconds);
void retire_engine_later(engine::EngineCore* core, double seconds = ENGINE_RETIRE_SECS);

// Runs `body` on a detached thread (named when `name` is given). The body's panics and exceptions end
// only that thread; a thread that cannot start is an impossible state (panic).
void spawn_audio_thread(const char* name, std::move_only_function<void()> body);

} // namespace audio
