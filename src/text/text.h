// Text in the embedded font, with system fonts for what it lacks: layout, its cache and glyph runs.
#pragma once

#include "text/faces.h"
#include "text/layout.h"
