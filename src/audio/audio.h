// The audio side around the engine: decoding, resampling and the offline mixdown of a take; the
// output device, the audio-control thread that keeps it, and the pad sounds it plays.
#pragma once

#include "audio/control.h"
#include "audio/mixdown.h"
#include "audio/output.h"
#include "audio/shared.h"
#include "audio/sound.h"
