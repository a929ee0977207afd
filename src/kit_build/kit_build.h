// A whole kit from dropped sounds: the walk of the drop, sorting by name or measures, one per kind.
#pragma once

#include "kit_build/build.h"
#include "kit_build/files.h"
#include "kit_build/measure.h"
#include "kit_build/rules.h"
