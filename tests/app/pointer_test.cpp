/*
 * Drives the main window with fake pointer and file events and checks what changes in the model,
 * the saved settings and the pads played. A drawn frame leaves its items in app.frame, the tests
 * aim at their centres, and the events go through app::handle_app_event as the window's own would.
 * A press on a pad plays it at once, while the release decides between a click and a finished
 * drag. Hovered and dropped files gather in lists, and a tick acts on the dropped ones. After a
 * model change that adds or moves items, draw() must run before centre() looks for them.
 */
#include "app/drop.h"
#include "app/input.h"
#include "app/pointer.h"
#include "app/tick.h"
#include "app/user_sounds.h"
#include "input_fixture.h"
#include "ui/window.h"

#include <gtest/gtest.h>

namespace {

using ui::ItemTag;
using Pads = std::vector<std::uint64_t>;

struct Pointer : input_test::AppFixture {
    Pointer() {
        // The app owns the window after the move, and the raw pointer kept here stays valid as
        // long as the app holds it.
        auto owned = std::make_unique<fakes::Window>();
        window = owned.get();
        app.main_window = std::move(owned);
        app.model.visible = true;
        draw();
    }
    // Draws a frame, so that the click targets are those the window shows.
    void draw() {
        // The list is thrown away: the call is made for the items it leaves in app.frame.
        draw::DisplayList list;
        ui::draw_main_window(list, app.fonts, app.model, app.frame, {}, 1e6);
    }
    app::LogicalPoint centre(ItemTag tag, std::uint8_t pad = 0) const {
        for (const ui::UiItem& item : app.frame.items)
            if (item.kind == ui::UiItemKind{tag, pad})
                return {(item.x0 + item.x1) / 2, (item.y0 + item.y1) / 2};
        // An item that isn't drawn fails the test here, so a missing draw() shows up as that and
        // not as a click at the origin.
        ADD_FAILURE() << "no item " << ui::item_kind_text({tag, pad});
        return {};
    }
    // Pointer events as the window sends them (physical pixels, scale 1, zoom 1).
    void move_to(app::LogicalPoint p) { window_event(platform::CursorMoved{p.x, p.y}); }
    // Steps add up from the app's own cursor, so a press or a move must have set it first.
    void move_by(double dx, double dy) { move_to({app.cursor.x + dx, app.cursor.y + dy}); }
    void button(platform::MouseButton which, bool pressed) {
        window_event(platform::MouseInput{which, pressed});
    }
    void press_at(app::LogicalPoint p, bool secondary = false) {
        move_to(p);
        button(secondary ? platform::MouseButton::Right : platform::MouseButton::Left, true);
    }
    void release() { button(platform::MouseButton::Left, false); }
    void click(app::LogicalPoint p) {
        press_at(p);
        release();
    }
    void window_event(platform::WindowEventKind kind) {
        app::handle_app_event(app, platform::WindowEvent{window->id(), std::move(kind)}, loop);
    }

