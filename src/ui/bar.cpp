/*
 * Draws the row of buttons and hands each button's rectangle and tag to p.item. The record button
 * comes first; to its right stand the take buttons while a take is ready, otherwise the tempo
 * button and, during recording, the elapsed time. Pin and volume are placed from the right edge
 * instead. The helpers read the model through the Painter and leave it unchanged, so a frame's
 * look follows from the model, the layout and the video progress alone.
 */
#include "model/model.h"
#include "ui/icons.h"
#include "ui/paint.h"
#include "ui/shapes.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

namespace ui {
namespace {

using model::RecordState;
constexpr double BUTTON = 28; // side of a square bar button

void face(Painter& p, const draw::Rect& r, std::uint32_t rgb) {
    draw::push_filled_rounded_rect(p.list, r, rgb);
}

void record_button(Painter& p, double bar_y, double cy) {
    const RecordState state = p.model.record_state;
    const draw::Rect r{12, bar_y, 12 + BUTTON, bar_y + BUTTON};
    face(p, r, state == RecordState::Recording ? RECORD_RED : BUTTON_FACE);
    p.item(r, {ItemTag::Record});
    if (state == RecordState::CountIn) {
        // A dim disc lies under the wedge, so the part of the count still to come stays visible.
        // The wedge covers count_in_digit quarters of a turn: 3 gives 0.75, values above 4 stop at
        // a full turn, and zero or less draws no wedge.
        p.fill(circle_path(26, cy, 7, p.reuse()), draw::rgb_hex(RECORD_RED, 71.0f / 255));
        const double turn = std::min(double(std::max(p.model.count_in_digit, 0)) / 4, 1.0);
        if (turn > 0)
            p.fill(wedge_path(26, cy, 7, turn, p.reuse()), colour(RECORD_RED));
    } else if (state == RecordState::Recording) {
        p.fill(round_rect_path({19, cy - 7, 33, cy + 7}, 3, p.reuse()), colour(0xFFFFFF));
    } else {
        p.fill(circle_path(26, cy, 7, p.reuse()), colour(RECORD_RED));
    }
}

// Play, Audio, MIDI, Video and the drop button, from x.
void take_buttons(Painter& p, double x, double gap, double bar_y, double cy, double ty) {
    const draw::Rect play{x, bar_y, x + BUTTON, bar_y + BUTTON};
    face(p, play, BUTTON_FACE);
    p.item(play, {ItemTag::Play});
    if (p.model.playing)
        p.fill(round_rect_path({x + 7, cy - 7, x + 21, cy + 7}, 3, p.reuse()), colour(BUTTON_INK));
    else
        p.fill(play_icon(), colour(BUTTON_INK), draw::Transform::translation(x + 7, cy - 7));
    x += BUTTON + gap;

    struct Export {
        const char* label;
        ItemTag tag;
    };
    constexpr std::array<Export, 3> exports = {
        {{"Audio", ItemTag::Audio}, {"MIDI", ItemTag::Midi}, {"Video", ItemTag::Video}}};
    const bool wide = p.layout.wide;
    const double padding = wide ? 24 : 18;
    std::array<double, 3> text_widths{}, widths{};
    double natural = 0;
    for (std::size_t i = 0; i < exports.size(); ++i) {
        text_widths[i] = p.text_width(exports[i].label, 14);
        widths[i] = std::max(text_widths[i] + padding, BUTTON);
        natural += widths[i];
    }
    // The room for the three export buttons, once Play is passed and the drop button and the three
    // gaps before it are set aside. Filling it exactly puts the drop button's right edge on the
    // display's right edge.
    const double available = p.layout.display_size + DISPLAY_ORIGIN - x - BUTTON - 3 * gap;
    // In the wide layout, labels that need more than that get equal thirds instead: 180 available
    // gives 60 each. The narrow layout keeps the natural widths even when they overrun.
    if (wide && natural > available)
        widths.fill(available / 3);

    for (std::size_t i = 0; i < exports.size(); ++i) {
        const double w = widths[i];
        const draw::Rect r{x, bar_y, x + w, bar_y + BUTTON};
        face(p, r, BUTTON_FACE);
        double label_alpha = 1;
        if (exports[i].tag == ItemTag::Video && p.model.video_busy) {
            // Progress is in thousandths and capped at 1000, so 250 fills the left quarter of the
            // button. The fill goes between face and label, and the layer clips its square corners
            // to the button's shape.
            const double f = double(std::min<std::uint32_t>(p.inputs.video_progress, 1000)) / 1000;
            if (f > 0) {
                p.list.commands.emplace_back(draw::PushLayer{draw::squircle_path(r, 6, p.reuse()), {}, 1.0f});
                p.fill(draw::rect_path({x, bar_y, x + f * w, bar_y + BUTTON}, p.reuse()),
                       colour(VIDEO_PROGRESS_FILL));
                p.list.commands.emplace_back(draw::PopLayer{});
            }
            label_alpha = 128.0 / 255;
        }
        // The label is centred by its measured width, so in a button narrowed to a third it stays
        // in the middle, and one wider than its button sticks out equally on both sides.
        p.text(exports[i].label, x + (w - text_widths[i]) / 2, ty, 14, colour(BUTTON_INK, label_alpha));
        p.item(r, {exports[i].tag});
        x += w + gap;
    }

    const draw::Rect drop{x, bar_y, x + BUTTON, bar_y + BUTTON};
    face(p, drop, BUTTON_FACE);
    p.item(drop, {ItemTag::DropTake});
    p.stroke(cross_icon(), 1.3, colour(BUTTON_INK), draw::Transform::translation(x + 8, cy - 6));
}

void tempo_button(Painter& p, double x, double gap, double bar_y, double ty) {
    const model::Model& m = p.model;
    const std::string label = std::to_string(m.bpm) + " BPM";
    // The 18 is 9 on each side, matching the label's x + 9 below. Text is measured and drawn with
    // the same size and flag, so the face fits it.
    const double w = std::max(p.text_width(label, 14, true) + 18, BUTTON);
    const draw::Rect r{x, bar_y, x + w, bar_y + BUTTON};
    face(p, r, m.metronome ? BUTTON_FACE_ON : BUTTON_FACE);
    p.text(label, x + 9, ty, 14, colour(m.metronome ? BUTTON_INK_ON : BUTTON_INK), true);
    p.item(r, {ItemTag::Bpm});
    if (m.record_state == RecordState::Recording) {
        // A negative count shows as 0:00. Minutes are not carried into hours: 125 gives 2:05 and
        // 3600 gives 60:00. Even the largest 64-bit count fits the buffer.
        const std::int64_t seconds = std::max<std::int64_t>(m.recorded_seconds, 0);
        char elapsed[32];
        std::snprintf(elapsed, sizeof elapsed, "%lld:%02lld", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
        p.text(elapsed, x + w + gap + 4, ty, 14, colour(RING_WHITE), true);
    }
}

} // namespace

void draw_bar(Painter& p) {
    const model::Model& m = p.model;
    const double bar_y = p.layout.bar_y;
    const double cy = bar_y + BAR_HEIGHT / 2;
    const double ty = bar_y + (BAR_HEIGHT - p.line_height) / 2;
    const bool take_ready = m.record_state == RecordState::TakeReady;
    const double gap = !p.layout.wide && take_ready ? 5 : 6;
    const double width = p.layout.width;

    record_button(p, bar_y, cy);
    const double x = 12 + BUTTON + gap;
    if (take_ready)
        take_buttons(p, x, gap, bar_y, cy, ty);
    else
        tempo_button(p, x, gap, bar_y, ty);

    const draw::Rect pin{width - 40, bar_y, width - 12, bar_y + BUTTON};
    face(p, pin, m.pinned ? BUTTON_FACE_ON : BUTTON_FACE);
    p.item(pin, {ItemTag::Pin});
    p.fill(pin_icon(), colour(m.pinned ? BUTTON_INK_ON : BUTTON_INK),
           draw::Transform::translation(width - 33, cy - 7));

    // The narrow bar gives the volume button's place to the take buttons. The pin has to be drawn
    // before this return to appear in both layouts.
    if (!p.layout.wide && take_ready)
        return;
    // Ends 6 before the pin's left edge at width - 40. The icon shows just muted or not; the level
    // itself appears on the display's meter.
    const draw::Rect volume{width - 74, bar_y, width - 46, bar_y + BUTTON};
    face(p, volume, BUTTON_FACE);
    p.item(volume, {ItemTag::Volume});
    const draw::Transform icon = draw::Transform::translation(width - 68, cy - 7);
    p.fill(speaker_icon(), colour(BUTTON_INK), icon);
    if (m.muted) {
        p.stroke(mute_cross_icon(), 1.3, colour(BUTTON_INK), icon);
    } else {
        p.stroke(sound_wave_icon(0), 1.3, colour(BUTTON_INK), icon);
        p.stroke(sound_wave_icon(1), 1.3, colour(BUTTON_INK), icon);
    }
}

} // namespace ui
