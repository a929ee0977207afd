#pragma once
// The "midi-watch" thread: once a second it connects every new input port, closes the ones that went
// and tells the UI of none ↔ some; between passes it carries the ports' notes to the listener.

#include "audio/control.h"
#include "midi/events.h"
#include "midi/message.h"
#include "platform/midi_ports.h"

#include <compare>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace midi {

// The name of the program's own sequencer and JACK clients.
inline constexpr std::string_view MIDI_CLIENT_NAME = "Quillon";
inline constexpr std::chrono::milliseconds WATCH_PERIOD{1000};

// A port is known by its API and its name.
struct PortKey {
    platform::MidiApi api = platform::MidiApi::Alsa;
    std::string name;
    auto operator<=>(const PortKey&) const = default;
};

// The ports to connect, in list order (the sequencer's, then JACK's), each key once. Left out: ALSA's
// "Midi Through" port, the program's own ports (named after `own_client`), and, while the sequencer
// answers, JACK's bridge ports that mirror sequencer ports ("a2j:", "Midi-Bridge:"), so that one
// controller never sounds twice.
std::vector<PortKey> watched_ports(const platform::MidiPortList& alsa, const platform::MidiPortList& jack,
                                   std::string_view own_client);

// The watcher's own state: its connections by port, and whether the last pass had any.
struct MidiWatch {
    std::map<PortKey, std::unique_ptr<platform::MidiInputConnection>> connections;
    bool had_connection = false;
};

// What a pass works with.
struct WatchContext {
    platform::MidiPorts& ports;
    std::shared_ptr<MidiInput> input;
    MidiListener listener;
    audio::AudioControl control;
};

// Watcher thread: one pass. Lists the ports, closes the connections whose port is gone or whose
// server died, connects the new ports in list order (logging "[midi] connected {}"; a port that fails
// is left for the next pass), sets midi_present, wakes a closed output while a port is connected, and
// sends SourcesChanged when the connections go from none to some or back.
void midi_watch_pass(MidiWatch& watch, WatchContext& context);

// Watcher thread: hands the notes queued since the last call to the listener; returns how many.
std::size_t forward_queued_notes(MidiInput& input, const MidiListener& listener);

// Start-up, once: starts the thread "midi-watch" over `ports`, which runs a pass at once and then
// every WATCH_PERIOD, forwarding notes as they come in between. A thread that cannot start is an
// impossible state (panic).
void start_midi_watch(MidiListener listener, audio::AudioControl control,
                      std::unique_ptr<platform::MidiPorts> ports);

} // namespace midi
