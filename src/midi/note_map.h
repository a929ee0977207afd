#pragma once
// The note map: the General MIDI percussion notes of the pads, overridden by the notes the pads learned.

#include <array>
#include <cstdint>
#include <map>
#include <optional>

namespace midi {

inline constexpr std::size_t PAD_COUNT = 9;

struct DefaultNote {
    std::uint8_t note;
    std::uint8_t pad;
};

// The defaults, applied in this order.
inline constexpr std::array<DefaultNote, 16> DEFAULT_NOTE_MAP = {{
    {35, 0}, // 808
    {36, 6}, // Kick
    {37, 5}, // Rim
    {38, 7}, // Snare
    {40, 7},
    {39, 8}, // Clap
    {42, 3}, // Hat
    {44, 3},
    {46, 4}, // Open hat
    {49, 2}, // Crash
    {52, 2},
    {55, 2},
    {57, 2},
    {69, 1}, // Shaker
    {70, 1},
    {82, 1},
}};

// For each pad its learned note, or none.
using LearnedNotes = std::array<std::optional<std::int32_t>, PAD_COUNT>;

// UI thread: refills the process-wide note map (engine::midi_map_set): every note cleared, then the
// defaults, then the learned notes (note → pad) in ascending note order, so a learned note overrides
// its default. Entries outside 0..127 or naming no pad are skipped. Returns each pad's learned note;
// a pad with several shows the highest.
LearnedNotes rebuild_note_map(const std::map<std::int32_t, std::uint64_t>& learned);

// Binds `note` to `pad` alone: the pad's other learned notes go, and the note leaves the pad that had it.
void learn_note(std::map<std::int32_t, std::uint64_t>& learned, std::int32_t note, std::uint64_t pad);

} // namespace midi
