#pragma once

#include "draw/path.h"

namespace ui {

// The bar's and the pads' icons in their own boxes (about 14 × 14), built once. Any thread.
const draw::Path& play_icon();               // filled
const draw::Path& reset_arrow_icon();        // stroked
const draw::Path& pin_icon();                // filled
const draw::Path& speaker_icon();            // filled
const draw::Path& sound_wave_icon(int wave); // stroked, wave 0 (inner) or 1 (outer)
const draw::Path& cross_icon();              // stroked: the drop button's cross
const draw::Path& mute_cross_icon();         // stroked: beside the speaker while muted

} // namespace ui
