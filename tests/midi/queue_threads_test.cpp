// The note queue with several callback threads pushing at once and the watcher draining: every note
// that fits arrives once, each producer's in its order.
#include "midi/message.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(NoteQueueThreads, SeveralProducersLoseNothingThatFitsAndKeepTheirOrder) {
    constexpr int PRODUCERS = 4;
    constexpr std::uint32_t EACH = 3000;
    auto queue = std::make_unique<midi::NoteQueue>();
    std::atomic<int> done{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < PRODUCERS; ++p)
        producers.emplace_back([&, p] {
            for (std::uint32_t i = 0; i < EACH; ++i)
                while (!queue->push(midi::NoteOn{i, 1, p}))
                    std::this_thread::yield();
            done.fetch_add(1);
        });
    std::vector<std::uint32_t> next(PRODUCERS, 0);
    bool in_order = true;
    std::size_t total = 0;
    auto take = [&](const midi::NoteOn& note) {
        in_order = in_order && note.note == next[std::size_t(note.pad)];
        ++next[std::size_t(note.pad)];
        ++total;
    };
    while (done.load() < PRODUCERS || total < PRODUCERS * EACH) {
        queue->wait_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
        queue->drain(take);
    }
    for (std::thread& t : producers)
        t.join();
    EXPECT_TRUE(in_order);
    EXPECT_EQ(total, std::size_t(PRODUCERS) * EACH);
}

} // namespace
