/*
 * Plays a pad and shows the hit on it and on the square. The audio is woken before the engine is
 * looked up, since waking can create the first engine. Without an engine the hit is still shown.
 */
#include "app/input.h"
#include "audio/control.h"
#include "engine/engine.h"
#include "square/square.h"

namespace app {

engine::EngineCore* current_engine(const model::Model& model) {
    return model.audio_control.shared ? model.audio_control.shared->current_engine.load() : nullptr;
}

void trigger_pad(App& app, std::uint64_t pad, bool from_midi, std::int32_t velocity) {
    model::Model& m = app.model;
    if (pad >= model::PAD_COUNT)
        return;
    if (m.audio_control.shared) {
        m.audio_control.shared->last_activity_ms.store(now_ms());
        audio::wake_audio(m.audio_control);
    }
    if (engine::EngineCore* core = current_engine(m)) {
        // Only MIDI hits follow the velocity; other input plays at full gain.
        if (from_midi)
            engine::engine_trigger(core, std::uint32_t(pad), engine::velocity_to_gain(velocity), velocity);
        else
            engine::engine_trigger(core, std::uint32_t(pad), 1.0f, INPUT_VELOCITY);
    }
    double now = now_ms();
    m.pad_hit_ms[pad] = now;
    // A MIDI velocity of 64 gives 64 / 127, about 0.5.
    double strength = from_midi ? double(velocity) / 127.0 : 1.0;
    square::square_on_hit(m.square_state, int(pad), now, strength);
    m.animating = true;
}

void trigger_pad_from_input(App& app, std::uint64_t pad) {
    trigger_pad(app, pad, false, INPUT_VELOCITY);
}

} // namespace app
