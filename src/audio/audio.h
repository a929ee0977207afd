// Everything between a sound file and the engine: decoding, resampling and the offline mixdown of a take.
#pragma once

#include "audio/mixdown.h"
#include "audio/sound.h"
