// Take export: the take folders, the WAV and MIDI take files, the safe copy to a chosen place and
// the picture of a dragged file. No window library here; the UI thread calls in from src/app.
#pragma once

#include "export/copy.h"
#include "export/drag_image.h"
#include "export/midi.h"
#include "export/save_names.h"
#include "export/take_folder.h"
#include "export/wav.h"
