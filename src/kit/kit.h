// The pad kinds, the built-in kit folder, sound-file names and the name rules for dropped sounds.
#pragma once

#include "kit/pad_kind.h"
#include "kit/sound_names.h"
