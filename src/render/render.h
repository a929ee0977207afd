// Turning display lists into pixels: the CPU rasteriser and the frame presenter of the windows.
#pragma once

#include "render/presenter.h"
#include "render/rasterise.h"
#include "render/summary.h"
#include "render/tiles.h"
