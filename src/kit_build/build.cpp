/*
 * Builds a kit from dropped files by sorting them into one list per pad kind and drawing one file
 * from each list that has any. sort_files shares the decoding and measuring among threads through
 * SortWork: an atomic counter hands out file indices, each result goes to its own slot, and a
 * mutex guards only the count of running helpers. pick_winners then draws from the seed, and
 * build_kit decodes the winners again, as sorting keeps just their paths.
 */
#include "kit_build/build.h"

#include "kit/sound_names.h"
#include "kit_build/files.h"
#include "kit_build/rules.h"

#include "platform/thread.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <utility>

namespace kit_build {
namespace {

namespace fs = std::filesystem;

bool is_plain_file(const fs::path& path) {
    std::error_code error;
    // A path that cannot be examined counts as no plain file instead of throwing.
    return fs::is_regular_file(path, error) && !error;
}

std::optional<audio::Sound> decode_candidate(const fs::path& path) {
    if (!is_plain_file(path))
        return std::nullopt;
    auto sound = audio::decode_sound_file(path, audio::KIT_DECODE_SECONDS);
    // A sound without a positive rate is dropped here, so measure_sound is never given one.
    if (!sound || !(sound->rate > 0))
        return std::nullopt;
    return std::move(*sound);
}

// The files of one sort shared among threads: each takes the next unsorted file until none is left.
class SortWork {
  public:
    SortWork(const std::vector<fs::path>& files, std::vector<std::optional<SortedFile>>& sorted)
        : m_files(files), m_sorted(sorted) {}

    void started() {
        std::lock_guard lock(m_mutex);
        ++m_running;
    }
    void finished() {
        std::lock_guard lock(m_mutex);
        --m_running;
        // Notified with the lock still held: once it is released, the waiting thread may see 0 and
        // destroy this object, condition variable included.
        m_done.notify_all();
    }
    // A helper's body: sorts files until none is left, then reports that it is done (also when a
    // sort throws, so that the caller never waits for ever).
    void run() {
        struct Finish {
            SortWork& work;
            ~Finish() { work.finished(); }
        } finish{*this};
        sort_until_done();
    }
    // The calling thread's share, then the wait for the helpers, which also comes when the share
    // throws: the helpers use this object until they are done.
    void run_and_wait() {
        struct Wait {
            SortWork& work;
            ~Wait() {
                std::unique_lock lock(work.m_mutex);
                work.m_done.wait(lock, [this] { return work.m_running == 0; });
            }
        } wait{*this};
        sort_until_done();
    }

  private:
    void sort_until_done();

    // Both vectors belong to the caller. m_sorted must have a slot for every file and must not be
    // resized while threads write to it.
    const std::vector<fs::path>& m_files;
    std::vector<std::optional<SortedFile>>& m_sorted;
    std::atomic<std::size_t> m_next = 0;
    std::mutex m_mutex;
    std::condition_variable m_done;
    // Guarded by m_mutex; counts the helpers, not the calling thread.
    std::size_t m_running = 0;
};

} // namespace

std::optional<SortedFile> sort_file(const fs::path& path) {
    const std::string stem = kit::file_stem_text(path);
    // The name is tested first because it costs far less than decoding.
    if (is_skipped_stem(stem))
        return std::nullopt;
    std::optional<audio::Sound> sound = decode_candidate(path);
    if (!sound)
        return std::nullopt;
    // Only the left channel is measured, so the right one has no say in the kind or in the silence
    // test.
    const SoundMeasures measures = measure_sound(sound->left, sound->rate);
    if (is_silent(measures))
        return std::nullopt;
    const std::optional<kit::PadKind> kind = kit_kind(name_rule_kind(stem), measures);
    if (!kind)
        return std::nullopt;
    return SortedFile{path, *kind, measures};
}

void SortWork::sort_until_done() {
    // The atomic increment gives each index to one thread, so the slots need no lock. The counter
    // ends above the file count, by one for each thread that ran out of work.
    for (std::size_t i = m_next++; i < m_files.size(); i = m_next++)
        m_sorted[i] = sort_file(m_files[i]);
}

KindLists sort_files(const std::vector<fs::path>& files, std::size_t helpers) {
    std::vector<std::optional<SortedFile>> sorted(files.size());
    SortWork work{files, sorted};
    // This thread sorts as well, so one helper fewer than files is enough: 5 files with 8 asked
    // start 4. The test for more than one file keeps 0 - 1 from wrapping to a huge count.
    helpers = std::min(helpers, files.size() > 1 ? files.size() - 1 : 0);
    for (std::size_t i = 0; i < helpers; ++i) {
        // Counted before the thread exists; otherwise the wait could see 0 and return while a new
        // helper still uses work. A failed start takes the count back, or the wait would never
        // end.
        work.started();
        // A helper that does not start leaves its share to the others and to this thread.
        if (!platform::spawn_thread("kit decode", [&work] { work.run(); }))
            work.finished();
    }
    work.run_and_wait();

    KindLists lists;
    // Gathered in the order of the input, whichever thread finished first, so the same files and
    // seed lead to the same winners.
    for (std::optional<SortedFile>& file : sorted)
        if (file)
            lists[static_cast<std::size_t>(file->kind)].push_back(std::move(file->path));
    return lists;
}

std::array<std::optional<std::size_t>, kit::PAD_COUNT>
pick_winners(const std::array<std::size_t, kit::PAD_COUNT>& counts, std::uint64_t seed) {
    std::array<std::optional<std::size_t>, kit::PAD_COUNT> winners;
    std::uint64_t state = seed;
    for (std::size_t pad = 0; pad < kit::PAD_COUNT; ++pad) {
        // An empty kind has no winner and does not advance the state, so a pad's draw depends on
        // which pads before it had files.
        if (counts[pad] == 0)
            continue;
        // The product wraps modulo 2^64, which is part of the generator.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low bits of such a generator repeat after short periods, so the upper 31 are used. A
        // shifted value of 10 with 4 files picks index 2.
        winners[pad] = static_cast<std::size_t>((state >> 33) % counts[pad]);
    }
    return winners;
}

std::uint64_t kit_seed(std::chrono::system_clock::time_point now) {
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch());
    return static_cast<std::uint64_t>(nanoseconds.count());
}

KitResult build_kit(const std::vector<fs::path>& dropped, std::uint64_t seed) {
    const KindLists lists = sort_files(list_dropped_files(dropped));
    std::array<std::size_t, kit::PAD_COUNT> counts{};
    for (std::size_t pad = 0; pad < kit::PAD_COUNT; ++pad)
        counts[pad] = lists[pad].size();
    const auto winners = pick_winners(counts, seed);

    KitResult result;
    for (std::size_t pad = 0; pad < kit::PAD_COUNT; ++pad) {
        if (!winners[pad])
            continue;
        const fs::path& path = lists[pad][*winners[pad]];
        // A file that was removed or became unreadable since the sort leaves its pad out of the
        // result; no other file of that kind is tried.
        if (std::optional<audio::Sound> sound = decode_candidate(path))
            result.emplace(kit::PAD_KINDS[pad].kind, KitCandidate{path, std::move(*sound)});
    }
    return result;
}

// Runs entirely on the calling thread and hands over the result there, even when the kit is empty.
void build_kit_from_files(const std::vector<fs::path>& dropped, const std::function<void(KitResult)>& post) {
    post(build_kit(dropped, kit_seed(std::chrono::system_clock::now())));
}

} // namespace kit_build
