// Names and roles of the controls in the states that change them, and the fixed node ids.
#include "a11y/a11y.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {

using platform::AccessRole;
using ui::ItemTag;
using ui::UiItemKind;

// One row of the table: setup changes a default model, and the label of kind in that model must
// then have this role and exactly this name. what only names the row in a failure message.
struct LabelCase {
    const char* what;
    std::function<void(model::Model&)> setup;
    UiItemKind kind;
    AccessRole role;
    const char* name;
};

// Stands in the rows that need no change, because calling an empty std::function would throw.
void nothing(model::Model&) {}

// The rows with nothing also pin the model's defaults: theme Ripples, 120 BPM, metronome off, not
// muted, not pinned. Changing a default therefore breaks rows here.
const LabelCase LABEL_CASES[] = {
    {"square", nothing, {ItemTag::Square}, AccessRole::Button, "Square, theme Ripples"},
    {"square on Aquarium",
     [](model::Model& m) { square::set_square_theme(m.square_state, square::SquareTheme::Aquarium); },
     {ItemTag::Square},
     AccessRole::Button,
     "Square, theme Aquarium"},
    {"pad", nothing, {ItemTag::Pad, 0}, AccessRole::Button, "808, key Q"},
    // The key is the one of the pad's cell, wherever the pad went.
    {"moved pad",
     [](model::Model& m) {
         // Both entries are set, so pads 0 and 8 trade cells and do not share one. Pad 0 keeps its
         // name, 808, but is read out with key C instead of Q.
         m.slot_of[0] = 8;
         m.slot_of[8] = 0;
     },
     {ItemTag::Pad, 0},
     AccessRole::Button,
     "808, key C"},
    {"own key and name",
     [](model::Model& m) {
         // The key is set as one 32-bit character while the label is a narrow string, so this row
         // also covers the conversion of a character outside ASCII.
         m.keys[4] = U'Ü';
         m.pad_names[4] = "Ride";
     },
     {ItemTag::Pad, 4},
     AccessRole::Button,
     "Ride, key Ü"},
    {"learned note",
     [](model::Model& m) { m.learned_notes[6] = 36; },
     {ItemTag::Pad, 6},
     AccessRole::Button,
     "Kick, key Z, MIDI 36"},
    {"reset", nothing, {ItemTag::Reset, 3}, AccessRole::Button, "Reset this pad"},
    {"record idle", nothing, {ItemTag::Record}, AccessRole::Button, "Record"},
    {"record counting in",
     [](model::Model& m) { m.record_state = model::RecordState::CountIn; },
     {ItemTag::Record},
     AccessRole::Button,
     "Cancel"},
    {"record recording",
     [](model::Model& m) { m.record_state = model::RecordState::Recording; },
     {ItemTag::Record},
     AccessRole::Button,
     "Stop"},
    {"record take ready",
     [](model::Model& m) { m.record_state = model::RecordState::TakeReady; },
     {ItemTag::Record},
     AccessRole::Button,
     "Record"},
    {"metronome off", nothing, {ItemTag::Bpm}, AccessRole::Button, "Metronome, 120 BPM, off"},
    {"metronome on",
     [](model::Model& m) {
         // Tempo and on/off state share one name, so a change of either has to show in it.
         m.metronome = true;
         m.bpm = 87;
     },
     {ItemTag::Bpm},
     AccessRole::Button,
     "Metronome, 87 BPM, on"},
    {"play", nothing, {ItemTag::Play}, AccessRole::Button, "Play the take"},
    {"playing",
     [](model::Model& m) { m.playing = true; },
     {ItemTag::Play},
     AccessRole::Button,
     "Stop playing"},
    {"audio", nothing, {ItemTag::Audio}, AccessRole::Button, "Save audio"},
    {"midi", nothing, {ItemTag::Midi}, AccessRole::Button, "Save MIDI"},
    {"video", nothing, {ItemTag::Video}, AccessRole::Button, "Save video"},
    {"drop", nothing, {ItemTag::DropTake}, AccessRole::Button, "Drop the take"},
    {"volume", nothing, {ItemTag::Volume}, AccessRole::Slider, "Volume"},
    {"muted",
     [](model::Model& m) { m.muted = true; },
     {ItemTag::Volume},
     AccessRole::Slider,
     "Volume, muted"},
    {"pin", nothing, {ItemTag::Pin}, AccessRole::Button, "Pin"},
    {"pinned", [](model::Model& m) { m.pinned = true; }, {ItemTag::Pin}, AccessRole::Button, "Unpin"},
};

