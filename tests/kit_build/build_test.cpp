// The whole build of one drop: the seeded pick, the winners' sounds and the posted result.
#include "kit_build/build.h"
#include "kit_build/sound_files.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using kit::PadKind;
using namespace kit_build_test;

TEST(KitPick, FollowsTheSeededLcg) {
    std::array<std::size_t, kit::PAD_COUNT> counts{};
    counts[1] = 3;
    counts[4] = 5;
    counts[8] = 7;
    const auto winners = kit_build::pick_winners(counts, 42);
    // Worked out by hand from the generator; kinds without candidates take no step.
    const std::array<std::optional<std::size_t>, kit::PAD_COUNT> expected = {
        std::nullopt, 1, std::nullopt, std::nullopt, 1, std::nullopt, std::nullopt, std::nullopt, 0};
    EXPECT_EQ(winners, expected);

    // The state wraps around 2^64.
    std::array<std::size_t, kit::PAD_COUNT> one{};
    one[0] = 1000;
    EXPECT_EQ(kit_build::pick_winners(one, ~std::uint64_t{0})[0], 488u);
}

TEST(KitPick, SeedFromTheClockWrapsBefore1970) {
    using namespace std::chrono;
    EXPECT_EQ(kit_build::kit_seed(system_clock::time_point{}), 0u);
    EXPECT_EQ(kit_build::kit_seed(system_clock::time_point{seconds(3)}), 3'000'000'000u);
    EXPECT_EQ(kit_build::kit_seed(system_clock::time_point{seconds(-1)}), ~std::uint64_t{0} - 999'999'999u);
}

class KitBuild : public ::testing::Test {
  protected:
    TempFolder folder;
    // Three kicks and two snares by name, of different lengths so that each can be told apart.
    void make_drop() {
        for (int i = 0; i < 3; ++i)
            folder.wav("drop/kick_" + std::string(1, char('a' + i)) + ".wav", {sine(60, 0.2 + 0.1 * i), {}});
        for (int i = 0; i < 2; ++i)
            folder.wav("drop/snare_" + std::string(1, char('a' + i)) + ".wav", {noise(0.1 + 0.1 * i), {}});
        folder.wav("drop/loop 120bpm.wav", {noise(0.2), {}});
        folder.text("drop/notes.txt");
    }
};

// With seed 1 the generator picks index 2 of the kicks, then index 1 of the snares (kinds in pad
// order: Kick 6 before Snare 7); with seed 2, indices 1 and 0. Each winner comes with its sound.
TEST_F(KitBuild, TheInjectedSeedPicksTheWinners) {
    make_drop();
    const fs::path drop = folder.path() / "drop";
    struct Case {
        std::uint64_t seed;
        const char* kick;
        double kick_seconds;
        const char* snare;
    };
    for (const Case& c :
         {Case{1, "kick_c.wav", 0.4, "snare_b.wav"}, Case{2, "kick_b.wav", 0.3, "snare_a.wav"}}) {
        const kit_build::KitResult result = kit_build::build_kit({drop}, c.seed);
        ASSERT_EQ(result.size(), 2u) << c.seed;
        const kit_build::KitCandidate& kick = result.at(PadKind::Kick);
        EXPECT_EQ(kick.path, drop / c.kick) << c.seed;
        EXPECT_EQ(kick.sound.left.size(), frames_of(c.kick_seconds)) << c.seed;
        EXPECT_EQ(kick.sound.rate, RATE);
        EXPECT_EQ(result.at(PadKind::Snare).path, drop / c.snare) << c.seed;
    }
}

// Helper threads share the decoding; the lists come out exactly as one thread sorts them.
TEST_F(KitBuild, HelpersSortLikeOneThread) {
    std::vector<fs::path> files;
    for (int i = 0; i < 24; ++i) {
        const std::string name = "mix/" + std::to_string(i) + ".wav";
        if (i % 5 == 4)
            files.push_back(folder.text(name));
        else
            files.push_back(
                folder.wav(name, {i % 2 ? noise(0.05 + 0.01 * i, i) : sine(60, 0.1 + 0.01 * i), {}}));
    }
    const kit_build::KindLists alone = kit_build::sort_files(files, 0);
    EXPECT_EQ(alone[static_cast<std::size_t>(PadKind::Kick)].size(), 10u);
    for (std::size_t helpers : {1u, 3u, 40u})
        EXPECT_EQ(kit_build::sort_files(files, helpers), alone) << helpers;
    EXPECT_EQ(kit_build::sort_files({}, 3), kit_build::KindLists{});
}

TEST_F(KitBuild, ADropOfTextFilesPostsAnEmptyResult) {
    folder.text("a.txt");
    folder.text("b.wav"); // a sound's name, not its bytes
    int posts = 0;
    kit_build::build_kit_from_files({folder.path() / "a.txt", folder.path() / "b.wav", folder.path()},
                                    [&](kit_build::KitResult result) {
                                        ++posts;
                                        EXPECT_TRUE(result.empty());
                                    });
    EXPECT_EQ(posts, 1);
}

// A FIFO named like a sound is never opened (reading it would wait for a writer for ever) and links
// that loop back are walked once: the build ends with the one real sound.
TEST_F(KitBuild, FifosAndLinkLoopsDoNotHoldTheBuild) {
    const fs::path drop = folder.path() / "drop";
    folder.wav("drop/kick.wav", {sine(60, 0.3), {}});
    fs::create_directory_symlink(".", drop / "a");
    fs::create_directory_symlink("..", drop / "b");
    ASSERT_EQ(mkfifo((drop / "snare.wav").c_str(), 0600), 0);

    auto promise = std::make_shared<std::promise<kit_build::KitResult>>();
    auto built = promise->get_future();
    std::thread([promise, drop] { promise->set_value(kit_build::build_kit({drop}, 7)); }).detach();
    if (built.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
        ADD_FAILURE() << "the build did not end";
        std::_Exit(1);
    }
    const kit_build::KitResult result = built.get();
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result.begin()->first, PadKind::Kick);
    EXPECT_EQ(result.begin()->second.path, drop / "kick.wav");
}

// A seed from a clock before 1970 builds like any other.
TEST_F(KitBuild, ASeedFromBefore1970Builds) {
    make_drop();
    const auto seed = kit_build::kit_seed(std::chrono::system_clock::time_point{std::chrono::hours(-24)});
    EXPECT_EQ(kit_build::build_kit({folder.path() / "drop"}, seed).size(), 2u);
}

} // namespace
