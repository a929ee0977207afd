// Small helpers every folder may use: the one panic path, UTF-8 text and the start-up trace.
#pragma once

#include "base/panic.h"
#include "base/trace.h"
#include "base/utf8.h"
