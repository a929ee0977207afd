// Building a whole kit from dropped sounds: the walk of the drop, the sorting of each sound into a pad kind
// by its name or its measures, and the pick of one sound per kind.
#pragma once

#include "kit_build/build.h"
#include "kit_build/files.h"
#include "kit_build/measure.h"
#include "kit_build/rules.h"
