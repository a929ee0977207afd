// The watcher's pass over a fake port lister: which ports it connects and in what order, what it
// closes, what it tells the UI and the audio side.
#include "audio/control.h"
#include "midi/watcher.h"
#include "support/no_audio_device.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using platform::MidiApi;

// Declared ahead because a connection refers to the ports that opened it, while those ports create
// connections.
struct FakePorts;

// A connection that reports its own end: destroying it is what the tests see as closing the port.
struct FakeConnection final : platform::MidiInputConnection {
    FakeConnection(FakePorts& ports, midi::PortKey key, platform::MidiMessageCallback callback)
        : ports(ports), key(std::move(key)), callback(std::move(callback)) {}
    // Defined after FakePorts, since its body needs the members of that type.
    ~FakeConnection() override;
    bool alive() const override { return !*dead; }
    FakePorts& ports;
    midi::PortKey key;
    platform::MidiMessageCallback callback;
    // Set by a test through the live map to play a server that went away while the connection
    // object still exists.
    std::shared_ptr<bool> dead = std::make_shared<bool>(false);
};

// Plays both MIDI systems from two lists the tests rewrite between passes, and records each
// attempt to open and each close.
struct FakePorts final : platform::MidiPorts {
    platform::MidiPortList list(MidiApi api) override { return api == MidiApi::Alsa ? alsa : jack; }
    std::expected<std::unique_ptr<platform::MidiInputConnection>, std::string>
    open(MidiApi api, const std::string& name, platform::MidiMessageCallback callback) override {
        midi::PortKey key{api, name};
        // Noted before the failure check, so opened also holds the attempts that were refused.
        opened.push_back(key);
        if (failing.contains(name))
            return std::unexpected(std::string("busy"));
        auto connection = std::make_unique<FakeConnection>(*this, key, std::move(callback));
        // A plain pointer that owns nothing. The destructor of the connection removes it, so an
        // entry lasts no longer than its connection.
        live[key] = connection.get();
        return connection;
    }
    platform::MidiPortList alsa;
    platform::MidiPortList jack;
    std::set<std::string> failing;
    std::vector<midi::PortKey> opened;
    std::vector<midi::PortKey> closed;
    std::map<midi::PortKey, FakeConnection*> live;
};

FakeConnection::~FakeConnection() {
    ports.closed.push_back(key);
    ports.live.erase(key);
}

// A list marked as available, as from a system that answers.
platform::MidiPortList ports_of(std::vector<std::string> names) {
    return {true, std::move(names)};
}

class Watcher : public ::testing::Test {
  protected:
    // The test keeps the receiving end of the wake channel and the audio control gets the sending
    // end. The output counts as running from the start, so a pass asks for no wake unless a test
    // stops it.
    Watcher() {
        auto [sender, receiver] = audio::make_wake_channel();
        wakes.emplace(std::move(receiver));
        shared = std::make_shared<audio::AudioShared>(std::make_shared<test_support::NoAudioDevice>(),
                                                      [] { return 0.0; });
        shared->output_running.store(true);
        context.emplace(midi::WatchContext{ports, std::make_shared<midi::MidiInput>(),
                                           [this](const midi::MidiEvent& event) { events.push_back(event); },
                                           audio::AudioControl{std::move(sender), shared}});
    }
    void pass() { midi::midi_watch_pass(watch, *context); }
    std::vector<std::string> opened_names() const {
        std::vector<std::string> names;
        for (const auto& key : ports.opened)
            names.push_back(key.name);
        return names;
    }
    // Keeps the counts of the source events alone, so notes among the events do not disturb the
    // comparison.
    std::vector<std::uint64_t> sources_events() const {
        std::vector<std::uint64_t> counts;
        for (const auto& event : events)
            if (const auto* sources = std::get_if<midi::SourcesChanged>(&event))
                counts.push_back(sources->count);
        return counts;
    }
    // Looks without waiting. A request found here is used up, so the next call reports only a
    // newer one.
    bool wake_requested() {
        return wakes->wait_for(std::chrono::milliseconds(0)) == audio::WakeWait::Request;
    }

