// The export buttons: a click saves through the dialog, a drag of 3 px hands the file to the
// system's drag, and the modal episodes they hold the UI thread in.
#include "app/pointer.h"
#include "app/take_files.h"
#include "input_fixture.h"
#include "ui/window.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using ui::ItemTag;

std::string read(const fs::path& path) {
    return model::read_whole_file(path).value_or("<none>");
}

// One call of the system drag as the fake saw it; png holds only whether the passed image bytes
// looked like a PNG, not the bytes themselves.
struct Drag {
    fs::path file;
    int button = 0;
    bool png = false;
};

// Starts each test with a visible fake window and a ready two-hit take that loops over 2 s. The
// save dialog, message box and drag are replaced by functions that record their request and return
// whatever the test put in chosen, answer or drag_outcome. Take files are produced under
// root/cache, saves go to root/out.
struct TakeFiles : input_test::AppFixture {
    TakeFiles() {
        ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
        fs::create_directories(root / "out");
        auto owned = std::make_unique<fakes::Window>();
        window = owned.get();
        app.main_window = std::move(owned);
        app.model.visible = true;
        app.model.record_state = model::RecordState::TakeReady;
        app.model.take_events = {{6, 0.0, 100, 1}, {7, 0.5, 100, 1}};
        app.model.loop_length = 2;
        // Fills app.frame.items, which centre() searches for a button. Nothing redraws later, so a
        // test that changes the model still clicks on the items of this frame.
        draw();
        app::TakeFileSystem& system = app::take_file_system();
        system.save_dialog = [this](const platform::SaveDialogSpec& request) {
            dialogs.push_back(request);
            // modal_busy has to be sampled inside the call: it must already be set while the
            // dialog holds the UI thread, and after the click this moment can't be observed any
            // more.
            busy_in_dialog = app.modal_busy;
            return chosen;
        };
        system.message_box = [this](const platform::MessageBoxSpec& box) {
            boxes.push_back(box);
            return answer;
        };
        system.drag = [this](platform::Window&, const fs::path& file, std::span<const std::uint8_t> png,
                             int button) {
            // The size is tested first so that an empty or short span is never indexed. Bytes 1 to
            // 3 of a PNG signature are the letters P, N and G.
            drags.push_back(
                {file, button, png.size() > 8 && png[1] == 'P' && png[2] == 'N' && png[3] == 'G'});
            busy_in_drag = app.modal_busy;
            return drag_outcome;
        };
    }
    ~TakeFiles() override {
        // The hooks live outside the fixture and their lambdas capture this, so they are put back
        // to the defaults before the fixture is gone; otherwise a later call would reach a
        // destroyed object.
        app::take_file_system() = app::TakeFileSystem{};
        ::unsetenv("XDG_CACHE_HOME");
    }
    void draw() {
        draw::DisplayList list;
        ui::draw_main_window(list, app.fonts, app.model, app.frame, {}, 1e6);
    }
    // Takes the first item with the tag. Without one the test is marked failed but goes on, with
    // the point (0, 0).
    app::LogicalPoint centre(ItemTag tag) const {
        for (const ui::UiItem& item : app.frame.items)
            if (item.kind.tag == tag)
                return {(item.x0 + item.x1) / 2, (item.y0 + item.y1) / 2};
        ADD_FAILURE() << "no item " << ui::item_kind_text({tag, 0});
        return {};
    }
    void window_event(platform::WindowEventKind kind) {
        app::handle_app_event(app, platform::WindowEvent{window->id(), std::move(kind)}, loop);
    }
    void move_to(app::LogicalPoint p) { window_event(platform::CursorMoved{p.x, p.y}); }
    // The cursor moves first because a mouse button event carries no position; the press lands
    // wherever the last CursorMoved left the pointer.
    void press(ItemTag tag, bool secondary = false) {
        move_to(centre(tag));
        window_event(platform::MouseInput{
            secondary ? platform::MouseButton::Right : platform::MouseButton::Left, true});
    }
    void release(bool secondary = false) {
        window_event(platform::MouseInput{
            secondary ? platform::MouseButton::Right : platform::MouseButton::Left, false});
    }
    void click(ItemTag tag) {
        press(tag);
        release();
    }
    // Ends the loop turn. Events sent before this call belong to the same turn as the click or
    // drag before them, which decides how a focus loss is treated.
    void end_turn() { app::handle_app_event(app, platform::AboutToWait{}, loop); }
    // The produced files in the take folders, by name.
    std::vector<fs::path> produced(const std::string& name) const {
        // With the error code, a cache folder that doesn't exist yet gives an empty list instead
        // of an exception.
        std::vector<fs::path> found;
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(root / "cache", ignored))
            if (entry.path().filename() == name)
                found.push_back(entry.path());
        return found;
    }

    fakes::Window* window = nullptr;
    // The path the save dialog returns; nullopt means that the user cancelled.
    std::optional<fs::path> chosen;
    std::string answer;
    platform::DragOutcome drag_outcome = platform::DragOutcome::Dropped;
    std::vector<platform::SaveDialogSpec> dialogs;
    std::vector<platform::MessageBoxSpec> boxes;
    std::vector<Drag> drags;
    bool busy_in_dialog = false;
    bool busy_in_drag = false;
};

