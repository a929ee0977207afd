// Small helpers every folder may use: the one panic path for impossible states and UTF-8 text.
#pragma once

#include "base/panic.h"
#include "base/utf8.h"
