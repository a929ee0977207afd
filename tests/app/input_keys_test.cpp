/*
 * Tests what a key press does: play a pad, quit, hide the window, control a take or teach a pad
 * its key. Most tests go through press, which sets app.modifiers and calls app::handle_key; one
 * sends the events through the dispatcher to check that path too. A letter finds its pad in two
 * steps: model.keys gives the cell that holds the letter, and model.slot_of, indexed by pad, tells
 * which pad sits in that cell. Tests change either one and read what played from the model's hit
 * times.
 */
#include "app/input.h"
#include "app/input_text.h"
#include "input_fixture.h"

#include <gtest/gtest.h>

namespace {

using platform::KeyboardInput;
using platform::NamedKey;
constexpr std::uint32_t SHIFT = platform::MODIFIER_SHIFT;
constexpr std::uint32_t CTRL = platform::MODIFIER_CTRL;
constexpr std::uint32_t ALT = platform::MODIFIER_ALT;
constexpr std::uint32_t SUPER = platform::MODIFIER_SUPER;

KeyboardInput text_key(std::string text, bool repeat = false) {
    return {NamedKey::None, std::move(text), true, repeat};
}
KeyboardInput named_key(NamedKey key, bool repeat = false) {
    return {key, {}, true, repeat};
}

struct Keys : input_test::AppFixture {
    // The modifiers are set on each call, so those of an earlier press do not carry over.
    void press(const KeyboardInput& key, std::uint32_t modifiers = 0) {
        app.modifiers = modifiers;
        app::handle_key(app, key, loop);
    }
    // The pads that one press played.
    std::vector<std::uint64_t> played_by(const KeyboardInput& key, std::uint32_t modifiers = 0) {
        // Cleared first, so that hits of earlier presses are not counted as this one's.
        forget_hits();
        press(key, modifiers);
        return hit_pads();
    }
    // One letter per cell, in cell order; the default reads QWEASDZXC.
    std::u32string keys() const { return {app.model.keys.begin(), app.model.keys.end()}; }
};

using Pads = std::vector<std::uint64_t>;

// Q is the key of cell 0 and C that of cell 8, the last. Shift is let through because it only
// changes the letter's case.
TEST_F(Keys, PadKeysPlayTheirCellsPadOnTheFirstPressOnly) {
    struct Case {
        KeyboardInput key;
        std::uint32_t modifiers;
        Pads played;
    };
    const Case cases[] = {
        {text_key("q"), 0, {0}},    {text_key("Q"), SHIFT, {0}},
        {text_key("c"), 0, {8}},    {text_key("q", true), 0, {}}, // auto-repeat
        {text_key("q"), ALT, {}},                                 // a command modifier makes it no pad key
        {text_key("q"), SUPER, {}}, {text_key("p"), 0, {}},       // no cell has P
        {text_key("1"), 0, {}},     {named_key(NamedKey::Enter), 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(played_by(c.key, c.modifiers), c.played) << c.key.text << " " << c.modifiers;
    EXPECT_FALSE(loop.exit_asked);
}

// A key event carries no modifiers of its own. The dispatcher remembers those of the last
// ModifiersChanged, so that event has to come before the key it applies to.
TEST_F(Keys, TheDispatcherHandsTheMainWindowsKeysAndModifiersOver) {
    app.main_window = std::make_unique<fakes::Window>();
    app::handle_app_event(app, platform::WindowEvent{{1}, platform::ModifiersChanged{SHIFT}}, loop);
    app::handle_app_event(app, platform::WindowEvent{{1}, text_key("E")}, loop);
    EXPECT_EQ(hit_pads(), Pads{2});
    app::handle_app_event(app, platform::WindowEvent{{1}, platform::ModifiersChanged{CTRL}}, loop);
    app::handle_app_event(app, platform::WindowEvent{{1}, text_key("q")}, loop);
    EXPECT_TRUE(loop.exit_asked);
}

TEST_F(Keys, PadKeysFollowThePadThatMovedIntoTheCell) {
    // Pads 0 and 4 swap cells: Q (cell 0) now plays pad 4.
    app.model.slot_of[0] = 4;
    // Both entries change, so that each cell still holds exactly one pad. S is the key of cell 4,
    // where pad 0 now sits.
    app.model.slot_of[4] = 0;
    EXPECT_EQ(played_by(text_key("q")), Pads{4});
    EXPECT_EQ(played_by(text_key("s")), Pads{0});
}

TEST_F(Keys, ReleasesDoNothing) {
    KeyboardInput release = text_key("q");
    release.pressed = false;
    EXPECT_EQ(played_by(release), Pads{});
    release.text = "q";
    press(release, CTRL);
    EXPECT_FALSE(loop.exit_asked);
}

// Shift does not count as a further modifier here, but Alt does. The refused press comes first
// because the fake loop never clears exit_asked.
TEST_F(Keys, CtrlQQuitsAndOnlyWithCtrlAlone) {
    press(text_key("q"), CTRL | ALT);
    EXPECT_FALSE(loop.exit_asked);
    press(text_key("Q"), CTRL | SHIFT);
    EXPECT_TRUE(loop.exit_asked);
}

TEST_F(Keys, EscapeAndCtrlWHideTheWindowAlsoOnRepeats) {
    auto window = std::make_unique<fakes::Window>();
    fakes::Window* shown = window.get();
    app.main_window = std::move(window);
    for (auto [key, modifiers] :
         {std::pair{named_key(NamedKey::Escape, true), 0u}, std::pair{text_key("w", true), CTRL}}) {
        // Set again on each pass, since the key before hid the window and cleared both flags.
        shown->visible = app.model.visible = true;
        press(key, modifiers);
        EXPECT_FALSE(app.model.visible);
        EXPECT_FALSE(shown->visible);
    }
}

TEST_F(Keys, WithATakeReadySpacePlaysItAndEscapeDropsItThenHides) {
    auto window = std::make_unique<fakes::Window>();
    fakes::Window* shown = window.get();
    app.main_window = std::move(window);
    shown->visible = app.model.visible = true;
    // Builds a finished take by hand, with one event and a loop length, in place of recording one.
    app.model.record_state = model::RecordState::TakeReady;
    app.model.take_events = {{6, 0.0, 100, 1.0f}};
    app.model.loop_length = 2.0;

    press(named_key(NamedKey::Space, true)); // auto-repeat: nothing
    EXPECT_FALSE(app.model.playing);
    press(named_key(NamedKey::Space), CTRL); // a command modifier: nothing
    EXPECT_FALSE(app.model.playing);
    press(named_key(NamedKey::Space));
    EXPECT_TRUE(app.model.playing);
    press(named_key(NamedKey::Space));
    EXPECT_FALSE(app.model.playing);

    // Holding Escape: the first press drops the take, the next repeat hides the window.
    press(named_key(NamedKey::Escape));
    EXPECT_EQ(app.model.record_state, model::RecordState::Idle);
    EXPECT_TRUE(app.model.visible);
    // The state is Idle by now, so Escape has no take left to drop and goes on to hide the window.
    press(named_key(NamedKey::Escape, true));
    EXPECT_FALSE(app.model.visible);

    // Ctrl+Z brings the dropped take back; Ctrl+W drops it again.
    press(text_key("z"), CTRL);
    EXPECT_EQ(app.model.record_state, model::RecordState::TakeReady);
    // Ctrl+W follows the same order as Escape, a ready take before the window, and Shift does not
    // stop it.
    press(text_key("w"), CTRL | SHIFT);
    EXPECT_EQ(app.model.record_state, model::RecordState::Idle);
    EXPECT_FALSE(app.model.take_events.size());
}

TEST_F(Keys, AssigningAKeyAnotherCellHoldsSwapsTheTwoKeys) {
    // Cell 0 held Q and cell 1 held W. The two trade places, so no letter is lost or held twice.
    app::assign_key_to_pad(app, U'W', 0);
    EXPECT_EQ(keys(), U"WQEASDZXC");
    // The keys belong to cells: pad 2 sitting in cell 4 gives the key to cell 4.
    app.model.slot_of[2] = 4;
    app.model.slot_of[4] = 2;
    // Pad 2 sits in cell 4, which holds S, while E is in cell 2. The swap puts E at index 4 and S
    // at index 2.
    app::assign_key_to_pad(app, U'E', 2);
    EXPECT_EQ(keys(), U"WQSAEDZXC");
    // The assignment itself writes the settings file, with the keys in cell order; no separate
    // save is needed.
    EXPECT_NE(settings_text().find(R"("keys":["W","Q","S","A","E","D","Z","X","C"])"), std::string::npos)
        << settings_text();
}

// After P goes to cell 0, no cell holds Q, so Q falls back to its default cell 0 and both letters
// play pad 0.
TEST_F(Keys, DefaultLettersNoCellHoldsStillPlayTheirOwnCell) {
    app::assign_key_to_pad(app, U'P', 0);
    EXPECT_EQ(played_by(text_key("p")), Pads{0});
    EXPECT_EQ(played_by(text_key("q")), Pads{0});
    // Q now gets a cell of its own, which wins over the fallback to cell 0. It pushes S out of
    // cell 4, and S, held nowhere, falls back to that same cell.
    app::assign_key_to_pad(app, U'Q', 4);
    EXPECT_EQ(keys(), U"PWEAQDZXC");
    EXPECT_EQ(played_by(text_key("q")), Pads{4});
    EXPECT_EQ(played_by(text_key("s")), Pads{4});
}

TEST_F(Keys, LearnModeAssignsTheNextLetterAndPlaysThePad) {
    app.model.learn_pad = 5;
    // None of these is a single letter freshly pressed: named keys, an auto-repeat and a text of
    // two characters. Learning has to stay on through all of them.
    for (KeyboardInput ignored : {named_key(NamedKey::Space), named_key(NamedKey::Tab),
                                  named_key(NamedKey::Other), text_key("k", true), text_key("ab")}) {
        EXPECT_EQ(played_by(ignored), Pads{});
        EXPECT_TRUE(app.model.learn_pad);
    }
    // The press that teaches the key also plays the pad, and learning ends with it.
    EXPECT_EQ(played_by(text_key("k")), Pads{5});
    EXPECT_FALSE(app.model.learn_pad);
    EXPECT_EQ(app.model.keys[5], U'K');
    EXPECT_EQ(played_by(text_key("k")), Pads{5});
}

TEST_F(Keys, LearnModeTakesNonAsciiLettersInUpperCaseAndEndsOnEscape) {
    app.model.learn_pad = 1;
    press(text_key("é"), SHIFT);
    EXPECT_EQ(app.model.keys[1], U'É');
    // The key is stored as É, yet the small letter finds it, because case is evened out before the
    // comparison.
    EXPECT_EQ(played_by(text_key("é")), Pads{1});

    app.model.learn_pad = 1;
    press(named_key(NamedKey::Escape), CTRL);
    EXPECT_FALSE(app.model.learn_pad);
    app.model.learn_pad = 1;
    // While a pad is learning, Ctrl+Alt+Q quits, though outside learn mode the added Alt prevents
    // that.
    press(text_key("q"), CTRL | ALT);
    EXPECT_TRUE(loop.exit_asked);
}

// Control characters map back to their letter: 0x11, which Ctrl+Q produces, plus 0x60 is 0x71, q.
// Capitals such as À (U+00C0) and Ж (U+0416) move up by 0x20. U+00D7 and U+00DF must be left out
// of that step, as it would turn them into the unrelated ÷ and ÿ.
TEST(KeyTextChar, LowerCasesByTheRulesOfEachRange) {
    struct Case {
        std::string text;
        char32_t expected;
    };
    const Case cases[] = {
        {"Q", U'q'},
        {"\x11", U'q'},
        {"z", U'z'},
        {"1", U'1'},
        {"\xC3\x80", U'\u00E0'}, // À → à
        {"\xC3\x97", U'\u00D7'}, // × stays
        {"\xC3\x9F", U'\u00DF'}, // ß stays
        {"\xD0\x96", U'\u0436'}, // Ж → ж
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::key_text_char({NamedKey::None, c.text, true, false}), c.expected) << c.text;
    // A named key without text gives 0, the same as an empty text, even for Space.
    EXPECT_EQ(app::key_text_char({NamedKey::Space, "", true, false}), 0);
}

} // namespace
