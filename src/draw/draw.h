// The display list: drawing commands in logical pixels, their geometry records and path helpers.
#pragma once

#include "draw/display_list.h"
#include "draw/geometry.h"
#include "draw/path.h"
#include "draw/siphash.h"
