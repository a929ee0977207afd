// The tree built from drawn frames: child order, names that follow the state, focus, and the
// signature that tells when a new tree is due.
#include "a11y/a11y.h"
#include "windowpng/scenes.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using ui::ItemTag;

// Made at the first call and then shared by the tests here, so the scenes are laid out with the
// same fonts.
text::FontContext& fonts() {
    static text::FontContext context = text::make_font_context();
    return context;
}

// The scene is drawn before it is returned because the tree is built from the items in its frame.
// name must be one that make_scene knows, as its result is dereferenced directly.
windowpng::Scene drawn(std::string_view name, bool wide = false) {
    windowpng::Scene s = *windowpng::make_scene(name, wide, fonts());
    windowpng::draw_scene(s, fonts());
    return s;
}

// Keeps the order of the children, since the order is part of what the tests compare.
std::vector<std::uint64_t> ids(const platform::AccessTree& tree) {
    std::vector<std::uint64_t> out;
    for (const platform::AccessNode& node : tree.children)
        out.push_back(node.id);
    return out;
}

// The result points into tree.children, so it is valid only while that tree lives unchanged. Null
// when no child has the id.
const platform::AccessNode* node(const platform::AccessTree& tree, std::uint64_t id) {
    for (const platform::AccessNode& n : tree.children)
        if (n.id == id)
            return &n;
    return nullptr;
}

const std::vector<std::uint64_t> PADS = {100, 101, 102, 103, 104, 105, 106, 107, 108};

// a is taken by value and serves as the result: join({2}, PADS, {3, 4}) gives 2, then 100 to 108,
// then 3 and 4.
std::vector<std::uint64_t> join(std::vector<std::uint64_t> a, const std::vector<std::uint64_t>& b,
                                const std::vector<std::uint64_t>& c = {}) {
    a.insert(a.end(), b.begin(), b.end());
    a.insert(a.end(), c.begin(), c.end());
    return a;
}

struct OrderCase {
    const char* scene;
    bool wide;
    std::vector<std::uint64_t> children;
};

// The lists are compared whole, so an extra, missing or moved child fails. With a take, the
// metronome (4) makes way for the buttons 5 to 9.
TEST(Tree, ChildrenFollowTheClickTargetsWithoutTheEdge) {
    const OrderCase cases[] = {
        {"rest", false, join({2}, PADS, {3, 4, 11, 10})},
        {"rest", true, join({2}, PADS, {3, 4, 11, 10})},
        // A ready take: play, the three saves and drop; the tall bar has no room for the volume.
        {"take", false, join({2}, PADS, {3, 5, 6, 7, 8, 9, 11})},
        {"take", true, join({2}, PADS, {3, 5, 6, 7, 8, 9, 11, 10})},
        // Pads with their own sound, key or note have a reset button right after them.
        {"custom", false, {2, 100, 101, 102, 202, 103, 104, 204, 105, 106, 206, 107, 108, 3, 4, 11, 10}},
        // A dragged pad is drawn, and listed, last.
        {"drag", false, {2, 101, 102, 103, 104, 105, 106, 107, 108, 100, 3, 4, 11, 10}},
    };
    for (const OrderCase& c : cases) {
        windowpng::Scene s = drawn(c.scene, c.wide);
        platform::AccessTree tree = a11y::build_accessibility_nodes(s.model, s.frame, 1.0);
        EXPECT_EQ(ids(tree), c.children) << c.scene << (c.wide ? " wide" : " tall");
        // The root's id is outside the children's ids, and no control answers to it.
        EXPECT_EQ(tree.root_id, 1u);
        EXPECT_EQ(tree.root_name, "Quillon");
    }
}

struct NameCase {
    const char* scene;
    std::uint64_t id;
    const char* name;
};

// Follows names through the whole path from scene to tree. In the custom scene the rows look at
// pads 102, 104 and 106, the ones that have a reset button there.
TEST(Tree, NamesFollowTheState) {
    const NameCase cases[] = {
        {"rest", 3, "Record"},
        {"rest", 4, "Metronome, 120 BPM, off"},
        {"countin3", 3, "Cancel"},
        {"countin3", 4, "Metronome, 120 BPM, on"},
        {"recording", 3, "Stop"},
        {"take", 5, "Stop playing"},
        {"take", 9, "Drop the take"},
        {"muted", 10, "Volume, muted"},
        {"custom", 106, "Kick, key Z, MIDI 36"},
        {"custom", 104, "Open hat, key K"},
        {"custom", 102, "Ride, key E"},
        {"banner", 2, "Square, theme Stars"},
    };
    for (const NameCase& c : cases) {
        windowpng::Scene s = drawn(c.scene);
        platform::AccessTree tree = a11y::build_accessibility_nodes(s.model, s.frame, 1.0);
        const platform::AccessNode* n = node(tree, c.id);
        // Stops here when the control is not in the tree, before the null pointer is used.
        ASSERT_NE(n, nullptr) << c.scene << " " << c.id;
        EXPECT_EQ(n->name, c.name) << c.scene << " " << c.id;
    }
}