    // Declared before the watch, and therefore destroyed after it: connections still open at the
    // end write to these lists from their destructors.
    FakePorts ports;
    std::shared_ptr<audio::AudioShared> shared;
    std::optional<audio::WakeReceiver> wakes;
    std::vector<midi::MidiEvent> events;
    std::optional<midi::WatchContext> context;
    midi::MidiWatch watch;
};

TEST_F(Watcher, ConnectsInListOrderEachNameOnceSequencerFirst) {
    // The sequencer list names one port twice and JACK repeats that name once more. Four openings
    // are right: two from the first list and two from the second, because a port is known by its
    // system together with its name.
    ports.alsa = ports_of({"Pads:Pads MIDI 1 20:0", "Keys:Keys MIDI 1 24:0", "Pads:Pads MIDI 1 20:0"});
    ports.jack = ports_of({"drums:out", "Pads:Pads MIDI 1 20:0"});
    pass();
    EXPECT_EQ(opened_names(), (std::vector<std::string>{"Pads:Pads MIDI 1 20:0", "Keys:Keys MIDI 1 24:0",
                                                        "drums:out", "Pads:Pads MIDI 1 20:0"}));
    EXPECT_EQ(ports.opened[3].api, MidiApi::Jack); // the same name on JACK is another port
    pass();
    EXPECT_EQ(ports.opened.size(), 4u); // nothing opened twice
    EXPECT_TRUE(ports.closed.empty());
}

// The two lists as the systems would give them, and the names that must remain, in order.
struct SkipCase {
    const char* name;
    platform::MidiPortList alsa;
    platform::MidiPortList jack;
    std::vector<std::string> connected;
};

class WatchedPorts : public ::testing::TestWithParam<SkipCase> {};

TEST_P(WatchedPorts, LeavesOutThroughOwnAndBridgedPorts) {
    const SkipCase& c = GetParam();
    std::vector<std::string> names;
    // Asks the selection directly, without a pass or a connection. The last argument is the client
    // name whose ports count as our own.
    for (const midi::PortKey& key : midi::watched_ports(c.alsa, c.jack, "Quillon"))
        names.push_back(key.name);
    EXPECT_EQ(names, c.connected);
}

// Our own name is dropped also with a numeric ending such as -01, but a longer name that merely
// begins with it stays. Bridged ports repeat what the sequencer already offers, so they are left
// out only while its list is available. A list marked unavailable is ignored even if it holds
// names.
INSTANTIATE_TEST_SUITE_P(
    Skips, WatchedPorts,
    ::testing::Values(
        SkipCase{"MidiThrough",
                 ports_of({"Midi Through:Midi Through Port-0 14:0", "Pads:Pads 20:0"}),
                 {},
                 {"Pads:Pads 20:0"}},
        SkipCase{"OwnPorts",
                 ports_of({"Quillon:in 128:0"}),
                 ports_of({"Quillon:in", "Quillon-01:in", "Quillon Drums:out", "QuillonX:out"}),
                 {"Quillon Drums:out", "QuillonX:out"}},
        SkipCase{
            "BridgesWhileTheSequencerAnswers",
            ports_of({"Pads:Pads 20:0"}),
            ports_of({"a2j:Pads [20] (capture): Pads", "Midi-Bridge:Pads:(capture_0) Pads", "synth:out"}),
            {"Pads:Pads 20:0", "synth:out"}},
        SkipCase{"BridgesAreTheOnlyWayWithoutTheSequencer",
                 {false, {}},
                 ports_of({"a2j:Pads [20] (capture): Pads", "Midi-Bridge:Pads:(capture_0) Pads"}),
                 {"a2j:Pads [20] (capture): Pads", "Midi-Bridge:Pads:(capture_0) Pads"}},
        SkipCase{"UnavailableListsCountForNothing", {false, {"ghost:out"}}, {false, {"ghost:out"}}, {}},
        SkipCase{"NamelessPorts", ports_of({""}), ports_of({"", "x:out"}), {"x:out"}}),
    [](const ::testing::TestParamInfo<SkipCase>& info) { return std::string(info.param.name); });

