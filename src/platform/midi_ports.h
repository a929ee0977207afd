#pragma once

// MIDI input ports of the ALSA sequencer and of JACK: listing each API's ports by name and opening
// one by name with a message callback. The real ports go through RtMidi; tests use a fake behind the
// same interface.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class MidiApi : std::uint8_t { Alsa, Jack };

// "ALSA" or "JACK".
std::string_view midi_api_name(MidiApi api);

struct MidiPortList {
    // False when the API could not be reached this time (no sequencer device, no JACK server).
    bool available = false;
    // The input ports in the API's own order; a port whose name cannot be read is left out.
    std::vector<std::string> names;
};

// MIDI callback: the driver's thread (for JACK its process thread, so it must allocate, lock and
// log nothing). One incoming message: its time stamp in seconds and its bytes, valid for the call.
using MidiMessageCallback = std::function<void(double timestamp, std::span<const std::uint8_t> bytes)>;

// One open input port. Dropping it closes the port; after the destructor the callback does not run
// again.
class MidiInputConnection {
  public:
    virtual ~MidiInputConnection() = default;
    // False once the port can no longer deliver anything because its server went away (a JACK
    // server that stopped, even when one of the same name runs again): drop it and open the port
    // anew.
    virtual bool alive() const = 0;
};

// The computer's MIDI inputs, used by one thread at a time (the watcher).
class MidiPorts {
  public:
    virtual ~MidiPorts() = default;
    // The API's input ports now. Prints nothing, whatever fails.
    virtual MidiPortList list(MidiApi api) = 0;
    // Opens the port with this name, looked up in the list of the connection being opened (never by
    // a position taken from another listing), and delivers its messages to the callback. An error
    // carries a short reason.
    virtual std::expected<std::unique_ptr<MidiInputConnection>, std::string>
    open(MidiApi api, const std::string& name, MidiMessageCallback callback) = 0;
};

// The real ports over RtMidi. `client_name` names the program's own sequencer and JACK clients, so
// their ports can be told from the computer's. JACK is never started by the program, and the
// libraries' own error messages are silenced.
std::unique_ptr<MidiPorts> make_rtmidi_ports(std::string client_name);

} // namespace platform
