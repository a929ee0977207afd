// The main window's accessibility on the UI thread: when trees are built and sent, and what the
// readers' actions do to the program.
#include "a11y/a11y.h"
#include "app/a11y.h"
#include "input_fixture.h"
#include "ui/window.h"

#include <gtest/gtest.h>

namespace {

using platform::AccessAction;
using platform::AccessRequest;

// An adapter that a reader asks or does not: it counts the trees it was handed.
class FakeAdapter final : public platform::AccessibilityAdapter {
  public:
    // build runs only when a reader asks, so the length of trees counts the trees built as well as
    // those sent.
    bool update_if_active(const std::function<platform::AccessTree()>& build) override {
        if (!asked)
            return false;
        trees.push_back(build());
        return true;
    }
    // Being asked is not enough: the adapter counts as active only once it has received a tree.
    bool active() const override { return asked && !trees.empty(); }
    bool asked = false;
    std::vector<platform::AccessTree> trees;
};

// app owns the window and the adapter; the two raw pointers are borrowed, taken before ownership
// moves, and hold only while app keeps those objects.
struct Access : input_test::AppFixture {
    Access() {
        auto owned = std::make_unique<fakes::Window>();
        window = owned.get();
        window->visible = true;
        app.main_window = std::move(owned);
        app.model.visible = app.model.lit = true;
        auto fake = std::make_unique<FakeAdapter>();
        adapter = fake.get();
        app.a11y_adapter = std::move(fake);
        // Comes last because it needs the window and adapter in place. Nobody has asked yet, so no
        // tree is stored and each test starts from zero.
        frame();
    }
    // Draws a frame as redraw_main_window does, then sends the tree.
    void frame() {
        // The display list is thrown away; what counts is app.frame, which the tree is built from.
        // The fixed time of 5000 keeps animation from making two frames differ.
        draw::DisplayList list;
        ui::DrawInputs inputs;
        ui::draw_main_window(list, app.fonts, app.model, app.frame, inputs, 5000);
        app::update_accessibility_tree(app, false);
    }
    void act(AccessAction action, std::uint64_t target, std::optional<double> value = std::nullopt) {
        app::perform_accessibility_action(app, AccessRequest{action, target, value});
    }
    // Looks in the newest tree, so at least one must have been sent before the call.
    std::string name_of(std::uint64_t id) const {
        for (const platform::AccessNode& node : adapter->trees.back().children)
            if (node.id == id)
                return node.name;
        return "(none)";
    }
    // The file's existence is the sign of a save, so a test that saves repeatedly has to remove it
    // in between.
    bool settings_saved() const { return std::filesystem::exists(app.model.data_folder / "settings.json"); }