TEST_F(Watcher, AFailingPortIsTriedAgainNextPass) {
    ports.jack = ports_of({"busy:out", "drums:out"});
    ports.failing = {"busy:out"};
    pass();
    // The refused port comes first in the list, so this also shows that a failure does not end the
    // pass for the ports behind it.
    EXPECT_EQ(watch.connections.size(), 1u);
    ports.failing.clear();
    pass();
    // The second pass tries only the port that is not connected yet; drums:out keeps its
    // connection.
    EXPECT_EQ(opened_names(), (std::vector<std::string>{"busy:out", "drums:out", "busy:out"}));
    EXPECT_EQ(watch.connections.size(), 2u);
}

TEST_F(Watcher, AVanishedPortIsClosedAndOneWhoseServerDiedIsOpenedAfresh) {
    ports.jack = ports_of({"a:out", "b:out"});
    pass();
    ports.jack = ports_of({"b:out"});
    pass();
    EXPECT_EQ(ports.closed, (std::vector<midi::PortKey>{{MidiApi::Jack, "a:out"}}));

    // The server restarted between two passes: the port is listed again under the same name, but
    // the old connection hears nothing any more.
    *ports.live.at({MidiApi::Jack, "b:out"})->dead = true;
    pass();
    EXPECT_EQ(ports.closed.size(), 2u);
    EXPECT_EQ(opened_names(), (std::vector<std::string>{"a:out", "b:out", "b:out"}));
    // The destructor of the old connection erases the entry under the same key. The lookup
    // therefore succeeds only if the dead connection was destroyed before the new one was opened.
    EXPECT_TRUE(ports.live.at({MidiApi::Jack, "b:out"})->alive());
}

// The first pass finds nothing and reports nothing, as having no ports is the starting state.
// Going from one port to two is silent, while going from none to two reports a count of 2.
TEST_F(Watcher, TellsOnlyOfNoneToSomeAndBack) {
    pass();
    ports.jack = ports_of({"a:out"});
    pass();
    ports.jack = ports_of({"a:out", "b:out"});
    pass();
    EXPECT_EQ(sources_events(), (std::vector<std::uint64_t>{1}));
    EXPECT_TRUE(shared->midi_present.load());
    ports.jack = ports_of({});
    pass();
    pass();
    EXPECT_EQ(sources_events(), (std::vector<std::uint64_t>{1, 0}));
    EXPECT_FALSE(shared->midi_present.load());
    ports.jack = ports_of({"a:out", "b:out"});
    pass();
    EXPECT_EQ(sources_events(), (std::vector<std::uint64_t>{1, 0, 2}));
}

TEST_F(Watcher, WakesAClosedOutputWhileAPortIsConnected) {
    ports.jack = ports_of({"a:out"});
    pass();
    EXPECT_FALSE(wake_requested()); // the output runs
    // The port list stays as it was, so the request can come only from the output having stopped.
    shared->output_running.store(false);
    pass();
    EXPECT_TRUE(wake_requested());
    ports.jack = ports_of({});
    pass();
    // The output is still stopped, but without a port there is nothing to wake it for.
    EXPECT_FALSE(wake_requested());
}

TEST_F(Watcher, NotesOfAConnectionReachTheListenerThroughTheQueue) {
    ports.jack = ports_of({"a:out"});
    pass();
    // Connecting the port has already produced an event about the sources; it is removed so that
    // the indexes below count notes alone.
    events.clear();
    engine::midi_map_set(36, 6);
    const std::uint8_t kick[] = {0x94, 36, 127};
    const std::uint8_t off[] = {0x84, 36, 0};
    FakeConnection* connection = ports.live.at({MidiApi::Jack, "a:out"});
    connection->callback(0, kick);
    connection->callback(0, off);
    connection->callback(0, kick);
    // The callback only fills the queue. The listener hears the notes when they are forwarded, and
    // the result counts those handed on: three messages, one of them a note-off, make 2.
    EXPECT_EQ(midi::forward_queued_notes(*context->input, context->listener), 2u);
    ASSERT_EQ(events.size(), 2u);
    const auto& note = std::get<midi::NoteOn>(events[0]);
    EXPECT_EQ(note.note, 36u);
    EXPECT_EQ(note.velocity, 127u);
    EXPECT_EQ(note.pad, 6);
}

} // namespace