TEST(Tree, PinnedAndMetronomeAreToggledTempoAndVolumeCarryValues) {
    windowpng::Scene s = drawn("rest", true);
    // The model is changed after the drawing on purpose: names, toggles and values are read from
    // the model when the tree is built, while the frame supplies the items and their places.
    s.model.pinned = true;
    s.model.metronome = true;
    s.model.volume = 0.35;
    s.model.muted = true;
    platform::AccessTree tree = a11y::build_accessibility_nodes(s.model, s.frame, 1.0);
    const platform::AccessNode* pin = node(tree, 11);
    const platform::AccessNode* bpm = node(tree, 4);
    const platform::AccessNode* volume = node(tree, 10);
    ASSERT_TRUE(pin && bpm && volume);
    EXPECT_EQ(pin->name, "Unpin");
    EXPECT_EQ(pin->toggled, true);
    // Only controls with a value to move offer steps; the pin is just on or off.
    EXPECT_FALSE(pin->steps);
    EXPECT_EQ(bpm->toggled, true);
    EXPECT_TRUE(bpm->steps);
    // Current value, lowest, highest and step, matching the range and the step of 1 that
    // stepped_bpm keeps.
    EXPECT_EQ(bpm->value, (platform::AccessValue{120, 60, 200, 1}));
    EXPECT_EQ(volume->role, platform::AccessRole::Slider);
    // The value is the setting's, also while muted.
    EXPECT_EQ(volume->value, (platform::AccessValue{35, 0, 100, 10}));
    EXPECT_TRUE(volume->steps);
    EXPECT_FALSE(node(tree, 100)->value);
}

TEST(Tree, NodesHaveTheirItemsRectanglesAndTheTreeTheScale) {
    windowpng::Scene s = drawn("custom");
    platform::AccessTree tree = a11y::build_accessibility_nodes(s.model, s.frame, 1.5);
    // The scale is handed on as it is. The rectangles checked below stay equal to the items' own,
    // not multiplied by 1.5.
    EXPECT_EQ(tree.scale, 1.5);
    for (const ui::UiItem& item : s.frame.items) {
        std::optional<std::uint64_t> id = a11y::node_id_for_item(item.kind);
        // Items without an id, such as the edge, have no node to compare.
        if (!id)
            continue;
        const platform::AccessNode* n = node(tree, *id);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(std::vector<double>({n->x0, n->y0, n->x1, n->y1}),
                  std::vector<double>({item.x0, item.y0, item.x1, item.y1}))
            << *id;
    }
}

TEST(Tree, TheFocusIsReportedOnlyWhileItsControlExists) {
    windowpng::Scene s = drawn("rest");
    EXPECT_EQ(a11y::build_accessibility_nodes(s.model, s.frame, 1).focus, 1u);
    // The focus is kept as a node id in the frame, and 104 is a pad that this scene shows.
    s.frame.focus = 104;
    EXPECT_EQ(a11y::build_accessibility_nodes(s.model, s.frame, 1).focus, 104u);
    // The Play button exists only with a take: the root takes the focus meanwhile.
    s.frame.focus = 5;
    EXPECT_EQ(a11y::build_accessibility_nodes(s.model, s.frame, 1).focus, 1u);
}

TEST(Tree, FirstOfEqualIdsWins) {
    windowpng::Scene s = drawn("rest");
    // A second Record item, added behind the drawn one. Its left edge at 0 tells the two apart, so
    // the last check shows which of them became node 3.
    s.frame.items.push_back({0, 0, 5, 5, {ItemTag::Record}});
    platform::AccessTree tree = a11y::build_accessibility_nodes(s.model, s.frame, 1);
    const std::vector<std::uint64_t> listed = ids(tree);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), 3u), 1);
    EXPECT_NE(node(tree, 3)->x0, 0);
}

// Starts with an empty string on each call, so a comparison sees only what that call wrote.
std::string signature(const windowpng::Scene& s, double scale = 1) {
    std::string out;
    a11y::accessibility_signature(s.model, s.frame, scale, out);
    return out;
}

TEST(Signature, ChangesExactlyWhenTheTreeWould) {
    windowpng::Scene s = drawn("rest");
    const std::string base = signature(s);
    EXPECT_EQ(signature(s), base);
    // A time-only change (the display animating) gives the same signature.
    windowpng::Scene later = drawn("rest");
    // Half a second passes and the scene is drawn again, with the model left alone.
    later.now_ms += 500;
    windowpng::draw_scene(later, fonts());
    EXPECT_EQ(signature(later), base);

    // Most rows change the model without a new drawing, so the signature has to read the model
    // itself. The last two change the frame instead: its focus, and one item by a whole pixel.
    const std::vector<std::pair<const char*, std::function<void(windowpng::Scene&)>>> changes = {
        {"record state", [](windowpng::Scene& x) { x.model.record_state = model::RecordState::CountIn; }},
        {"metronome", [](windowpng::Scene& x) { x.model.metronome = true; }},
        {"tempo", [](windowpng::Scene& x) { x.model.bpm = 121; }},
        {"muted", [](windowpng::Scene& x) { x.model.muted = true; }},
        {"volume value", [](windowpng::Scene& x) { x.model.volume = 0.2; }},
        {"pinned", [](windowpng::Scene& x) { x.model.pinned = true; }},
        {"learned note", [](windowpng::Scene& x) { x.model.learned_notes[0] = 40; }},
        {"focus", [](windowpng::Scene& x) { x.frame.focus = 100; }},
        {"moved item", [](windowpng::Scene& x) { x.frame.items[3].x0 += 1; }},
    };
    for (const auto& [what, change] : changes) {
        // Starts from an unchanged scene, so that each difference from base comes from one change
        // alone.
        windowpng::Scene changed = drawn("rest");
        change(changed);
        EXPECT_NE(signature(changed), base) << what;
    }
    // The scale belongs to no scene and is passed in separately, so it gets its own check.
    EXPECT_NE(signature(s, 2), base) << "scale";
    // Sub-pixel motion (a glide's last steps) rounds away.
    windowpng::Scene nudged = drawn("rest");
    // Works as long as the drawn x0 does not lie just below a rounding step, where even 0.2 would
    // reach the next pixel. A change in the layout can therefore upset this check.
    nudged.frame.items[3].x0 += 0.2;
    EXPECT_EQ(signature(nudged), base);
}

} // namespace
