// The main window's accessibility tree: control names and roles, node ids, the tree and its signature.
#pragma once

#include "model/model.h"
#include "platform/accessibility.h"
#include "ui/items.h"

#include <cstdint>
#include <optional>
#include <string>

namespace a11y {

inline constexpr std::uint64_t ROOT_NODE_ID = 1;
inline constexpr const char* ROOT_NAME = "Quillon";

// The volume node's value runs 0..100 in steps of 10; the tempo's 60..200 in steps of 1.
inline constexpr double VOLUME_VALUE_STEP = 10;
inline constexpr std::int32_t BPM_MIN = 60;
inline constexpr std::int32_t BPM_MAX = 200;
inline constexpr double VOLUME_ACTION_STEP = 0.1;

// The accessible description of one click target.
struct A11yLabel {
    platform::AccessRole role = platform::AccessRole::Button;
    std::string name;
    bool operator==(const A11yLabel&) const = default;
};

// Any thread. The role and name of a click target in the model's state; none for the edge handle.
std::optional<A11yLabel> control_a11y_label(const ui::UiItemKind& kind, const model::Model& model);

// The fixed node id of a control (root 1, Square 2, the bar's buttons 3..11, pads 100 + i, reset
// buttons 200 + i); none for the edge handle.
std::optional<std::uint64_t> node_id_for_item(const ui::UiItemKind& kind);
// The same table read backwards; none for an id that names no control.
std::optional<ui::UiItemKind> item_for_node_id(std::uint64_t id);

// Any thread. The whole tree of the frame's items at `scale` (device pixels per logical pixel):
// one node per labelled item in list order, the first of equal ids winning, and the focus on the
// frame's focused node while it is among them.
platform::AccessTree build_accessibility_nodes(const model::Model& model, const ui::UiFrame& frame,
                                               double scale);

// Any thread. Replaces `out` with a text that differs whenever the tree would: the scale, the
// focus and every item's kind, rounded rectangle and label. Keeps `out`'s memory.
void accessibility_signature(const model::Model& model, const ui::UiFrame& frame, double scale,
                             std::string& out);

// The tempo after a step (±1 within 60..200) and the volume after one (±0.1 within 0..1); other
// actions leave them.
std::int32_t stepped_bpm(std::int32_t bpm, platform::AccessAction action);
double stepped_volume(double volume, platform::AccessAction action);
// The tempo a reader set (rounded, within 60..200) and the volume from the node's 0..100 value.
std::int32_t bpm_from_value(double value, std::int32_t current);
double volume_from_value(double value, double current);

} // namespace a11y
