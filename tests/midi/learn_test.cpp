// The UI thread's side: notes posted by the MIDI side, MIDI learn from a right-click, and the pad
// reset and "Reset kit" putting the note map back.
#include "app/engine_fixture.h"
#include "app/midi.h"
#include "app/pointer.h"
#include "app/tray_menu.h"
#include "audio/control.h"
#include "engine/engine.h"
#include "ui/window.h"

#include <gtest/gtest.h>

namespace {

using input_test::Hit;
using ui::ItemTag;

// Connects the MIDI functions to this test's engine and puts a fake window into the app, so that
// clicks and notes take the app's own event handling from end to end.
struct Learn : input_test::EngineFixture {
    Learn() {
        engine::midi_set_engine(shared->current_engine.load());
        app::rebuild_midi_note_map(app.model);
        // The raw pointer is taken before ownership moves to the app, and is valid only while the
        // app keeps this window.
        auto owned = std::make_unique<fakes::Window>();
        window = owned.get();
        app.main_window = std::move(owned);
        app.model.visible = true;
        // Clicks look up their target in the last drawn frame, so one must exist before the first
        // click.
        draw();
    }
    // Runs before the base fixture is torn down, so the MIDI side lets go of the engine while it
    // still exists and the next test starts with nothing blocked.
    ~Learn() override {
        engine::midi_set_engine(nullptr);
        engine::midi_set_blocked(0);
    }
    // The display list is thrown away; what counts is app.frame. Call it again after a change that
    // adds or removes items.
    void draw() {
        draw::DisplayList list;
        ui::draw_main_window(list, app.fonts, app.model, app.frame, {}, 1e6);
    }
    // Null when the last frame drew no such item. The pointer leads into that frame's items, so
    // don't keep it across a draw().
    const ui::UiItem* item(ItemTag tag, std::uint8_t pad) const {
        for (const ui::UiItem& item : app.frame.items)
            if (item.kind == ui::UiItemKind{tag, pad})
                return &item;
        return nullptr;
    }
    void click(ItemTag tag, std::uint8_t pad, bool secondary = false) {
        // A failed ASSERT here leaves only click(), not the test that called it.
        const ui::UiItem* target = item(tag, pad);
        ASSERT_NE(target, nullptr);
        // Button events carry no position, so the cursor must first be moved to the item's centre.
        window_event(platform::CursorMoved{(target->x0 + target->x1) / 2, (target->y0 + target->y1) / 2});
        auto button = secondary ? platform::MouseButton::Right : platform::MouseButton::Left;
        window_event(platform::MouseInput{button, true});
        window_event(platform::MouseInput{button, false});
    }
    void window_event(platform::WindowEventKind kind) {
        app::handle_app_event(app, platform::WindowEvent{window->id(), std::move(kind)}, loop);
    }
    // A note as a port plays it: through the callback's road (midi_note_on queues the sound), then
    // posted and dispatched on the UI thread.
    void play_note(std::uint32_t note, std::uint32_t velocity) {
        // The pad is settled here, before the UI thread sees the note, and travels with the event.
        const std::int32_t pad = engine::midi_note_on(note, std::int32_t(velocity));
        app::forward_midi_event(app.proxy, midi::NoteOn{note, velocity, pad});
        app::handle_app_event(app, platform::UserEventsPosted{}, loop);
    }

