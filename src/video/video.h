// The take as a portrait MP4: the export job and timeline, frames, NV12 workers and the writer.
#pragma once

#include "video/frames.h"
#include "video/job.h"
#include "video/nv12.h"
#include "video/timeline.h"
#include "video/worker.h"
#include "video/writer.h"
