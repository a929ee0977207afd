#pragma once

#include "audio/control.h"

#include <cstdint>

namespace model {

struct Model;

// UI thread. Hands the effective volume (0 while muted, else the volume) to the audio side: stored
// for engines made later, and set on the current engine.
void apply_volume(const Model& model);

// UI thread. Hands the tempo to the audio side: stored for engines made later, and set on the
// current engine.
void set_audio_bpm(const audio::AudioControl& audio_control, std::int32_t bpm);

// Any thread but the render thread. The rate of the current engine; 48000 before any engine existed.
double stream_sample_rate(const audio::AudioControl& audio_control);

} // namespace model
