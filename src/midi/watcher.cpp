/*
 * Keeps the input ports connected and relays their notes from a single thread that loops without
 * end. Each midi_watch_pass lists the ports, filters them through watched_ports, drops stale
 * connections, opens new ones and reports a change between none and some. Until the next pass the
 * thread sleeps on the note queue and forwards what arrives. Connection callbacks run on the
 * driver's threads and share only the MidiInput with this one, so MidiWatch needs no lock.
 */
#include "midi/watcher.h"

#include "base/panic.h"
#include "crash/log.h"
#include "platform/thread.h"

#include <set>

namespace midi {
namespace {

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The program's own clients are named after it; JACK gives a second client of the same name a
// "-01" style suffix.
bool is_own_port(std::string_view name, std::string_view own_client) {
    // An empty own_client would be a prefix of every name, so it is ruled out first.
    if (own_client.empty() || !starts_with(name, own_client))
        return false;
    std::string_view rest = name.substr(own_client.size());
    if (!rest.empty() && rest[0] == '-') {
        // Counts from 1 for the dash, so a dash with no digit after it is not taken as a suffix.
        std::size_t digits = 1;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9')
            ++digits;
        if (digits > 1)
            rest = rest.substr(digits);
    }
    // The colon must follow directly: for own client "App", "App:in" and "App-01:in" are own
    // ports, while "Apple:in" is not.
    return !rest.empty() && rest[0] == ':';
}

bool is_jack_bridge_port(std::string_view name) {
    return starts_with(name, "a2j:") || starts_with(name, "Midi-Bridge:");
}

} // namespace

std::vector<PortKey> watched_ports(const platform::MidiPortList& alsa, const platform::MidiPortList& jack,
                                   std::string_view own_client) {
    std::vector<PortKey> ports;
    std::set<PortKey> seen;
    auto add = [&](platform::MidiApi api, const std::string& name) {
        PortKey key{api, name};
        if (!name.empty() && !is_own_port(name, own_client) && seen.insert(key).second)
            ports.push_back(std::move(key));
    };
    if (alsa.available)
        for (const std::string& name : alsa.names)
            if (!starts_with(name, "Midi Through"))
                add(platform::MidiApi::Alsa, name);
    // Bridge ports are kept when the sequencer does not answer, since its own list then supplies
    // no ports for them to duplicate.
    if (jack.available)
        for (const std::string& name : jack.names)
            if (!(alsa.available && is_jack_bridge_port(name)))
                add(platform::MidiApi::Jack, name);
    return ports;
}

void midi_watch_pass(MidiWatch& watch, WatchContext& context) {
    const platform::MidiPortList alsa = context.ports.list(platform::MidiApi::Alsa);
    const platform::MidiPortList jack = context.ports.list(platform::MidiApi::Jack);
    const std::vector<PortKey> ports = watched_ports(alsa, jack, MIDI_CLIENT_NAME);
    const std::set<PortKey> listed(ports.begin(), ports.end());

    // Runs before the connecting loop: a dead connection whose port is still listed must leave the
    // map here, or the loop would skip the port as connected instead of reopening it in this pass.
    std::erase_if(watch.connections,
                  [&](const auto& entry) { return !listed.contains(entry.first) || !entry.second->alive(); });

    for (const PortKey& port : ports) {
        if (watch.connections.contains(port))
            continue;
        // The callback holds its own reference, so the queue outlives each connection that can
        // still push to it.
        std::shared_ptr<MidiInput> input = context.input;
        auto opened = context.ports.open(port.api, port.name,
                                         [input](double timestamp, std::span<const std::uint8_t> bytes) {
                                             // real-time: on the driver's thread; passes straight on.
                                             on_midi_message(*input, timestamp, bytes);
                                         });
        if (!opened)
            continue;
        crash::log("[midi] connected " + port.name);
        watch.connections.emplace(port, std::move(*opened));
    }

    const bool connected = !watch.connections.empty();
    audio::AudioShared* shared = context.control.shared.get();
    if (shared)
        shared->midi_present.store(connected);
    // The wake is tried on every pass while the output is down, but the listener hears only of the
    // first connection: going from one port to two sends nothing.
    if (connected) {
        if (shared && !shared->output_running.load())
            audio::wake_audio(context.control);
        if (!watch.had_connection && context.listener)
            context.listener(SourcesChanged{watch.connections.size()});
    } else if (watch.had_connection && context.listener) {
        context.listener(SourcesChanged{0});
    }
    // Stored last, because both branches above compare against the previous pass.
    watch.had_connection = connected;
}

std::size_t forward_queued_notes(MidiInput& input, const MidiListener& listener) {
    return input.notes.drain([&](const NoteOn& note) {
        if (listener)
            listener(note);
    });
}

void start_midi_watch(MidiListener listener, audio::AudioControl control,
                      std::unique_ptr<platform::MidiPorts> ports) {
    auto input = std::make_shared<MidiInput>();
    // Set before control is moved into the thread's closure below.
    input->shared = control.shared;
    bool started =
        platform::spawn_thread("midi-watch", [listener = std::move(listener), control = std::move(control),
                                              ports = std::move(ports), input = std::move(input)]() mutable {
            MidiWatch watch;
            // The context refers to the ports object that the closure owns, so it must not outlive
            // the closure.
            WatchContext context{*ports, input, std::move(listener), std::move(control)};
            for (;;) {
                midi_watch_pass(watch, context);
                // The deadline is fixed once per round, so a stream of notes cannot put off the
                // next pass: each wake drains the queue, then waits only for the time left. Notes
                // pushed during a pass stay queued until this loop, where the semaphore they
                // released ends the first wait at once.
                const auto next_pass = std::chrono::steady_clock::now() + WATCH_PERIOD;
                while (std::chrono::steady_clock::now() < next_pass) {
                    input->notes.wait_until(next_pass);
                    forward_queued_notes(*input, context.listener);
                }
            }
        });
    if (!started)
        base::panic("the MIDI watcher thread did not start");
}

} // namespace midi
