/*
 * Turns click-target kinds into text and finds the target under a point by walking the
 * paint-ordered list from its end.
 */
#include "ui/items.h"

#include <array>
#include <string_view>

namespace ui {
namespace {

// Indexed by the tag's value, so the order must match ItemTag.
constexpr std::array<std::string_view, 13> TAG_NAMES = {
    "Square", "Pad",   "Reset",    "Record", "Bpm", "Play", "Audio",
    "Midi",   "Video", "DropTake", "Volume", "Pin", "Edge",
};

} // namespace

std::string item_kind_text(const UiItemKind& kind) {
    std::string text(TAG_NAMES[std::size_t(kind.tag)]);
    if (kind.tag == ItemTag::Pad || kind.tag == ItemTag::Reset)
        text += "(" + std::to_string(kind.pad) + ")";
    return text;
}

// The result points into items and dangles once that list is rebuilt.
const UiItem* hit_test(const std::vector<UiItem>& items, double x, double y) {
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (it->contains(x, y))
            return &*it;
    return nullptr;
}

// Targets of other kinds are passed over, so a Reset button does not hide the pad beneath it.
const UiItem* hit_test_tag(const std::vector<UiItem>& items, ItemTag tag, double x, double y) {
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (it->kind.tag == tag && it->contains(x, y))
            return &*it;
    return nullptr;
}

} // namespace ui
