// Drops that are no single sound for one pad go to a "kit" thread, whose result comes back as a
// task that imports it.
#include "app/drop.h"
#include "app/input.h"
#include "app/tick.h"
#include "app/user_sounds.h"
#include "input_fixture.h"
#include "ui/window.h"

#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace {

using ui::ItemTag;
using Pads = std::vector<std::uint64_t>;

struct KitDrop : input_test::AppFixture {
    KitDrop() {
        auto owned = std::make_unique<fakes::Window>();
        window = owned.get();
        app.main_window = std::move(owned);
        app.model.visible = true;
        draw::DisplayList list;
        ui::draw_main_window(list, app.fonts, app.model, app.frame, {}, 1e6);
    }
    void drop_at(app::LogicalPoint p, const std::vector<std::filesystem::path>& paths) {
        window_event(platform::CursorMoved{p.x, p.y});
        for (const auto& path : paths)
            window_event(platform::FileDropped{path});
        app::tick(app, loop);
    }
    app::LogicalPoint pad_centre(std::uint8_t pad) const {
        for (const ui::UiItem& item : app.frame.items)
            if (item.kind == ui::UiItemKind{ItemTag::Pad, pad})
                return {(item.x0 + item.x1) / 2, (item.y0 + item.y1) / 2};
        ADD_FAILURE() << "no pad " << int(pad);
        return {};
    }
    void window_event(platform::WindowEventKind kind) {
        app::handle_app_event(app, platform::WindowEvent{window->id(), std::move(kind)}, loop);
    }
    // Waits for the one task the kit thread posts and runs it as the dispatcher would; false when
    // none arrives.
    bool run_posted_kit() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            std::vector<app::UserEvent> posted = app.proxy.take_posted();
            if (!posted.empty()) {
                EXPECT_EQ(posted.size(), 1u);
                auto* task = std::get_if<app::TaskEvent>(&posted.front());
                if (!task)
                    return false;
                task->task.run(app, loop);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    Pads user_sound_pads() const {
        Pads pads;
        for (const auto& [pad, sound] : app.model.user_sounds)
            pads.push_back(pad);
        return pads;
    }

    fakes::Window* window = nullptr;
};

TEST_F(KitDrop, DropsThatAreNoSinglePadSoundBuildAKit) {
    std::filesystem::create_directories(root / "drops" / "kit");
    struct Case {
        const char* what;
        std::optional<std::uint8_t> pad; // none: beside the pads
        std::vector<std::filesystem::path> paths;
        Pads imported;
    };
    const std::vector<Case> cases = {
        {"two files on a pad", 1, {wav("kick.wav"), wav("snare.wav")}, {6, 7}},
        {"a folder on a pad", 1, {root / "drops" / "kit"}, {}},
        {"one file beside the pads", std::nullopt, {wav("clap.wav")}, {8}},
        {"one file a pad cannot take", 1, {write("hat.wav", "no sound")}, {}},
    };
    for (const Case& c : cases) {
        app.model.user_sounds.clear();
        app.model.sound_snapshot.reset();
        const std::string settings = settings_text();
        drop_at(c.pad ? pad_centre(*c.pad) : app::LogicalPoint{1, 1}, c.paths);
        ASSERT_TRUE(run_posted_kit()) << c.what;
        EXPECT_EQ(user_sound_pads(), c.imported) << c.what;
        EXPECT_FALSE(app.model.user_sounds.contains(1)) << c.what;
        // A drop with nothing usable posts an empty result, which changes nothing.
        if (c.imported.empty()) {
            EXPECT_EQ(settings_text(), settings) << c.what;
            EXPECT_FALSE(app.model.sound_snapshot) << c.what;
        }
    }
}

// One sound file on a pad replaces that pad's sound at once and starts no kit.
TEST_F(KitDrop, OneSoundOnAPadStartsNoKit) {
    drop_at(pad_centre(2), {wav("kick.wav")});
    EXPECT_EQ(user_sound_pads(), Pads{2});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(app.proxy.take_posted().empty());
}

} // namespace
