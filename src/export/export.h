// Take export: take folders, WAV and MIDI take files, the safe copy and a dragged file's picture.
#pragma once

#include "export/copy.h"
#include "export/drag_image.h"
#include "export/midi.h"
#include "export/save_names.h"
#include "export/take_folder.h"
#include "export/wav.h"
