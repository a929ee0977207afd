// Crash reports and the program log: the set-once crash paths, log() and profile redaction.
#pragma once

#include "crash/log.h"
#include "crash/paths.h"
