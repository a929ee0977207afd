/*
 * Turns the events of a ready take into a one-track MIDI file on disk. take_midi_hits settles each
 * hit's note and velocity, and midi_file_bytes converts seconds to ticks, sorts note-ons and
 * note-offs together and stores each as the distance from the one before. The whole file is built
 * in memory before create_new_file is called, so writing is a single pass with no sizes to patch.
 */
#include "export/midi.h"

#include "export/file.h"
#include "export/take_folder.h"
#include "kit/pad_kind.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace exporting {
namespace {

struct TrackEntry {
    std::int64_t tick = 0;
    std::uint8_t status = 0;
    std::uint8_t note = 0;
    std::uint8_t velocity = 0;
};

// Rounds half away from zero into the signed 64-bit range; NaN gives 0.
std::int64_t round_saturated(double value) {
    if (std::isnan(value))
        return 0;
    double rounded = std::round(value);
    // 2^63 is the first double above the signed range, and converting it would be undefined. -2^63
    // itself fits, so the lower test is strict.
    if (rounded >= 0x1p63)
        return std::numeric_limits<std::int64_t>::max();
    if (rounded < -0x1p63)
        return std::numeric_limits<std::int64_t>::min();
    return std::int64_t(rounded);
}

std::int64_t add_saturated(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    // A sum overflows only when both operands have the same sign, so the sign of b alone tells
    // which end was passed.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return sum;
}

void append_u32_be(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(value >> shift));
}

} // namespace

std::uint8_t pad_gm_note(std::uint64_t pad) {
    return kit::pad_info(std::size_t(pad)).general_midi_note;
}

void append_vlq(std::vector<std::uint8_t>& out, std::uint64_t value) {
    // The clamp comes before the narrowing, as 2^32 cut to 32 bits would otherwise become 0.
    const auto v = std::uint32_t(std::min<std::uint64_t>(value, MIDI_MAX_VLQ));
    bool started = false;
    // Leading zero groups are skipped, but zeros after the first written group are kept. 200 gives
    // 0x81 0x48 (1 × 128 + 72), and 0 gives the single byte 0x00 pushed after the loop.
    for (int shift = 21; shift > 0; shift -= 7) {
        auto group = std::uint8_t((v >> shift) & 0x7F);
        if (started || group != 0) {
            out.push_back(group | 0x80);
            started = true;
        }
    }
    out.push_back(std::uint8_t(v & 0x7F));
}

std::vector<MidiHit> take_midi_hits(const model::Model& model) {
    std::vector<MidiHit> hits;
    hits.reserve(model.take_events.size());
    for (const model::TakeEvent& event : model.take_events) {
        // Looked up even when a user sound replaces it, so event.pad must be below kit::PAD_COUNT:
        // the table access is not range checked.
        std::uint8_t note = pad_gm_note(event.pad);
        if (auto sound = model.user_sounds.find(event.pad); sound != model.user_sounds.end())
            note = sound->second.note.value_or(std::uint8_t(60 + event.pad));
        hits.push_back(
            {event.time, std::uint8_t(note & 0x7F), std::uint8_t(std::clamp(event.velocity, 1, 127))});
    }
    return hits;
}

std::vector<std::uint8_t> midi_file_bytes(std::span<const MidiHit> hits, std::int32_t bpm) {
    const double beat = 60.0 / double(bpm);
    std::vector<TrackEntry> entries;
    entries.reserve(hits.size() * 2);
    for (const MidiHit& hit : hits) {
        // At 120 bpm a beat is 0.5 s, so a hit at 0.75 s lands on tick 720.
        std::int64_t tick = round_saturated(hit.time / beat * double(MIDI_TICKS_PER_QUARTER));
        entries.push_back({tick, MIDI_NOTE_ON, hit.note, hit.velocity});
        entries.push_back({add_saturated(tick, MIDI_NOTE_TICKS), MIDI_NOTE_OFF, hit.note, 0});
    }
    // Stability matters when one hit ends where the next begins: with hits at ticks 0 and 60 on
    // one note, the first hit's note-off was pushed earlier and stays ahead of the second's
    // note-on, which would otherwise be silenced at once.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TrackEntry& a, const TrackEntry& b) { return a.tick < b.tick; });

    std::vector<std::uint8_t> track;
    // Three event bytes plus a delta of up to two (below 16384 ticks); the 11 are the tempo's 7
    // and the end marker's 4. Longer deltas just make the vector grow.
    track.reserve(entries.size() * 5 + 11);
    // Microseconds per quarter note in three bytes: 120 bpm gives 500000, stored as 07 A1 20.
    const auto tempo = std::uint32_t(round_saturated(60'000'000.0 / double(bpm)) & 0xFFFFFF);
    track.insert(track.end(), {0x00, 0xFF, 0x51, 0x03, std::uint8_t(tempo >> 16), std::uint8_t(tempo >> 8),
                               std::uint8_t(tempo)});
    // A first tick below 0 (no take has one) counts from 0, as every later delta is at least 0.
    std::int64_t previous = 0;
    for (const TrackEntry& entry : entries) {
        const std::int64_t tick = std::max<std::int64_t>(entry.tick, previous);
        append_vlq(track, std::uint64_t(tick - previous));
        track.insert(track.end(), {entry.status, entry.note, entry.velocity});
        previous = tick;
    }
    // The end-of-track event, which the format requires as the last one in a track.
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});

    // A header of 6 bytes: format 0, one track, and 0x01E0 = 480 ticks, which must be changed
    // together with MIDI_TICKS_PER_QUARTER.
    std::vector<std::uint8_t> file = {'M', 'T', 'h', 'd',  0,    0,   0,   6,   0,
                                      0,   0,   1,   0x01, 0xE0, 'M', 'T', 'r', 'k'};
    append_u32_be(file, std::uint32_t(track.size()));
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

std::optional<std::filesystem::path> write_take_midi(const model::Model& model) {
    if (model.record_state != model::RecordState::TakeReady)
        return std::nullopt;
    std::vector<MidiHit> hits = take_midi_hits(model);
    auto folder = new_take_folder();
    if (!folder)
        return std::nullopt;
    std::vector<std::uint8_t> bytes = midi_file_bytes(hits, model.take_bpm);
    std::filesystem::path path = *folder / MIDI_FILE_NAME;
    auto file = create_new_file(path);
    if (!file || !file->write_all(std::as_bytes(std::span(bytes))) || !file->close())
        return std::nullopt;
    return path;
}

} // namespace exporting