TEST_F(TakeFiles, AClickSavesTheKindsFileWithItsFilterNameAndExtension) {
    struct Case {
        ItemTag tag;
        const char* filter;
        const char* extension;
        const char* produced;
    };
    for (const Case& c : {Case{ItemTag::Audio, "WAV audio", "wav", "my beat.wav"},
                          Case{ItemTag::Midi, "MIDI", "mid", "my beat.mid"}}) {
        SCOPED_TRACE(c.extension);
        dialogs.clear();
        // The chosen name has no extension, so the save has to add the kind's own: "song" becomes
        // song.wav for audio and song.mid for MIDI.
        chosen = root / "out" / "song";
        click(c.tag);
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].filter_name, c.filter);
        EXPECT_EQ(dialogs[0].extension, c.extension);
        EXPECT_EQ(dialogs[0].default_name, "my beat");
        EXPECT_TRUE(busy_in_dialog);
        const fs::path saved = root / "out" / (std::string("song.") + c.extension);
        auto files = produced(c.produced);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(read(saved), read(files[0]));
    }
    EXPECT_TRUE(boxes.empty());
    // Each click makes a take folder of its own.
    click(ItemTag::Midi);
    // song.mid exists by now and the empty answer doesn't allow replacing it, yet the second file
    // is there: producing it doesn't depend on how the save ends.
    EXPECT_EQ(produced("my beat.mid").size(), 2u);
}

TEST_F(TakeFiles, CancellingCopiesAndShowsNothingAndTheProducedFileStays) {
    chosen = std::nullopt;
    click(ItemTag::Audio);
    EXPECT_EQ(dialogs.size(), 1u);
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(fs::is_empty(root / "out"));
    EXPECT_EQ(produced("my beat.wav").size(), 1u);
}

