#pragma once

#include "model/model.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace exporting {

inline constexpr std::int64_t MIDI_TICKS_PER_QUARTER = 480;
inline constexpr std::int64_t MIDI_NOTE_TICKS = 60;
inline constexpr const char* MIDI_FILE_NAME = "my beat.mid";
// The largest value a variable-length quantity holds: four bytes of seven bits.
inline constexpr std::uint32_t MIDI_MAX_VLQ = 0x0FFFFFFF;
inline constexpr std::uint8_t MIDI_NOTE_ON = 0x99;  // channel 10
inline constexpr std::uint8_t MIDI_NOTE_OFF = 0x89; // channel 10

// The General MIDI percussion note of each pad kind, in pad order.
std::uint8_t pad_gm_note(std::uint64_t pad);

// Appends `value` as a variable-length quantity: seven bits a byte, most significant group
// first, 0x80 on every byte but the last. Values past the format's four bytes are clamped to
// MIDI_MAX_VLQ, so that a reader never meets a fifth byte.
void append_vlq(std::vector<std::uint8_t>& out, std::uint64_t value);

// One hit as the MIDI file sees it.
struct MidiHit {
    double time = 0; // seconds from the take's start
    std::uint8_t note = 0;
    std::uint8_t velocity = 1;
};

// The note and velocity of each take event in list order: the user sound's note, 60 + pad when
// the pad's user sound has none, the pad's General MIDI note without a user sound; the velocity
// clamped to 1 … 127.
std::vector<MidiHit> take_midi_hits(const model::Model& model);

// The whole Standard MIDI File (format 0, one track, 480 ticks per quarter) of the hits at `bpm`:
// the tempo, then a note-on and a note-off 60 ticks later for every hit, stably sorted by tick.
std::vector<std::uint8_t> midi_file_bytes(std::span<const MidiHit> hits, std::int32_t bpm);

// UI thread. "my beat.mid" of the ready take in a new take folder, written in one go. None without
// a ready take or on any failure; nothing is logged or shown.
std::optional<std::filesystem::path> write_take_midi(const model::Model& model);

} // namespace exporting
