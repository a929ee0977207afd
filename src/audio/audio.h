// Around the engine: decoding, resampling, the take's mixdown, the output device and its control thread.
#pragma once

#include "audio/control.h"
#include "audio/mixdown.h"
#include "audio/output.h"
#include "audio/shared.h"
#include "audio/sound.h"