TEST_F(TakeFiles, AnExistingFileOfTheAddedExtensionIsReplacedOnlyWhenTheUserSaysSo) {
    struct Case {
        std::string answer;
        bool replaced;
    };
    for (const Case& c : {Case{"Cancel", false}, Case{"", false}, Case{"Replace", true}}) {
        SCOPED_TRACE(c.answer);
        // Written anew in each round, so every answer meets a file that holds "old" and a changed
        // content can only come from that round's save.
        std::ofstream(root / "out" / "song.mid") << "old";
        boxes.clear();
        answer = c.answer;
        chosen = root / "out" / "song";
        click(ItemTag::Midi);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].buttons, (std::vector<std::string>{"Cancel", "Replace"}));
        // Button 0 is Cancel, so the default choice keeps the existing file.
        EXPECT_EQ(boxes[0].default_button, 0u);
        EXPECT_NE(boxes[0].text.find("“song.mid”"), std::string::npos) << boxes[0].text;
        EXPECT_EQ(read(root / "out" / "song.mid") != "old", c.replaced);
    }
    // A name typed with its extension was asked about by the dialog itself.
    boxes.clear();
    // The loop left song.mid in place, so this click does meet an existing file, and still no
    // second question may follow.
    chosen = root / "out" / "song.mid";
    click(ItemTag::Midi);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(TakeFiles, AFailedCopyIsToldWithTheReason) {
    // Only root/out was created, so the copy fails because its target folder doesn't exist. The
    // message joins the take's name without extension and the system's error text.
    chosen = root / "missing" / "song";
    click(ItemTag::Audio);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Couldn't save");
    EXPECT_EQ(boxes[0].text, "my beat wasn't saved: No such file or directory");
    EXPECT_EQ(boxes[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(produced("my beat.wav").size(), 1u);
}

TEST_F(TakeFiles, ThreePixelsStartOneDragAndTwoStartNothing) {
    for (bool secondary : {false, true}) {
        SCOPED_TRACE(secondary);
        drags.clear();
        dialogs.clear();
        press(ItemTag::Audio, secondary);
        const app::LogicalPoint start = app.cursor;
        // Both offsets count from the press point: (2, 0) stays under the 3 px threshold, (0, 3)
        // just reaches it.
        move_to({start.x + 2, start.y});
        EXPECT_TRUE(drags.empty());
        move_to({start.x, start.y + 3});
        ASSERT_EQ(drags.size(), 1u);
        EXPECT_EQ(drags[0].file.filename(), "my beat.wav");
        EXPECT_TRUE(fs::exists(drags[0].file));
        EXPECT_EQ(drags[0].button, secondary ? 3 : 1);
        EXPECT_TRUE(drags[0].png);
        EXPECT_TRUE(busy_in_drag);
        // The button is still down after the drag returned. Moving on must not start a second
        // drag, and the release must not count as a click that opens the dialog.
        move_to({start.x + 10, start.y + 10});
        release(secondary);
        EXPECT_EQ(drags.size(), 1u);
        EXPECT_TRUE(dialogs.empty());
        end_turn();
        EXPECT_FALSE(app.modal_busy);
    }
    // A secondary click opens nothing; a primary one does.
    press(ItemTag::Midi, true);
    release(true);
    EXPECT_TRUE(dialogs.empty());
    click(ItemTag::Midi);
    EXPECT_EQ(dialogs.size(), 1u);
}

TEST_F(TakeFiles, ADragThatNeverBeganLeavesNothingWaiting) {
    drag_outcome = platform::DragOutcome::NotStarted;
    press(ItemTag::Midi);
    move_to({app.cursor.x + 5, app.cursor.y});
    ASSERT_EQ(drags.size(), 1u);
    // The press is forgotten although the drag never started, so the release below has nothing to
    // turn into a click.
    EXPECT_FALSE(app.pressed.kind);
    release();
    EXPECT_TRUE(dialogs.empty());
    end_turn();
    EXPECT_FALSE(app.modal_busy);
}

TEST_F(TakeFiles, WithoutAFileNothingOpensAndTheDragIsTriedAgain) {
    app.model.record_state = model::RecordState::Idle;
    app.model.take_events.clear();
    // A hand-placed button from (0, 0) to (20, 20) gives the pointer a known spot, independent of
    // the layout.
    app.frame.items.push_back({0, 0, 20, 20, {ItemTag::Audio, 0}});
    move_to({10, 10});
    window_event(platform::MouseInput{platform::MouseButton::Left, true});
    move_to({10, 14});
    EXPECT_TRUE(drags.empty());
    app.model.record_state = model::RecordState::TakeReady;
    app.model.take_events = {{6, 0.0, 100, 1}};
    // The move to 4 px found no file but kept the press alive. With a take ready, the next move,
    // now 5 px from the press, tries again without a new click.
    move_to({10, 15});
    EXPECT_EQ(drags.size(), 1u);
    // take_events still holds a hit here, so it is the record state that keeps the dialog from
    // opening.
    app.model.record_state = model::RecordState::Idle;
    click(ItemTag::Audio);
    EXPECT_TRUE(dialogs.empty());
    end_turn();
    EXPECT_FALSE(app.modal_busy);
}

TEST_F(TakeFiles, AVideoStillRenderingIsRememberedAsAPendingSave) {
    app.model.video_busy = true;
    app::save_take_as(app, app::TakeKind::Video);
    EXPECT_TRUE(app.model.video_save_pending);
    EXPECT_TRUE(dialogs.empty());
}

TEST_F(TakeFiles, NoMainWindowNoDrag) {
    app.main_window.reset();
    // Calls the drag directly because the pointer path isn't needed here; without a window it must
    // return with modal_busy unset, or the app would go on counting as busy.
    app::drag_file_out(app, root / "out" / "x.wav");
    EXPECT_TRUE(drags.empty());
    EXPECT_FALSE(app.modal_busy);
}

// The focus loss that a dialog causes arrives while it runs and is handled after it closed, in
// the same loop turn: the window must stay. A focus loss in a later turn hides it as usual.
TEST_F(TakeFiles, AFocusLossQueuedDuringTheDialogDoesNotHideTheWindow) {
    window->visible = true;
    chosen = root / "out" / "song";
    click(ItemTag::Audio);
    // Sent before the turn ends, so it still counts as caused by the dialog.
    window_event(platform::Focused{false});
    EXPECT_TRUE(app.model.visible);
    EXPECT_TRUE(window->visible);
    end_turn();
    EXPECT_FALSE(app.modal_busy);
    window_event(platform::Focused{true});
    window_event(platform::Focused{false});
    EXPECT_FALSE(app.model.visible);
}

} // namespace
