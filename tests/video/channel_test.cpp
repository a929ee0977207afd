/*
 * Runs the blocking hand-offs between threads in real threads: a channel with copyable ends, and a
 * pool that lends out a limited number of buffers. Each test parks a thread in a call that has to
 * wait, then releases it from the main thread by receiving, dropping the last handle, closing or
 * giving a buffer back. The joins matter as much as the checks, since a missed wake-up would leave
 * the test hanging.
 */
#include "video/buffers.h"
#include "video/channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace video {
namespace {

using namespace std::chrono_literals;

TEST(VideoChannel, FullChannelHoldsTheSenderBack) {
    auto [tx, rx] = make_channel<int>(1);
    ASSERT_TRUE(tx.send(1));
    std::atomic<bool> sent{false};
    std::thread sender([&, tx = tx]() mutable { sent = tx.send(2); });
    // A thread slow to start cannot fail this test: the flag is false before the send as well as
    // during the wait.
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(sent);
    EXPECT_EQ(rx.receive(), 1);
    sender.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(rx.receive(), 2);
}

TEST(VideoChannel, LastReceiverGoneWakesAWaitingSender) {
    auto [tx, rx] = make_channel<int>(1);
    ASSERT_TRUE(tx.send(1));
    std::atomic<int> result{-1};
    std::thread sender([&, tx = tx]() mutable { result = tx.send(2) ? 1 : 0; });
    std::this_thread::sleep_for(20ms);
    rx.reset();
    sender.join();
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(tx.send(3));
}

TEST(VideoChannel, ReceiversDrainThenSeeTheEnd) {
    auto [tx, rx] = make_channel<int>(0);
    std::atomic<int> received{0};
    std::atomic<bool> ended{false};
    std::thread receiver([&, rx = rx]() mutable {
        // The loop tests whether a value came, not the value itself, so the 0 sent first counts
        // too.
        while (rx.receive())
            ++received;
        ended = true;
    });
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(tx.send(i));
    Sender<int> copy = tx;
    tx.reset();
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(ended) << "a copy of the sender keeps the channel open";
    copy.reset();
    receiver.join();
    EXPECT_EQ(received, 5);
    EXPECT_TRUE(ended);
}

TEST(VideoChannel, CloseFromEitherEndWakesEveryone) {
    auto [tx, rx] = make_channel<int>(1);
    std::thread receiver([rx = rx]() mutable { EXPECT_FALSE(rx.receive()); });
    std::this_thread::sleep_for(10ms);
    // Unlike reset(), which drops one handle, this closes the channel for the copy in the thread
    // as well.
    rx.close();
    receiver.join();
    EXPECT_FALSE(tx.send(1));
    EXPECT_FALSE(tx.open());
}

TEST(VideoBufferPool, MakesAtMostItsLimitAndReusesSpentBuffers) {
    BufferPool pool(2);
    std::optional<FrameBytes> a = pool.take(), b = pool.take();
    ASSERT_TRUE(a && b);
    a->assign(10, 1);
    std::atomic<bool> got{false};
    std::optional<FrameBytes> c;
    std::thread taker([&] {
        c = pool.take();
        got = true;
    });
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(got) << "a third buffer waits for one to come back";
    pool.give_back(std::move(*a));
    taker.join();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->size(), 10u) << "the spent buffer itself";
    EXPECT_EQ(pool.made(), 2u);
}

TEST(VideoBufferPool, CloseWakesAWaitingTaker) {
    BufferPool pool(1);
    // The buffer is destroyed without give_back(), so the pool stays at its limit and the next
    // take has to wait.
    ASSERT_TRUE(pool.take());
    std::thread taker([&] { EXPECT_FALSE(pool.take()); });
    std::this_thread::sleep_for(10ms);
    pool.close();
    taker.join();
}

} // namespace
} // namespace video
