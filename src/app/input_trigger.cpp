#include "app/input.h"
#include "square/square.h"

namespace app {

void trigger_pad(App& app, std::uint64_t pad, bool from_midi, std::int32_t velocity) {
    model::Model& m = app.model;
    if (pad >= model::PAD_COUNT)
        return;
    double now = now_ms();
    m.pad_hit_ms[pad] = now;
    double strength = from_midi ? double(velocity) / 127.0 : 1.0;
    square::square_on_hit(m.square_state, int(pad), now, strength);
    m.animating = true;
}

void trigger_pad_from_input(App& app, std::uint64_t pad) {
    trigger_pad(app, pad, false, INPUT_VELOCITY);
}

} // namespace app
