// Names and roles of the controls, and their fixed node ids.

#include "a11y/a11y.h"
#include "a11y/names.h"
#include "base/utf8.h"

#include <fmt/format.h>
#include <iterator>

namespace a11y {

using ui::ItemTag;

namespace {

// The id ranges must stay apart: pads start at 100 and resets at 200, so up to 100 pads fit before
// a pad id would read as a reset.
constexpr std::uint64_t PAD_NODE_BASE = 100;
constexpr std::uint64_t RESET_NODE_BASE = 200;
constexpr std::uint64_t SQUARE_NODE_ID = 2;
// Record … Pin take the ids 3..11 in the order of their tags.
constexpr std::uint64_t BAR_NODE_BASE = 3;

} // namespace

// Adds to whatever the buffer already holds and never clears it, so the signature can build names
// in place while the label and the nodes pass an empty string.
bool append_a11y_name(const ui::UiItemKind& kind, const model::Model& m, std::string& out) {
    // An index past the last pad reads the last pad, which keeps the array reads below in bounds.
    const std::size_t pad = std::min<std::size_t>(kind.pad, model::PAD_COUNT - 1);
    switch (kind.tag) {
    case ItemTag::Square: {
        const auto theme = std::size_t(m.square_state.theme);
        out += "Square, theme ";
        // A theme beyond the table adds nothing, leaving the name as "Square, theme ".
        out += theme < model::THEME_NAMES.size() ? model::THEME_NAMES[theme] : "";
        return true;
    }
    case ItemTag::Pad:
        out += m.pad_names[pad];
        out += ", key ";
        // The key belongs to the slot the pad sits in, not to the pad itself, so moving a pad to
        // another slot changes its name; the remainder keeps the index inside the key table.
        base::append_utf8(out, m.keys[m.slot_of[pad] % model::PAD_COUNT]);
        if (m.learned_notes[pad])
            fmt::format_to(std::back_inserter(out), ", MIDI {}", *m.learned_notes[pad]);
        return true;
    case ItemTag::Reset:
        out += "Reset this pad";
        return true;
    case ItemTag::Record:
        out += m.record_state == model::RecordState::CountIn     ? "Cancel"
               : m.record_state == model::RecordState::Recording ? "Stop"
                                                                 : "Record";
        return true;
    case ItemTag::Bpm:
        // The tempo and the on/off state are part of the name, as in "Metronome, 120 BPM, on", so
        // a change to either also changes the signature.
        fmt::format_to(std::back_inserter(out), "Metronome, {} BPM, {}", m.bpm, m.metronome ? "on" : "off");
        return true;
    case ItemTag::Play:
        out += m.playing ? "Stop playing" : "Play the take";
        return true;
    case ItemTag::Audio:
        out += "Save audio";
        return true;
    case ItemTag::Midi:
        out += "Save MIDI";
        return true;
    case ItemTag::Video:
        out += "Save video";
        return true;
    case ItemTag::DropTake:
        out += "Drop the take";
        return true;
    case ItemTag::Volume:
        out += m.muted ? "Volume, muted" : "Volume";
        return true;
    case ItemTag::Pin:
        out += m.pinned ? "Unpin" : "Pin";
        return true;
    case ItemTag::Edge:
        return false;
    }
    return false;
}

platform::AccessRole a11y_role(ItemTag tag) {
    return tag == ItemTag::Volume ? platform::AccessRole::Slider : platform::AccessRole::Button;
}

std::optional<A11yLabel> control_a11y_label(const ui::UiItemKind& kind, const model::Model& model) {
    A11yLabel label{a11y_role(kind.tag), {}};
    if (!append_a11y_name(kind, model, label.name))
        return std::nullopt;
    return label;
}

// Bar controls reach the default branch and take their id from their distance to Record: Bpm is
// one tag further and gets 4, Pin gets 11. Reordering those tags changes the ids.
std::optional<std::uint64_t> node_id_for_item(const ui::UiItemKind& kind) {
    switch (kind.tag) {
    case ItemTag::Square:
        return SQUARE_NODE_ID;
    case ItemTag::Pad:
        return PAD_NODE_BASE + kind.pad;
    case ItemTag::Reset:
        return RESET_NODE_BASE + kind.pad;
    case ItemTag::Edge:
        return std::nullopt;
    default:
        return BAR_NODE_BASE + (std::uint64_t(kind.tag) - std::uint64_t(ItemTag::Record));
    }
}

std::optional<ui::UiItemKind> item_for_node_id(std::uint64_t id) {
    if (id == SQUARE_NODE_ID)
        return ui::UiItemKind{ItemTag::Square, 0};
    // Both ends count, hence the one added: ids 3 to 11 are nine controls.
    const std::uint64_t bar_count = std::uint64_t(ItemTag::Pin) - std::uint64_t(ItemTag::Record) + 1;
    if (id >= BAR_NODE_BASE && id < BAR_NODE_BASE + bar_count)
        return ui::UiItemKind{ItemTag(std::uint64_t(ItemTag::Record) + (id - BAR_NODE_BASE)), 0};
    // The upper bound is checked before narrowing to a byte, so id 104 gives pad 4 and an id just
    // past the last pad gives none.
    if (id >= PAD_NODE_BASE && id < PAD_NODE_BASE + model::PAD_COUNT)
        return ui::UiItemKind{ItemTag::Pad, std::uint8_t(id - PAD_NODE_BASE)};
    if (id >= RESET_NODE_BASE && id < RESET_NODE_BASE + model::PAD_COUNT)
        return ui::UiItemKind{ItemTag::Reset, std::uint8_t(id - RESET_NODE_BASE)};
    return std::nullopt;
}

} // namespace a11y
