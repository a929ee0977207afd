/*
 * Passes the tempo and volume from the UI thread to the engine and reads the engine's rate back.
 * Each setter stores its value under that value's own lock, then loads the current engine and sets
 * it there too. Without shared audio state the setters do nothing.
 */
#include "model/audio_settings.h"

#include "model/model.h"

#include <mutex>

namespace model {

void apply_volume(const Model& model) {
    audio::AudioShared* shared = model.audio_control.shared.get();
    if (!shared)
        return;
    const float effective = model.muted ? 0.0f : float(model.volume);
    {
        // Stored before the engine is looked up: in the reverse order, an engine made in between
        // could start with the old volume and never be told.
        std::lock_guard lock(shared->engine_volume_lock);
        shared->engine_volume = effective;
    }
    if (engine::EngineCore* core = shared->current_engine.load())
        engine::engine_set_volume(core, effective);
}

void set_audio_bpm(const audio::AudioControl& audio_control, std::int32_t bpm) {
    audio::AudioShared* shared = audio_control.shared.get();
    if (!shared)
        return;
    {
        std::lock_guard lock(shared->engine_bpm_lock);
        shared->engine_bpm = double(bpm);
    }
    if (engine::EngineCore* core = shared->current_engine.load())
        engine::engine_set_bpm(core, double(bpm));
}

double stream_sample_rate(const audio::AudioControl& audio_control) {
    audio::AudioShared* shared = audio_control.shared.get();
    if (!shared)
        return 48000;
    std::lock_guard lock(shared->engine_rate_lock);
    return shared->engine_rate;
}

} // namespace model
