// Turning display lists into pixels: the CPU rasteriser and the frame presenter of the windows.
#pragma once

#include "render/rasterise.h"
