#pragma once

#include "draw/geometry.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ui {

inline constexpr std::size_t PAD_COUNT = 9;

// What a click target is, in the order the variants are declared.
enum class ItemTag : std::uint8_t {
    Square,
    Pad,   // carries the pad index
    Reset, // carries the pad index
    Record,
    Bpm,
    Play,
    Audio,
    Midi,
    Video,
    DropTake,
    Volume,
    Pin,
    Edge,
};

// The kind of a click target. Only Pad and Reset carry a value, the pad index 0..8; it is 0 for
// every other kind.
struct UiItemKind {
    ItemTag tag = ItemTag::Square;
    std::uint8_t pad = 0;

    bool operator==(const UiItemKind&) const = default;
};

// The kind's text form: the variant name, with the pad index in parentheses for Pad and Reset
// ("Pad(3)"). Any thread.
std::string item_kind_text(const UiItemKind& kind);

// One click target of the last drawn frame: a half-open rectangle in logical pixels.
struct UiItem {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
    UiItemKind kind;

    // x0 ≤ x < x1 and y0 ≤ y < y1.
    bool contains(double x, double y) const { return x0 <= x && x < x1 && y0 <= y && y < y1; }
    bool operator==(const UiItem&) const = default;
};

// A pad being dragged by the pointer: which one and how far it is from its cell.
struct PadDrag {
    std::uint64_t pad = 0;
    double dx = 0;
    double dy = 0;
};

// A pad flying from where it was last drawn to its cell.
struct PadGlide {
    double from_x = 0; // relative to the pad grid's origin
    double from_y = 0;
    double start_ms = 0;
};

enum class DragMarker : std::uint8_t { NotDragged, Dragged, NeverDrawn };

// The cell a pad was drawn in last frame and whether it was being dragged then.
struct LastCell {
    std::uint64_t cell = 0;
    DragMarker marker = DragMarker::NeverDrawn;
};

// The main window's drawing state. UI thread only; it lives as long as the window's owner.
struct UiFrame {
    std::optional<PadDrag> pad_drag; // written by pointer input
    // Each pad's top-left as drawn last frame, relative to the pad grid's origin.
    std::array<std::optional<draw::Point>, PAD_COUNT> last_drawn;
    std::array<std::optional<PadGlide>, PAD_COUNT> glide;
    // The click targets of the last frame in paint order; rebuilt by every frame.
    std::vector<UiItem> items;
    std::array<LastCell, PAD_COUNT> last_cell{};
    bool edge_hover = false;            // the pointer is over the right-edge handle; written by pointer input
    bool edge_drag = false;             // the right-edge handle is being dragged; written by pointer input
    bool animating = false;             // a layout switch or a pad glide is running; read by the frame pacing
    std::optional<std::uint64_t> focus; // the accessibility node a screen reader last focused
};

// Any thread. The topmost item containing the point: the list is searched from its end, so later
// items (drawn on top) win. Null when no item contains it.
const UiItem* hit_test(const std::vector<UiItem>& items, double x, double y);

// Any thread. The topmost item of the given tag containing the point (the pad under a dropped
// file, say), or null.
const UiItem* hit_test_tag(const std::vector<UiItem>& items, ItemTag tag, double x, double y);

} // namespace ui
