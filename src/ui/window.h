#pragma once

#include "draw/display_list.h"
#include "ui/items.h"

#include <cstdint>
#include <optional>

namespace model {
struct Model;
}
namespace text {
class FontContext;
}

namespace ui {

// A learned MIDI note being confirmed on its pad.
struct LearnedNote {
    std::uint64_t pad = 0;
    std::int32_t note = 0;
};

// What the main window shows beyond the Model and the UiFrame.
struct DrawInputs {
    // While set, the pad's name reads "MIDI {note}" (the learn confirmation).
    std::optional<LearnedNote> learned_feedback;
    // The running video export's progress in per mille; shown while the Model's video_busy is set.
    std::uint32_t video_progress = 0;
    // The control a screen reader focused: it is drawn with a ring around it.
    std::optional<UiItemKind> focus_ring;
};

// UI thread. Appends one frame of the main window to `list` (which it does not clear), in paint
// order: the window background, the display with its overlays, the pads, the bottom bar, the
// border ring and the edge handle. Rebuilds the frame's items, runs the pad glides, sets the
// frame's animating flag, and advances the square and the overlay state in the Model. Equal state
// at an equal time gives identical commands in identical order.
void draw_main_window(draw::DisplayList& list, text::FontContext& fonts, model::Model& model, UiFrame& frame,
                      const DrawInputs& inputs, double now_ms);

} // namespace ui