TEST(Labels, EveryControlInTheStatesThatNameIt) {
    for (const LabelCase& c : LABEL_CASES) {
        // A new model for each row, or a state such as muted or pinned would leak into the rows
        // after it.
        model::Model m;
        c.setup(m);
        std::optional<a11y::A11yLabel> label = a11y::control_a11y_label(c.kind, m);
        // Has to be an ASSERT, as the next lines dereference the label. It ends the whole test, so
        // the rows after a missing label are not run.
        ASSERT_TRUE(label) << c.what;
        EXPECT_EQ(label->name, c.name) << c.what;
        EXPECT_EQ(label->role, c.role) << c.what;
    }
}

// The edge has neither a name nor an id, so the tree has nothing to list for it.
TEST(Labels, TheEdgeHandleHasNone) {
    EXPECT_FALSE(a11y::control_a11y_label({ItemTag::Edge}, model::Model{}));
    EXPECT_FALSE(a11y::node_id_for_item({ItemTag::Edge}));
}

// The two lookups must be inverses of each other. Pads count up from 100 and reset buttons from
// 200, so pad 8 is 108 and its reset button 208.
TEST(NodeIds, FixedPerControlAndReadBackwards) {
    const std::pair<UiItemKind, std::uint64_t> table[] = {
        {{ItemTag::Square}, 2},     {{ItemTag::Record}, 3},     {{ItemTag::Bpm}, 4},
        {{ItemTag::Play}, 5},       {{ItemTag::Audio}, 6},      {{ItemTag::Midi}, 7},
        {{ItemTag::Video}, 8},      {{ItemTag::DropTake}, 9},   {{ItemTag::Volume}, 10},
        {{ItemTag::Pin}, 11},       {{ItemTag::Pad, 0}, 100},   {{ItemTag::Pad, 8}, 108},
        {{ItemTag::Reset, 0}, 200}, {{ItemTag::Reset, 8}, 208},
    };
    for (const auto& [kind, id] : table) {
        EXPECT_EQ(a11y::node_id_for_item(kind), id) << ui::item_kind_text(kind);
        EXPECT_EQ(a11y::item_for_node_id(id), kind) << id;
    }
    // These include the neighbours of the used ranges: 1 is the tree's root and no control, 12
    // follows the last single control, 99 and 109 enclose the pads, 199 and 209 the reset buttons.
    for (std::uint64_t unknown : {0, 1, 12, 99, 109, 199, 209, 1000})
        EXPECT_FALSE(a11y::item_for_node_id(unknown)) << unknown;
}

TEST(Steps, TempoAndVolumeStayInRange) {
    using platform::AccessAction;
    EXPECT_EQ(a11y::stepped_bpm(200, AccessAction::Increment), 200);
    EXPECT_EQ(a11y::stepped_bpm(120, AccessAction::Decrement), 119);
    EXPECT_EQ(a11y::stepped_bpm(60, AccessAction::Decrement), 60);
    // A click is no step, so the value comes back as it was.
    EXPECT_EQ(a11y::stepped_bpm(120, AccessAction::Click), 120);
    // A step is 0.1 and the result is held between 0 and 1: 0.05 down would be -0.05 and becomes
    // 0.
    EXPECT_DOUBLE_EQ(a11y::stepped_volume(0.05, AccessAction::Decrement), 0);
    EXPECT_DOUBLE_EQ(a11y::stepped_volume(0.95, AccessAction::Increment), 1);
    EXPECT_DOUBLE_EQ(a11y::stepped_volume(0.5, AccessAction::Increment), 0.6);
    // Values from a reader are clamped as well as rounded: 250.4 ends at the top, 200. A half goes
    // up, so 90.5 gives 91.
    EXPECT_EQ(a11y::bpm_from_value(250.4, 120), 200);
    EXPECT_EQ(a11y::bpm_from_value(90.5, 120), 91);
    // NaN compares false with both limits and has no integer value, so the current tempo, the
    // second argument, is kept.
    EXPECT_EQ(a11y::bpm_from_value(std::nan(""), 120), 120);
    // Readers see the volume in percent while the model holds 0 to 1, so 35 becomes 0.35.
    EXPECT_DOUBLE_EQ(a11y::volume_from_value(35, 0.7), 0.35);
    EXPECT_DOUBLE_EQ(a11y::volume_from_value(-5, 0.7), 0);
    EXPECT_DOUBLE_EQ(a11y::volume_from_value(std::nan(""), 0.7), 0.7);
}

} // namespace
