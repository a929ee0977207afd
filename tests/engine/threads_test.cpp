// Two MIDI ports and the UI push at once while another thread renders: every command arrives once,
// in its producer's order. Built and run under ThreadSanitizer by the tsan preset.
#include "engine/core.h"
#include "engine_helpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace engine;
using namespace engine_test;

namespace {

constexpr int PUSHES = 3000;
constexpr std::int32_t PORT_A_VELOCITY = 11;
constexpr std::int32_t PORT_B_VELOCITY = 22;
constexpr std::int32_t UI_VELOCITY = 33;

// Waits while a ring holds more than `limit` commands, so that no producer ever meets a full ring.
void wait_for_room(const CommandRing& ring, std::int64_t limit) {
    while (ring.write.load() - ring.read.load() > limit)
        std::this_thread::yield();
}

TEST(EngineThreads, MidiPortsUiAndRenderRunTogether) {
    CorePtr core = make_core(48000.0);
    for (std::uint32_t pad = 0; pad < PAD_COUNT; ++pad)
        set_constant_sample(core.get(), pad, 4000, 0.01f);
    for (std::uint32_t note = 0; note < PAD_COUNT; ++note)
        midi_map_set(note, note);
    midi_set_blocked(0);
    midi_set_engine(core.get());

    std::atomic<bool> producing{true};
    std::thread render_thread([&] {
        std::vector<float> left(128), right(128);
        // The render waits while hits are waiting, so the hit ring never overflows either.
        while (producing.load()) {
            if (core->hits.write.load() != core->hits.read.load()) {
                std::this_thread::yield();
                continue;
            }
            engine_render(core.get(), left.data(), right.data(), 128);
        }
    });
    auto midi_port = [&](std::int32_t velocity) {
        for (int i = 0; i < PUSHES; ++i) {
            wait_for_room(core->midi_ring, COMMAND_RING_SLOTS / 2 - 1);
            EXPECT_EQ(midi_note_on(static_cast<std::uint32_t>(i % PAD_COUNT), velocity), i % PAD_COUNT);
        }
    };
    std::thread port_a(midi_port, PORT_A_VELOCITY);
    std::thread port_b(midi_port, PORT_B_VELOCITY);

    // This thread is the UI: it pushes, changes settings, reads the published state and drains.
    int next[3] = {0, 0, 0};
    int ui_pushed = 0;
    auto take_hits = [&] {
        for (const Hit& hit : drain(core.get(), 128)) {
            const int source = hit.velocity == PORT_A_VELOCITY ? 0 : hit.velocity == PORT_B_VELOCITY ? 1 : 2;
            ASSERT_TRUE(hit.velocity == PORT_A_VELOCITY || hit.velocity == PORT_B_VELOCITY ||
                        hit.velocity == UI_VELOCITY);
            EXPECT_EQ(hit.pad, next[source] % PAD_COUNT) << "source " << source;
            ++next[source];
        }
    };
    while (ui_pushed < PUSHES) {
        if (core->ui_ring.write.load() - core->ui_ring.read.load() < COMMAND_RING_SLOTS - 1) {
            engine_trigger(core.get(), static_cast<std::uint32_t>(ui_pushed % PAD_COUNT), 1.0f, UI_VELOCITY);
            ++ui_pushed;
        }
        engine_set_volume(core.get(), (ui_pushed % 10) / 10.0f);
        engine_set_bpm(core.get(), 60.0 + ui_pushed % 100);
        (void)engine_frames_rendered(core.get());
        (void)engine_beat(core.get());
        take_hits();
    }
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((next[0] < PUSHES || next[1] < PUSHES || next[2] < PUSHES) &&
           std::chrono::steady_clock::now() < give_up)
        take_hits();
    port_a.join();
    port_b.join();
    producing.store(false);
    render_thread.join();
    midi_set_engine(nullptr);

    EXPECT_EQ(next[0], PUSHES);
    EXPECT_EQ(next[1], PUSHES);
    EXPECT_EQ(next[2], PUSHES);
}

} // namespace
