#pragma once

#include "audio/sound.h"
#include "kit/pad_kind.h"
#include "kit_build/measure.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace kit_build {

// One usable dropped file that a kit drop chose for a pad: its path and its decoded sound (at the
// file's own rate, at most audio::KIT_DECODE_SECONDS).
struct KitCandidate {
    std::filesystem::path path;
    audio::Sound sound;
};
// A kit drop's result: one candidate for each kind that got a sound.
using KitResult = std::map<kit::PadKind, KitCandidate>;

// A file sorted into a kind. Only its path and measures are kept until the pick: a drop of 400
// long sounds would otherwise hold every decoded sound at once.
struct SortedFile {
    std::filesystem::path path;
    kit::PadKind kind = kit::PadKind::Rim;
    SoundMeasures measures;
};

// Any thread. The kind a listed file takes, or none when it is skipped: a stem matching
// KIT_SKIP_PATTERN, anything but a regular file (a FIFO or device would block the reading), a file
// that does not decode, silence on the left channel, or a sound that the rules drop.
std::optional<SortedFile> sort_file(const std::filesystem::path& path);

// Threads that help the "kit" thread decode: decoding dominates the build, and each file is sorted
// on its own, so the lists come out the same however many threads share the work.
inline constexpr std::size_t KIT_DECODE_HELPERS = 3;

// The listed files of each kind, in list order, indexed by pad. Up to `helpers` further threads sort
// files beside the calling thread; it returns once all of them are done.
using KindLists = std::array<std::vector<std::filesystem::path>, kit::PAD_COUNT>;
KindLists sort_files(const std::vector<std::filesystem::path>& files,
                     std::size_t helpers = KIT_DECODE_HELPERS);

// The winner of each kind with candidates, by a 64-bit LCG from seed (kinds in pad order):
// state = state × 6364136223846793005 + 1442695040888963407; index = (state >> 33) mod count.
std::array<std::optional<std::size_t>, kit::PAD_COUNT>
pick_winners(const std::array<std::size_t, kit::PAD_COUNT>& counts, std::uint64_t seed);

// The pick's seed from a clock reading: nanoseconds since 1970 as an unsigned 64-bit value, which
// wraps for a clock set before 1970 rather than failing.
std::uint64_t kit_seed(std::chrono::system_clock::time_point now);

// Any thread. The whole build of one drop: list, sort, pick with seed, then decode the winners
// again. A winner that no longer decodes leaves its kind without a sound.
KitResult build_kit(const std::vector<std::filesystem::path>& dropped, std::uint64_t seed);

// The body of a "kit" thread: builds the kit of one drop, seeded from the clock, and hands the
// result (also when empty) to post.
void build_kit_from_files(const std::vector<std::filesystem::path>& dropped,
                          const std::function<void(KitResult)>& post);

} // namespace kit_build
