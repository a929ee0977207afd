// The tree handed to the window's adapter, the signature that tells when it changed, and the
// arithmetic of the stepping actions.

#include "a11y/a11y.h"
#include "a11y/names.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <iterator>

namespace a11y {

using ui::ItemTag;

namespace {

// Indexed by the tag's numeric value, so the entries must keep the order of ItemTag and a new tag
// needs its text at the same position.
constexpr std::string_view TAG_TEXT[] = {
    "Square", "Pad",   "Reset",    "Record", "Bpm", "Play", "Audio",
    "Midi",   "Video", "DropTake", "Volume", "Pin", "Edge",
};

// Volume as a whole percentage, so 0.756 gives 76. The node and the signature both use it, so a
// change too small to move the rounded value alters neither.
double volume_value(const model::Model& m) {
    return std::round(std::clamp(m.volume, 0.0, 1.0) * 100);
}

// Adds the toggle, value range and stepping that a name and role cannot carry; the other tags keep
// the node's defaults. Bpm remains a button by role although it has a value and steps.
void add_node_state(platform::AccessNode& node, ItemTag tag, const model::Model& m) {
    switch (tag) {
    case ItemTag::Bpm:
        node.toggled = m.metronome;
        node.value = platform::AccessValue{double(m.bpm), double(BPM_MIN), double(BPM_MAX), 1};
        node.steps = true;
        break;
    case ItemTag::Volume:
        node.value = platform::AccessValue{volume_value(m), 0, 100, VOLUME_VALUE_STEP};
        node.steps = true;
        break;
    case ItemTag::Pin:
        node.toggled = m.pinned;
        break;
    default:
        break;
    }
}

} // namespace

platform::AccessTree build_accessibility_nodes(const model::Model& model, const ui::UiFrame& frame,
                                               double scale) {
    platform::AccessTree tree;
    tree.root_id = ROOT_NODE_ID;
    tree.root_name = ROOT_NAME;
    tree.scale = scale;
    // The root holds the focus until a node that is really added matches, so the focus never
    // points at an id absent from the tree.
    tree.focus = ROOT_NODE_ID;
    for (const ui::UiItem& item : frame.items) {
        std::optional<std::uint64_t> id = node_id_for_item(item.kind);
        if (!id)
            continue;
        // Checked before the name is built, so a later item with an id already taken costs only
        // this scan and cannot replace the first one's rectangle.
        if (std::any_of(tree.children.begin(), tree.children.end(),
                        [&](const platform::AccessNode& node) { return node.id == *id; }))
            continue;
        platform::AccessNode node;
        if (!append_a11y_name(item.kind, model, node.name))
            continue;
        node.id = *id;
        node.role = a11y_role(item.kind.tag);
        // The rectangle is copied unscaled; the scale travels separately in the tree.
        node.x0 = item.x0;
        node.y0 = item.y0;
        node.x1 = item.x1;
        node.y1 = item.y1;
        add_node_state(node, item.kind.tag, model);
        // An empty focus compares unequal to every id, so no separate test is needed.
        if (frame.focus == node.id)
            tree.focus = node.id;
        tree.children.push_back(std::move(node));
    }
    return tree;
}

void accessibility_signature(const model::Model& model, const ui::UiFrame& frame, double scale,
                             std::string& out) {
    out.clear();
    // The iterator appends to the string itself, so formatted output and the plain appends below
    // can be mixed and still land in order.
    auto to = std::back_inserter(out);
    fmt::format_to(to, "{}|", scale);
    if (frame.focus)
        fmt::format_to(to, "{}", *frame.focus);
    for (const ui::UiItem& item : frame.items) {
        out += '|';
        out += TAG_TEXT[std::size_t(item.kind.tag)];
        if (item.kind.tag == ItemTag::Pad || item.kind.tag == ItemTag::Reset)
            fmt::format_to(to, "({})", item.kind.pad);
        // Coordinates are rounded to whole units, so movement that stays within the same rounded
        // values leaves the text alone and an animation does not change it on every tiny shift.
        fmt::format_to(to, ",{},{},{},{},", std::llround(item.x0), std::llround(item.y0),
                       std::llround(item.x1), std::llround(item.y1));
        // The edge handle has no name or role, so a dash stands in their place after its
        // rectangle.
        if (item.kind.tag == ItemTag::Edge) {
            out += '-';
            continue;
        }
        // One letter for the role, then the name: a volume of 0.756 that is not muted ends its
        // entry with "SVolume=76".
        out += a11y_role(item.kind.tag) == platform::AccessRole::Slider ? 'S' : 'B';
        append_a11y_name(item.kind, model, out);
        // The slider's value is not part of its name, yet readers are told when it changes.
        if (item.kind.tag == ItemTag::Volume)
            fmt::format_to(to, "={}", volume_value(model));
    }
}

// The clamp applies after the step, so 200 stays 200 on an increment and a tempo of 250 would drop
// to 200.
std::int32_t stepped_bpm(std::int32_t bpm, platform::AccessAction action) {
    if (action == platform::AccessAction::Increment)
        return std::clamp(bpm + 1, BPM_MIN, BPM_MAX);
    if (action == platform::AccessAction::Decrement)
        return std::clamp(bpm - 1, BPM_MIN, BPM_MAX);
    return bpm;
}

// A step of 0.1 here equals the 10 the node announces on its 0 to 100 scale; 0.95 goes up to 1,
// not 1.05.
double stepped_volume(double volume, platform::AccessAction action) {
    if (action == platform::AccessAction::Increment)
        return std::clamp(volume + VOLUME_ACTION_STEP, 0.0, 1.0);
    if (action == platform::AccessAction::Decrement)
        return std::clamp(volume - VOLUME_ACTION_STEP, 0.0, 1.0);
    return volume;
}

// NaN and infinities keep the current tempo. Clamping before the cast keeps the conversion within
// range: 119.6 gives 120 and 500 gives 200.
std::int32_t bpm_from_value(double value, std::int32_t current) {
    if (!std::isfinite(value))
        return current;
    return std::int32_t(std::clamp(std::round(value), double(BPM_MIN), double(BPM_MAX)));
}

double volume_from_value(double value, double current) {
    if (!std::isfinite(value))
        return current;
    // Not rounded to the announced step: 75.5 gives 0.755, and 130 is held at 1.
    return std::clamp(value / 100, 0.0, 1.0);
}

} // namespace a11y
