#pragma once

// The nine kit voices, each rendered raw at its own level; kit.cpp filters, fades and normalises
// them into the finished files.

#include "kitgen/dsp.h"

namespace kitgen {

Stereo render_808();
Stereo render_shaker();
Stereo render_crash();
Stereo render_hat();
Stereo render_open_hat();
Stereo render_rim();
Stereo render_kick();
Stereo render_snare();
Stereo render_clap();

} // namespace kitgen