    fakes::Window* window = nullptr;
};

TEST_F(Learn, ANoteOfTheMapPlaysOnceAndShowsOnItsPad) {
    play_note(36, 127);
    // One hit exactly: a second would mean that the UI thread had played the note again.
    EXPECT_EQ(render(), (std::vector<Hit>{{6, 127, 1.0f}})); // the callback's hit only
    EXPECT_EQ(hit_pads(), (std::vector<std::uint64_t>{6}));
    EXPECT_TRUE(app.model.animating);
    // Clears the Kick's mark, so the empty list below can only come from the unmapped note.
    forget_hits();
    play_note(50, 127); // no pad
    EXPECT_EQ(render(), std::vector<Hit>{});
    EXPECT_EQ(hit_pads(), std::vector<std::uint64_t>{});
}

TEST_F(Learn, RightClickThenANoteBindsItSavesItAndPlaysTheLearningPad) {
    click(ItemTag::Pad, 7, true); // Snare learns
    ASSERT_EQ(app.model.learn_pad, 7u);
    play_note(36, 90);
    EXPECT_EQ(render(), (std::vector<Hit>{{7, 90, engine::velocity_to_gain(90)}})); // not the Kick
    EXPECT_FALSE(app.model.learn_pad);
    // The binding is stored as note to pad, and must already be in the settings once the note has
    // been handled.
    EXPECT_NE(settings_text().find(R"("midiLearned":{"36":7})"), std::string::npos) << settings_text();
    EXPECT_EQ(app.model.learned_notes[7], 36);
    ASSERT_TRUE(app.model.learned_feedback);
    EXPECT_EQ(app.model.learned_feedback->pad, 7u);
    EXPECT_EQ(app.model.learned_feedback->note, 36);

    play_note(36, 127); // learning is over: the note plays Snare from now on
    EXPECT_EQ(render(), (std::vector<Hit>{{7, 127, 1.0f}}));
}

TEST_F(Learn, LearningANoteForASecondPadMovesIt) {
    click(ItemTag::Pad, 7, true);
    play_note(36, 100);
    click(ItemTag::Pad, 2, true);
    play_note(36, 100);
    // The map is keyed by note, so a note has one pad at most, and learning it again replaces the
    // entry. The per-pad view must follow, or Snare would still show 36.
    EXPECT_EQ(app.model.midi_learned, (std::map<std::int32_t, std::uint64_t>{{36, 2}}));
    EXPECT_FALSE(app.model.learned_notes[7]);
    EXPECT_EQ(app.model.learned_notes[2], 36);
    EXPECT_EQ(engine::midi_map_get(36), 2);
    EXPECT_EQ(engine::midi_map_get(38), 7); // Snare keeps its defaults
}

TEST_F(Learn, APadWithOnlyALearnedNoteShowsItsResetWhichPutsTheMapBack) {
    click(ItemTag::Pad, 4, true);
    play_note(60, 100);
    // The reset item appears only in a frame drawn after the binding, and click() could not find
    // it in the old one.
    draw();
    ASSERT_NE(item(ItemTag::Reset, 4), nullptr);
    click(ItemTag::Reset, 4);
    EXPECT_TRUE(app.model.midi_learned.empty());
    EXPECT_FALSE(app.model.learned_notes[4]);
    // Note 60 belongs to no pad by default, so putting the map back leaves it unmapped.
    EXPECT_EQ(engine::midi_map_get(60), engine::MIDI_NOT_MAPPED);
    EXPECT_NE(settings_text().find(R"("midiLearned":{})"), std::string::npos) << settings_text();
    draw();
    EXPECT_EQ(item(ItemTag::Reset, 4), nullptr);
}

TEST_F(Learn, ResetKitPutsTheDefaultsBack) {
    click(ItemTag::Pad, 7, true);
    play_note(36, 100);
    app::handle_menu_command(app, "reset-kit", loop);
    // Back on the Kick, its default, after having been moved to Snare.
    EXPECT_EQ(engine::midi_map_get(36), 6);
    EXPECT_FALSE(app.model.learned_notes[7]);
}

TEST_F(Learn, SourcesChangesArePostedAsTheirCount) {
    app::forward_midi_event(app.proxy, midi::SourcesChanged{3});
    // Takes the events from the proxy without dispatching them, so only the translation is tested.
    std::vector<app::UserEvent> posted = app.proxy.take_posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(std::get<app::MidiSources>(posted[0]).count, 3u);
}

} // namespace