    fakes::Window* window = nullptr;
};

TEST_F(Pointer, APressPlaysThePadUnderThePointerAndNothingElse) {
    for (std::uint8_t pad = 0; pad < 9; ++pad) {
        forget_hits();
        click(centre(ItemTag::Pad, pad));
        EXPECT_EQ(hit_pads(), Pads{pad});
    }
    forget_hits();
    const std::string settings = settings_text();
    // One point lies inside the window beside the pads, one left of it and one far beyond it.
    for (app::LogicalPoint outside : {app::LogicalPoint{1, 1}, app::LogicalPoint{-5, 300}, {2000, 2000}}) {
        click(outside);
        window_event(platform::MouseWheel{1});
    }
    EXPECT_EQ(hit_pads(), Pads{});
    EXPECT_EQ(settings_text(), settings);
    EXPECT_FALSE(app.pressed.kind);
}

TEST_F(Pointer, MiddleButtonsAndReleasesWithoutAPressDoNothing) {
    move_to(centre(ItemTag::Pad, 4));
    button(platform::MouseButton::Middle, true);
    // This releases the left button, which was never pressed, while the middle one is still down.
    release();
    EXPECT_EQ(hit_pads(), Pads{});
}

TEST_F(Pointer, TheTopmostItemWins) {
    app.model.keys[0] = U'P'; // pad 0 shows its reset button, drawn over the pad
    draw();
    click(centre(ItemTag::Reset, 0));
    // The press stops at the reset button and doesn't reach the pad under it.
    EXPECT_EQ(hit_pads(), Pads{});
    EXPECT_EQ(app.model.keys[0], U'Q');
}

TEST_F(Pointer, ASquareClickSwitchesToTheNextThemeAndSaves) {
    // Aquarium is the last theme, so the next one wraps round to Ripples.
    app.model.square_state.theme = square::SquareTheme::Aquarium;
    click(centre(ItemTag::Square));
    EXPECT_EQ(app.model.square_state.theme, square::SquareTheme::Ripples);
    EXPECT_NE(settings_text().find("\"theme\":\"Ripples\""), std::string::npos);
}

TEST_F(Pointer, APadPressMovedLessThanSixPixelsIsAClick) {
    press_at(centre(ItemTag::Pad, 0));
    // The distance is measured along the diagonal: √(3² + 4.9²) ≈ 5.75, just under 6.
    move_by(3, 4.9);
    EXPECT_FALSE(app.frame.pad_drag);
    release();
    EXPECT_EQ(hit_pads(), Pads{0});
    EXPECT_EQ(app.model.slot_of[0], 0u);
}

TEST_F(Pointer, APadDraggedOntoAnotherCellSwapsPlacesWithThePadThere) {
    press_at(centre(ItemTag::Pad, 0));
    move_by(3.6, 4.8); // 6 px: a drag from here on
    ASSERT_TRUE(app.frame.pad_drag);
    move_by(100, 100);
    // The offset counts from the press and includes the part before the drag began: 3.6 + 100.
    EXPECT_DOUBLE_EQ(app.frame.pad_drag->dx, 103.6);
    release();
    EXPECT_FALSE(app.frame.pad_drag);
    EXPECT_EQ(hit_pads(), Pads{0}); // played once, at the press
    // Pad 0's centre moves to 48 + 103.6 = 151.6 across and 48 + 104.8 = 152.8 down. Both lie in
    // the second pitch of 104, which is column 1, row 1, or cell 4.
    EXPECT_EQ(app.model.slot_of[0], 4u);
    EXPECT_EQ(app.model.slot_of[4], 0u);
    EXPECT_EQ(app.model.square_state.pad_cells[0], 4);
    EXPECT_EQ(app.model.square_state.pad_cells[4], 0);
    EXPECT_NE(settings_text().find("\"slotOf\":[4,1,2,3,0,5,6,7,8]"), std::string::npos) << settings_text();
    // The keys stay with the cells: Q now plays pad 4.
    EXPECT_EQ(app.model.keys[0], U'Q');
}

TEST(PadDropCell, TheCellUnderThePadsCentreClampedToTheGrid) {
    struct Case {
        std::uint64_t from;
        double dx, dy;
        bool wide;
        std::uint64_t to;
    };
    // The pitch is 104 px tall (88 wide); the centre of a pad sits 48 px (40) into its cell's pitch.
    const Case cases[] = {
        {0, 0, 0, false, 0},     {0, 56, 0, false, 1},    {0, 55.9, 0, false, 0},    {4, -48, -48, false, 4},
        {4, -48.1, 0, false, 3}, {4, 0, -48.1, false, 1}, {0, 1000, 1000, false, 8}, {8, -1e9, -1e9, true, 0},
        {0, 48, 48, true, 4},    {0, 47.9, 0, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::pad_drop_cell(c.from, c.dx, c.dy, c.wide), c.to)
            << c.from << " " << c.dx << " " << c.dy;
}

TEST_F(Pointer, TempoDragsInStepsOfThreePixelsWithinItsRange) {
    press_at(centre(ItemTag::Bpm));
    move_by(0, -2);
    EXPECT_EQ(app.model.bpm, 120); // under the drag threshold
    // Steps are counted from the press, so the first 2 px aren't lost: 31 px give 10 whole steps,
    // and 120 becomes 130.
    move_by(0, -29);
    EXPECT_EQ(app.model.bpm, 130); // 31 / 3 = 10.33
    move_by(0, -1000);
    EXPECT_EQ(app.model.bpm, 200);
    // The first 1031 px return to the press point and the other 210 px are 70 steps down: 120 - 70
    // = 50, held at 60. Counting from the limit of 200 would have given 130 or more.
    move_by(0, 1000 + 31 + 3 * 70);
    EXPECT_EQ(app.model.bpm, 60);
    release();
    EXPECT_FALSE(app.model.metronome); // a drag is no click
    EXPECT_NE(settings_text().find("\"bpm\":60"), std::string::npos);

    click(centre(ItemTag::Bpm));
    EXPECT_TRUE(app.model.metronome);
    click(centre(ItemTag::Bpm));
    EXPECT_FALSE(app.model.metronome);
}

TEST_F(Pointer, VolumeDragsOver120PixelsAndClicksMute) {
    app.model.volume = 0.5;
    app.model.muted = true;
    press_at(centre(ItemTag::Volume));
    EXPECT_TRUE(app.model.volume_drag);
    // 60 of 120 px is half the range, added to the 0.5 at the press. The drag also ends the mute.
    move_by(0, -60);
    EXPECT_DOUBLE_EQ(app.model.volume, 1.0);
    EXPECT_FALSE(app.model.muted);
    // The pointer is now 540 px below the press: 0.5 - 4.5, held at 0.
    move_by(0, 600);
    EXPECT_DOUBLE_EQ(app.model.volume, 0.0);
    release();
    EXPECT_FALSE(app.model.volume_drag);
    // The release after a drag doesn't count as a click, which would have muted again.
    EXPECT_FALSE(app.model.muted);

    click(centre(ItemTag::Volume));
    EXPECT_TRUE(app.model.muted);
    click(centre(ItemTag::Volume));
    EXPECT_FALSE(app.model.muted);
}

TEST_F(Pointer, WheelStepsTempoAndVolumeOnlyOverTheirButtons) {
    app.model.bpm = 200;
    move_to(centre(ItemTag::Bpm));
    window_event(platform::MouseWheel{0.2});
    EXPECT_EQ(app.model.bpm, 200);
    EXPECT_EQ(settings_text(), ""); // unchanged, not saved
    // The wheel's sign counts and not its size: -3 is one step down, not three.
    window_event(platform::MouseWheel{-3});
    EXPECT_EQ(app.model.bpm, 199);

    app.model.volume = 0.98;
    app.model.muted = true;
    move_to(centre(ItemTag::Volume));
    window_event(platform::MouseWheel{1});
    // A step is 0.05, and 0.98 + 0.05 is held at 1.
    EXPECT_DOUBLE_EQ(app.model.volume, 1.0);
    EXPECT_FALSE(app.model.muted);
    // A zero delta is no step. Taken as a step down, it would leave 0.90 after the next event.
    window_event(platform::MouseWheel{0});
    window_event(platform::MouseWheel{-1});
    EXPECT_DOUBLE_EQ(app.model.volume, 0.95);

    move_to(centre(ItemTag::Pad, 3));
    window_event(platform::MouseWheel{1});
    EXPECT_DOUBLE_EQ(app.model.volume, 0.95);
    EXPECT_EQ(app.model.bpm, 199);
}

TEST_F(Pointer, TheEdgeHandleSwitchesLayoutsPastAGap) {
    app.model.wide = true;
    draw();
    const app::LogicalPoint edge = centre(ItemTag::Edge);
    move_to(edge);
    EXPECT_TRUE(app.frame.edge_hover);
    press_at(edge);
    EXPECT_TRUE(app.frame.edge_drag);
    // The wide layout starts at 548. Inside the gap the current layout stays, whichever it is, so
    // small movements near the limit don't flip it back and forth.
    move_by(-100, 0); // 448: inside the gap
    EXPECT_TRUE(app.model.wide);
    move_by(-20, 0); // 428
    EXPECT_FALSE(app.model.wide);
    move_by(19, 0); // 447: the gap again
    EXPECT_FALSE(app.model.wide);
    release();
    EXPECT_FALSE(app.frame.edge_drag);

    // The handle moved with the layout, so a new frame is needed to find it.
    draw();
    press_at(centre(ItemTag::Edge));
    // From the tall layout's 328 this reaches 450, which still counts as the gap; 451 switches.
    move_by(122, 0); // 450
    EXPECT_FALSE(app.model.wide);
    move_by(1, 0);
    EXPECT_TRUE(app.model.wide);
    release();
}

TEST_F(Pointer, TheBarsTakeButtonsRecordPlayAndDrop) {
    click(centre(ItemTag::Record));
    EXPECT_EQ(app.model.record_state, model::RecordState::CountIn);
    click(centre(ItemTag::Record)); // a press during the count-in cancels it
    EXPECT_EQ(app.model.record_state, model::RecordState::Idle);

    app.model.record_state = model::RecordState::TakeReady;
    // A finished take is set up by hand, and the frame drawn after it gives the play and drop
    // buttons to aim at.
    app.model.take_events = {{6, 0.0, 100, 1.0f}};
    app.model.loop_length = 2.0;
    draw();
    click(centre(ItemTag::Play));
    EXPECT_TRUE(app.model.playing);
    click(centre(ItemTag::DropTake));
    // Dropping the take also stops its playback, and the flag below keeps the drop open to undo.
    EXPECT_FALSE(app.model.playing);
    EXPECT_EQ(app.model.record_state, model::RecordState::Idle);
    EXPECT_TRUE(app.model.dropped_take_undoable);
    EXPECT_FALSE(app.pressed.kind); // none of them records a press
}

TEST_F(Pointer, ASecondaryOrCtrlPressOnAPadStartsLearningWithoutPlaying) {
    press_at(centre(ItemTag::Pad, 5), true);
    release();
    EXPECT_EQ(app.model.learn_pad, 5u);
    EXPECT_EQ(hit_pads(), Pads{});
    // A primary press anywhere ends it.
    click({1, 1});
    EXPECT_FALSE(app.model.learn_pad);

    window_event(platform::ModifiersChanged{platform::MODIFIER_CTRL});
    click(centre(ItemTag::Pad, 2));
    EXPECT_EQ(app.model.learn_pad, 2u);
    EXPECT_EQ(hit_pads(), Pads{});
    // Learning ends by itself at a deadline. The bound is loose because time passes between the
    // click and this check.
    EXPECT_GT(app.model.learn_deadline_ms, app::now_ms() + 7000);
}

TEST_F(Pointer, ResetPutsBackThePadsKeyAndSound) {
    // W belongs to cell 1 by default, so the two cells trade keys, and the reset has to put both
    // right.
    app::assign_key_to_pad(app, U'W', 0); // cell 0 W, cell 1 Q
    ASSERT_TRUE(app::replace_pad_sound(app, 0, wav("snare.wav")));
    // The file's name is read now because the reset removes the entry that holds it.
    const std::string copy = app.model.user_sounds.at(0).file;
    draw();
    click(centre(ItemTag::Reset, 0));
    EXPECT_EQ(app.model.keys[0], U'Q');
    EXPECT_EQ(app.model.keys[1], U'W');
    EXPECT_TRUE(app.model.user_sounds.empty());
    EXPECT_FALSE(in_sounds(copy));
    EXPECT_EQ(app.model.pad_names[0], "808");
    EXPECT_NE(settings_text().find("\"userSounds\":{}"), std::string::npos) << settings_text();
}

// Files dragged over the window and dropped on it.
TEST_F(Pointer, DropMarksShowThePadOrTheWholeWindow) {
    const auto one = wav("clap.wav"), two = wav("kick.wav");
    std::filesystem::create_directories(root / "drops" / "kit");
    move_to(centre(ItemTag::Pad, 7));
    window_event(platform::FileHovered{one});
    EXPECT_EQ(app.model.drop_hover_pad, 7u);
    EXPECT_FALSE(app.model.drop_hover_window);

    move_to({1, 1}); // beside the pads
    app::tick(app, loop);
    EXPECT_EQ(app.model.drop_hover_pad, std::nullopt);
    EXPECT_TRUE(app.model.drop_hover_window);

    move_to(centre(ItemTag::Pad, 7));
    // Hovered files add up until they are cancelled, so this is the second one and not a
    // replacement.
    window_event(platform::FileHovered{two}); // two files: a kit
    EXPECT_EQ(app.model.drop_hover_pad, std::nullopt);
    EXPECT_TRUE(app.model.drop_hover_window);

    window_event(platform::HoveredFilesCancelled{});
    EXPECT_TRUE(app.hovered_paths.empty());
    EXPECT_FALSE(app.model.drop_hover_window);
    window_event(platform::FileHovered{root / "drops" / "kit"}); // a folder: a kit
    EXPECT_TRUE(app.model.drop_hover_window);
}

TEST_F(Pointer, OneSoundFileDroppedOnAPadReplacesOnlyThatPadsSound) {
    move_to(centre(ItemTag::Pad, 2));
    window_event(platform::FileHovered{wav("ride.wav")});
    // The cancel empties the hovered list, so the drop has to work from the dropped files alone.
    window_event(platform::HoveredFilesCancelled{});
    window_event(platform::FileDropped{wav("ride.wav")});
    // Each file arrives in an event of its own, and the tick takes those gathered so far as one
    // drop.
    app::tick(app, loop);
    EXPECT_TRUE(app.dropped_paths.empty());
    EXPECT_FALSE(app.model.drop_hover_window || app.model.drop_hover_pad);
    ASSERT_EQ(app.model.user_sounds.size(), 1u);
    EXPECT_EQ(app.model.user_sounds.at(2).name, "Ride");
    // The changed pad is played once.
    EXPECT_EQ(hit_pads(), Pads{2});
}

TEST_F(Pointer, DropsThatAreNoSinglePadSoundLeaveThePadsAlone) {
    std::filesystem::create_directories(root / "drops" / "kit");
    const std::vector<std::vector<std::filesystem::path>> drops = {
        {wav("a.wav"), wav("b.wav")}, // two files on a pad
        {root / "drops" / "kit"},     // a folder on a pad
        {wav("notes.txt")},           // no sound file
    };
    for (const auto& paths : drops) {
        move_to(centre(ItemTag::Pad, 1));
        for (const auto& path : paths)
            window_event(platform::FileDropped{path});
        // One tick after the whole group, since a tick between two files would make each a drop on
        // its own.
        app::tick(app, loop);
    }
    move_to({1, 1}); // one file beside the pads
    window_event(platform::FileDropped{wav("c.wav")});
    app::tick(app, loop);
    // A kit's result comes back as a posted task, which this test doesn't run, so neither the
    // model nor the sounds change here.
    EXPECT_TRUE(app.model.user_sounds.empty());
    EXPECT_EQ(sounds_count(), 0u);
    EXPECT_TRUE(app.dropped_paths.empty());
}

} // namespace
