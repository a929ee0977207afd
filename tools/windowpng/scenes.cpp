/*
 * Builds window states by name and turns them into pictures. A table pairs each name with a setup
 * function; make_scene fills in a common resting state and then runs the setup, which changes the
 * model and, where the display must have seen something happen, draws throwaway frames at earlier
 * times. The result goes through draw_scene, render_frame and write_png, in that order. Times are
 * counted from one fixed moment and the random states start from one fixed seed, so a scene starts
 * from the same values on each run.
 */
#include "windowpng/scenes.h"

#include "square/square.h"
#include "ui/layout.h"

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <functional>

namespace windowpng {
namespace {

using model::RecordState;
// The moment the pictures show. Setups place what has already happened at NOW minus its age, and
// never read a real clock.
constexpr double NOW = SCENE_NOW_MS;
constexpr std::uint64_t SEED = 7;

// Draws one frame at t and throws it away, so that the display notices what changed.
void frame_at(Scene& s, text::FontContext& fonts, double t) {
    draw::DisplayList list;
    ui::draw_main_window(list, fonts, s.model, s.frame, s.inputs, t);
}

// A hit has to be entered in two places with the same time: the square's state, for the display,
// and the model's time for that pad.
void hit(Scene& s, int pad, double t) {
    square::square_on_hit(s.model.square_state, pad, t, 1.0);
    s.model.pad_hit_ms[std::size_t(pad)] = t;
}

// A count-in that reached `digit` at `digit_ms`, one beat every 500 ms.
void count_in(Scene& s, text::FontContext& fonts, int digit, double digit_ms) {
    s.model.record_state = RecordState::CountIn;
    s.model.count_in_digit = 0;
    frame_at(s, fonts, digit_ms - 500.0 * digit - 100);
    for (int d = 1; d <= digit; ++d) {
        // Steps through the digits in time order, so that the display sees each one appear. For
        // digit 3 at NOW - 150, the frame before the loop is at NOW - 1750 with digit 0, and then
        // digits 1, 2 and 3 come at NOW - 1150, NOW - 650 and NOW - 150.
        const double t = digit_ms - 500.0 * (digit - d);
        s.model.count_in_digit = d;
        s.model.count_in_digit_ms = t;
        s.model.last_beat_ms = t;
        frame_at(s, fonts, t);
    }
}

void record(Scene& s, text::FontContext& fonts, double start_ms) {
    // Digit 4 comes one beat of 500 ms before the start, so the recording begins where a fifth
    // beat would fall.
    count_in(s, fonts, 4, start_ms - 500);
    s.model.record_state = RecordState::Recording;
    s.model.count_in_digit = 0;
    frame_at(s, fonts, start_ms);
}

// A two-bar groove at 120 BPM.
std::vector<model::TakeEvent> groove() {
    std::vector<model::TakeEvent> events;
    // 32 steps of 0.125 s make 4 s, the loop length that stop_recording sets. Pad 6 falls on 0, 1,
    // 2 and 3 s, pad 7 half a second after each, and pad 3 every 0.25 s. Going step by step also
    // leaves the events in time order.
    for (int step = 0; step < 32; ++step) {
        const double t = step * 0.125;
        if (step % 8 == 0)
            events.push_back({6, t, 110, 1});
        if (step % 8 == 4)
            events.push_back({7, t, 100, 1});
        if (step % 2 == 0)
            events.push_back({3, t, 80, 0.7f});
        if (step == 14 || step == 30)
            events.push_back({8, t, 90, 1});
        if (step == 31)
            events.push_back({2, t, 90, 1});
    }
    return events;
}

// Runs through the count-in and the recording before the take, so that the display sees the whole
// sequence. The first of those frames is 6600 ms before the stop: 4000 of recording, 500 from
// digit 4, and 2100 for the count-in before it. The square's state, created at NOW - 20000, must
// be older than that.
void stop_recording(Scene& s, text::FontContext& fonts, double stop_ms) {
    record(s, fonts, stop_ms - 4000);
    s.model.take_events = groove();
    s.model.loop_length = 4;
    s.model.record_state = RecordState::TakeReady;
    // This frame is where the display first sees the take ready, so its time decides how old the
    // change looks at NOW.
    frame_at(s, fonts, stop_ms);
}

using Setup = std::function<void(Scene&, text::FontContext&)>;

struct SceneDef {
    SceneInfo info;
    Setup setup;
};

// Built on the first call and kept until the program ends, so the reference stays valid. The order
// here is the order in which scene_list gives the scenes.
const std::vector<SceneDef>& definitions() {
    static const std::vector<SceneDef> defs = {
        {{"rest", "the window at rest, focused"}, [](Scene&, text::FontContext&) {}},
        {{"pressed", "the Snare pad fully down, its ripple on the display"},
         [](Scene& s, text::FontContext&) { hit(s, 7, NOW - 90); }},
        {{"countin3", "count-in at digit 3"},
         [](Scene& s, text::FontContext& f) {
             count_in(s, f, 3, NOW - 150);
             s.model.metronome = true;
         }},
        {{"recording", "recording for 7 s with the metronome on, a beat just gone"},
         [](Scene& s, text::FontContext& f) {
             s.model.metronome = true;
             record(s, f, NOW - 7400);
             // Set by hand, because drawing frames at chosen times records nothing: 7400 ms after
             // the start, 7 whole seconds have passed.
             s.model.recorded_seconds = 7;
             // Replaces the beat that the count-in left at NOW - 7900. It comes after record for
             // that reason, and the hit below falls on the same beat.
             s.model.last_beat_ms = NOW - 60;
             hit(s, 6, NOW - 60);
         }},
        {{"take", "a take ready, playing, its video export at 42 %"},
         [](Scene& s, text::FontContext& f) {
             stop_recording(s, f, NOW - 3000);
             s.model.playing = true;
             hit(s, 6, NOW - 500);
             hit(s, 3, NOW - 250);
             hit(s, 7, NOW - 40);
             s.model.video_busy = true;
             // In thousandths: 420 is the 42 % of the description.
             s.inputs.video_progress = 420;
         }},
        {{"muted", "the volume muted"}, [](Scene& s, text::FontContext&) { s.model.muted = true; }},
        {{"learn", "MIDI learn on the Hat pad"},
         [](Scene& s, text::FontContext&) {
             s.model.learn_pad = 3;
             // Still ahead of NOW, so the learning has not run out in the picture.
             s.model.learn_deadline_ms = NOW + 5000;
         }},
        {{"unfocused", "the window without focus"},
         [](Scene& s, text::FontContext&) { s.model.lit = false; }},
        {{"confetti", "300 ms after a recording stopped"},
         [](Scene& s, text::FontContext& f) { stop_recording(s, f, NOW - 300); }},
        {{"picture", "a take dropped 120 ms ago, its picture on the display"},
         [](Scene& s, text::FontContext& f) {
             stop_recording(s, f, NOW - 3000);
             s.model.dropped_take = std::move(s.model.take_events);
             // A moved-from vector may hold anything, so it is emptied explicitly: the events must
             // now be only in the dropped take.
             s.model.take_events.clear();
             s.model.record_state = RecordState::Idle;
             // Shows the display the change from a ready take to none at this time, which puts the
             // drop 120 ms before the picture.
             frame_at(s, f, NOW - 120);
         }},
        {{"banner", "the theme just switched to Stars"},
         [](Scene& s, text::FontContext&) {
             square::set_square_theme(s.model.square_state, square::SquareTheme::Stars);
             s.model.theme_change_ms = NOW - 500;
         }},
        {{"volume", "the volume meter while the volume is dragged"},
         [](Scene& s, text::FontContext&) {
             s.model.volume = 0.6;
             s.model.volume_drag = true;
             s.model.volume_change_ms = NOW - 100;
         }},
        {{"custom", "own keys, a learned note being confirmed, a user sound and a file over a pad"},
         [](Scene& s, text::FontContext&) {
             s.model.keys[4] = U'K';
             s.model.learned_notes[6] = 36;
             // Names the same pad and note as the entry in learned_notes above; change the two
             // together.
             s.inputs.learned_feedback = ui::LearnedNote{6, 36};
             s.model.user_sounds[2] = {"2-0000ABCD.wav", "Ride", std::nullopt};
             s.model.pad_names[2] = "Ride";
             s.model.drop_hover_pad = 1;
         }},
        {{"drag", "the 808 pad dragged over its neighbour, the edge handle hovered"},
         [](Scene& s, text::FontContext& f) {
             // One frame before the drag begins and one with it under way, so that the display has
             // seen the pad both at rest and moved by the time of the picture.
             frame_at(s, f, NOW - 400);
             // Measured from the layout in use, so the pad is moved by nine tenths of the way to
             // its neighbour in both the tall and the wide window.
             const double pitch = ui::pad_pitch(s.model.wide ? ui::WIDE_LAYOUT : ui::TALL_LAYOUT);
             s.frame.pad_drag = ui::PadDrag{0, pitch * 0.9, 14};
             frame_at(s, f, NOW - 200);
             s.frame.edge_hover = true;
         }},
        {{"switch", "140 ms into a switch from the other layout"},
         [](Scene& s, text::FontContext&) {
             // 0 is the tall layout and 1 the wide one, so this names the one the scene is not in.
             s.model.previous_layout = s.model.wide ? 0 : 1;
             s.model.layout_switch_ms = NOW - 140;
         }},
    };
    return defs;
}

} // namespace

// Copied from the table that make_scene searches, so each name listed here can be made.
const std::vector<SceneInfo>& scene_list() {
    static const std::vector<SceneInfo> list = [] {
        std::vector<SceneInfo> out;
        for (const SceneDef& d : definitions())
            out.push_back(d.info);
        return out;
    }();
    return list;
}

std::optional<Scene> make_scene(std::string_view name, bool wide, text::FontContext& fonts) {
    for (const SceneDef& d : definitions()) {
        if (d.info.name != name)
            continue;
        Scene s;
        // Set before the setup runs, because the drag and switch scenes read it to choose their
        // values.
        s.model.wide = wide;
        s.model.lit = true;
        s.model.visible = true;
        // Nobody has played for a while: the display's face sleeps.
        s.model.square_state = square::new_square_state(NOW - 20000, SEED);
        s.model.overlay.confetti_rng = square::seeded_xorshift(SEED);
        // Comes last, since setups may draw frames and play hits, which need the square's state in
        // place, and may override the defaults above.
        d.setup(s, fonts);
        return s;
    }
    return std::nullopt;
}

draw::DisplayList draw_scene(Scene& scene, text::FontContext& fonts) {
    draw::DisplayList list;
    ui::draw_main_window(list, fonts, scene.model, scene.frame, scene.inputs, scene.now_ms);
    return list;
}

// Computes the layout from the same model and time that draw_scene used, so call it with the scene
// unchanged since then. The size is rounded up so that a fractional scale does not cut off the
// edge: 101 units at 1.5 give 151.5, so 152 pixels. Both sides must fit in 16 bits.
render::PixelBuffer render_frame(const draw::DisplayList& list, const Scene& scene, double scale) {
    const ui::WindowLayout layout = ui::compute_layout(scene.model, scene.now_ms);
    const auto width = std::uint16_t(std::ceil(layout.width * scale));
    const auto height = std::uint16_t(std::ceil(layout.height * scale));
    return render::render_display_list(list, 0, 0, width, height, scale);
}

bool write_png(const std::filesystem::path& path, const render::PixelBuffer& pixels) {
    // A copy, because the caller's pixels are const and cairo wants red and blue the other way
    // round. The surface uses this memory directly without owning it, so the vector has to outlive
    // the surface.
    std::vector<std::uint8_t> argb = pixels.rgba;
    render::swap_red_blue(argb);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        argb.data(), CAIRO_FORMAT_ARGB32, int(pixels.width), int(pixels.height), int(pixels.width * 4));
    const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "windowpng: cannot write %s: %s\n", path.c_str(),
                     cairo_status_to_string(status));
        return false;
    }
    return true;
}

} // namespace windowpng