    fakes::Window* window = nullptr;
    FakeAdapter* adapter = nullptr;
};

TEST_F(Access, WithNoReaderNoTreeIsEverBuiltAndTheSignatureStaysEmpty) {
    for (int i = 0; i < 5; ++i) {
        // The tempo is part of the signature, so each frame would be due a new tree if a reader
        // were there.
        app.model.bpm = 100 + i;
        frame();
    }
    app::update_accessibility_tree(app, true);
    EXPECT_TRUE(adapter->trees.empty());
    // An empty signature stands for no tree sent, so the first frame with a reader cannot pass for
    // unchanged.
    EXPECT_TRUE(app.a11y_signature.empty());
}

TEST_F(Access, AReaderGetsATreeThenOnlyChangedOnes) {
    adapter->asked = true;
    app::update_accessibility_tree(app, true);
    ASSERT_EQ(adapter->trees.size(), 1u);
    EXPECT_FALSE(app.a11y_signature.empty());
    frame();
    frame();
    EXPECT_EQ(adapter->trees.size(), 1u);
    app.model.pinned = true;
    frame();
    ASSERT_EQ(adapter->trees.size(), 2u);
    EXPECT_EQ(name_of(11), "Unpin");
    // After the reader left, the next frame sends a whole tree again even though nothing changed.
    app::handle_accessibility_event(app, {window->id(), app::AccessibilityDeactivated{}});
    // Works only if the event cleared the stored signature; otherwise this unchanged frame would
    // match it and send nothing.
    frame();
    EXPECT_EQ(adapter->trees.size(), 3u);
    // Requests carrying another window's id are not the main window's.
    app::handle_accessibility_event(app, {{7}, app::AccessibilityInitialTree{}});
    EXPECT_EQ(adapter->trees.size(), 3u);
}

TEST_F(Access, AClickOnRecordDuringTheCountInCancelsItAsThePointerDoes) {
    adapter->asked = true;
    // A known position, compared at the end: the reader's click must neither move the pointer nor
    // leave a control pressed.
    app.cursor = {3, 4};
    act(AccessAction::Click, 3);
    EXPECT_EQ(app.model.record_state, model::RecordState::CountIn);
    // The new name reaches the reader only with the next frame, so one is drawn before each look
    // at it.
    frame();
    EXPECT_EQ(name_of(3), "Cancel");
    act(AccessAction::Click, 3);
    EXPECT_EQ(app.model.record_state, model::RecordState::Idle);
    frame();
    EXPECT_EQ(name_of(3), "Record");
    EXPECT_EQ(app.cursor.x, 3);
    EXPECT_EQ(app.cursor.y, 4);
    EXPECT_FALSE(app.pressed.kind);
}

TEST_F(Access, ClicksPlayPadsAndMissingControlsOrUnknownIdsDoNothing) {
    act(AccessAction::Click, 104);
    EXPECT_EQ(hit_pads(), (std::vector<std::uint64_t>{4}));
    // Read after the pad hit, so that only redraws asked for by the calls below would count.
    const int redraws = window->redraws;
    act(AccessAction::Click, 5); // no take: no Play button
    // Pad 4 has nothing of its own to reset, so its reset button is not in the frame.
    act(AccessAction::Click, 204);
    act(AccessAction::Increment, 12);
    // The root is a node but not a control, so it cannot take the focus this way.
    act(AccessAction::Focus, 1);
    EXPECT_EQ(window->redraws, redraws);
    EXPECT_EQ(hit_pads(), (std::vector<std::uint64_t>{4}));
}

struct StepCase {
    const char* what;
    std::int32_t bpm_before;
    AccessRequest request;
    std::int32_t bpm_after;
    bool saved;
};

// A save depends on the tempo really changing: 260 is clamped to 200, which it already was, so no
// file appears. The pad row shows that a step on a control without a value is ignored.
TEST_F(Access, TempoStepsAndValuesSaveOnlyOnChange) {
    const StepCase cases[] = {
        {"up at the top", 200, {AccessAction::Increment, 4, std::nullopt}, 200, false},
        {"down at the bottom", 60, {AccessAction::Decrement, 4, std::nullopt}, 60, false},
        {"down", 120, {AccessAction::Decrement, 4, std::nullopt}, 119, true},
        {"up", 120, {AccessAction::Increment, 4, std::nullopt}, 121, true},
        {"a value", 120, {AccessAction::SetValue, 4, 90.4}, 90, true},
        {"a value past the top", 200, {AccessAction::SetValue, 4, 260}, 200, false},
        {"a step of a pad", 120, {AccessAction::Increment, 100, std::nullopt}, 120, false},
    };
    for (const StepCase& c : cases) {
        // Removes the file of an earlier row, which would otherwise pass for a save by this one.
        std::filesystem::remove(app.model.data_folder / "settings.json");
        app.model.bpm = c.bpm_before;
        app::perform_accessibility_action(app, c.request);
        EXPECT_EQ(app.model.bpm, c.bpm_after) << c.what;
        EXPECT_EQ(settings_saved(), c.saved) << c.what;
    }
}

TEST_F(Access, VolumeStepsAndValuesUnmuteAndSave) {
    const std::tuple<const char*, double, AccessRequest, double> cases[] = {
        {"down near the bottom", 0.05, {AccessAction::Decrement, 10, std::nullopt}, 0.0},
        {"up near the top", 0.95, {AccessAction::Increment, 10, std::nullopt}, 1.0},
        {"a value", 0.7, {AccessAction::SetValue, 10, 40}, 0.4},
    };
    for (const auto& [what, before, request, after] : cases) {
        std::filesystem::remove(app.model.data_folder / "settings.json");
        app.model.volume = before;
        // Muted again for each row, because both steps and set values have to lift it.
        app.model.muted = true;
        // A time far in the past, so a positive value afterwards proves that the action set it
        // anew.
        app.model.volume_change_ms = -1e9;
        app::perform_accessibility_action(app, request);
        EXPECT_NEAR(app.model.volume, after, 1e-12) << what;
        EXPECT_FALSE(app.model.muted) << what;
        EXPECT_GT(app.model.volume_change_ms, 0) << what;
        EXPECT_TRUE(settings_saved()) << what;
    }
}

TEST_F(Access, FocusIsKeptReportedAndAsksForARedraw) {
    adapter->asked = true;
    // Taken as a baseline, since only the one redraw for the focus is of interest.
    const int redraws = window->redraws;
    act(AccessAction::Focus, 104);
    EXPECT_EQ(app.frame.focus, 104u);
    EXPECT_EQ(window->redraws, redraws + 1);
    // The action itself only stores the focus and asks for a redraw; the tree that reports it goes
    // out with this frame.
    frame();
    EXPECT_EQ(adapter->trees.back().focus, 104u);
}

} // namespace
