// Crash reports and the program log: run markers, panic and fault reports, the report offer's text.
#pragma once

#include "crash/capture.h"
#include "crash/log.h"
#include "crash/markers.h"
#include "crash/paths.h"
#include "crash/report.h"
#include "crash/version.h"
