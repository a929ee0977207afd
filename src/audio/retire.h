// Freeing replaced samples and engines late, once the render thread and MIDI can no longer read them.
#pragma once

#include "audio/shared.h"

#include <functional>

namespace audio {

// How often the retire thread looks again while something waits to be freed.
inline constexpr double RETIRE_POLL_MS = 50;

// Runs `body` on a detached thread (named when `name` is given). The body's panics and exceptions end
// only that thread; a thread that cannot start is an impossible state (panic).
void spawn_audio_thread(const char* name, std::move_only_function<void()> body);

} // namespace audio
