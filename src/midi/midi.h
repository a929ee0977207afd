// MIDI input: the watcher that connects every input port, the note-on filter, the note map and MIDI learn.
#pragma once

#include "midi/events.h"
#include "midi/message.h"
#include "midi/note_map.h"
#include "midi/watcher.h"
