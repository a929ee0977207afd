// The MIDI inputs over RtMidi: the ALSA sequencer and JACK, each reached on its own.
//
// Two things RtMidi does not do for us. It prints a warning on standard error whenever its JACK or
// ALSA client cannot be made, so an API is probed quietly first and RtMidi's objects are made only
// once the probe worked. And closing a JACK port whose server has died can crash inside
// jack_port_unregister, so every connection knows the server it was opened on, and one whose server
// went away is kept, untouched, until the process ends.
#include "platform/midi_ports.h"

#include <RtMidi.h>
#include <atomic>
#include <jack/jack.h>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace platform {
namespace {

void quiet_jack_message(const char*) {}
void quiet_rtmidi_error(RtMidiError::Type, const std::string&, void*) {}

// The sequencer device; without it the ALSA half lists nothing. Checked before ALSA is called at all,
// because ALSA reports a failed open on standard error.
constexpr const char* ALSA_SEQUENCER_DEVICE = "/dev/snd/seq";

bool alsa_sequencer_present() {
    return ::access(ALSA_SEQUENCER_DEVICE, R_OK | W_OK) == 0;
}

// What RtMidi's callback reaches: the caller's callback. Owned by the connection, or kept for good
// together with a connection whose server died.
struct CallbackSlot {
    MidiMessageCallback callback;
};

// RtMidi's thread (ALSA's reader, or JACK's process callback).
// real-time: hands the bytes on as they are; allocates, locks and logs nothing.
void deliver(double timestamp, std::vector<unsigned char>* message, void* user_data) {
    if (message == nullptr || user_data == nullptr)
        return;
    static_cast<CallbackSlot*>(user_data)->callback(
        timestamp, std::span<const std::uint8_t>(message->data(), message->size()));
}

// One JACK server as our lister's client sees it. `alive` falls when the server shuts down; the
// client is then never closed.
struct JackServer {
    jack_client_t* client = nullptr;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
};

void on_jack_shutdown(jack_status_t, const char*, void* alive) {
    static_cast<std::atomic<bool>*>(alive)->store(false);
}

// Objects that belonged to a server that died: never freed, and still reachable so that leak
// checkers do not count them.
struct Abandoned {
    std::mutex lock;
    std::vector<std::unique_ptr<RtMidiIn>> inputs;
    std::vector<std::unique_ptr<CallbackSlot>> slots;
    std::vector<std::unique_ptr<JackServer>> servers;
};
Abandoned& abandoned() {
    static auto* kept = new Abandoned;
    return *kept;
}

class RtMidiConnection final : public MidiInputConnection {
  public:
    RtMidiConnection(std::unique_ptr<RtMidiIn> input, std::unique_ptr<CallbackSlot> slot,
                     std::shared_ptr<std::atomic<bool>> server_alive)
        : m_input(std::move(input)), m_slot(std::move(slot)), m_server_alive(std::move(server_alive)) {}
    ~RtMidiConnection() override {
        if (alive()) {
            // Closes the port and stops the callbacks before the slot goes.
            m_input.reset();
            return;
        }
        Abandoned& kept = abandoned();
        std::lock_guard guard(kept.lock);
        kept.inputs.push_back(std::move(m_input));
        kept.slots.push_back(std::move(m_slot));
    }
    RtMidiConnection(const RtMidiConnection&) = delete;
    RtMidiConnection& operator=(const RtMidiConnection&) = delete;

    bool alive() const override { return !m_server_alive || m_server_alive->load(); }

  private:
    std::unique_ptr<RtMidiIn> m_input;
    std::unique_ptr<CallbackSlot> m_slot;
    // JACK only: the server the port was opened on.
    std::shared_ptr<std::atomic<bool>> m_server_alive;
};

std::vector<std::string> rtmidi_port_names(RtMidiIn& input) {
    std::vector<std::string> names;
    unsigned count = input.getPortCount();
    for (unsigned i = 0; i < count; ++i) {
        std::string name = input.getPortName(i);
        if (!name.empty())
            names.push_back(std::move(name));
    }
    return names;
}

// The position RtMidi opens the named port by, counted over all its ports as openPort counts them
// (ports without a readable name included).
std::optional<unsigned> rtmidi_port_index(RtMidiIn& input, const std::string& name) {
    unsigned count = input.getPortCount();
    for (unsigned i = 0; i < count; ++i)
        if (input.getPortName(i) == name)
            return i;
    return std::nullopt;
}

std::unique_ptr<RtMidiIn> new_rtmidi_input(RtMidi::Api api, const std::string& client_name) {
    auto input = std::make_unique<RtMidiIn>(api, client_name);
    input->setErrorCallback(quiet_rtmidi_error);
    if (input->getCurrentApi() != api)
        return nullptr;
    return input;
}

class RtMidiPorts final : public MidiPorts {
  public:
    explicit RtMidiPorts(std::string client_name) : m_client_name(std::move(client_name)) {
        static std::once_flag quiet_jack;
        std::call_once(quiet_jack, [] {
            jack_set_error_function(quiet_jack_message);
            jack_set_info_function(quiet_jack_message);
        });
    }
    ~RtMidiPorts() override {
        if (m_jack && m_jack->alive->load())
            jack_client_close(m_jack->client);
        else if (m_jack)
            keep_dead_server();
    }
    RtMidiPorts(const RtMidiPorts&) = delete;
    RtMidiPorts& operator=(const RtMidiPorts&) = delete;

    MidiPortList list(MidiApi api) override {
        try {
            return api == MidiApi::Alsa ? list_alsa() : list_jack();
        } catch (const RtMidiError&) {
            if (api == MidiApi::Alsa)
                m_alsa.reset();
            return {};
        }
    }

    std::expected<std::unique_ptr<MidiInputConnection>, std::string>
    open(MidiApi api, const std::string& name, MidiMessageCallback callback) override {
        std::shared_ptr<std::atomic<bool>> server_alive;
        if (api == MidiApi::Alsa) {
            if (!alsa_sequencer_present())
                return std::unexpected(std::string("no ALSA sequencer"));
        } else {
            if (!jack_server())
                return std::unexpected(std::string("no JACK server"));
            server_alive = m_jack->alive;
        }
        try {
            std::unique_ptr<RtMidiIn> input = new_rtmidi_input(
                api == MidiApi::Alsa ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK, m_client_name);
            if (!input)
                return std::unexpected(std::string("API not available"));
            std::optional<unsigned> index = rtmidi_port_index(*input, name);
            if (!index)
                return std::unexpected(std::string("no longer listed"));
            auto slot = std::make_unique<CallbackSlot>(CallbackSlot{std::move(callback)});
            input->setCallback(deliver, slot.get());
            input->openPort(*index, "in");
            if (!input->isPortOpen())
                return std::unexpected(std::string("did not open"));
            return std::make_unique<RtMidiConnection>(std::move(input), std::move(slot),
                                                      std::move(server_alive));
        } catch (const RtMidiError& error) {
            return std::unexpected(error.getMessage());
        }
    }

  private:
    MidiPortList list_alsa() {
        if (!alsa_sequencer_present()) {
            m_alsa.reset();
            return {};
        }
        if (!m_alsa)
            m_alsa = new_rtmidi_input(RtMidi::LINUX_ALSA, m_client_name);
        if (!m_alsa)
            return {};
        return {true, rtmidi_port_names(*m_alsa)};
    }

    MidiPortList list_jack() {
        if (!jack_server())
            return {};
        const char** ports =
            jack_get_ports(m_jack->client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
        MidiPortList list{true, {}};
        for (const char** port = ports; port && *port; ++port)
            list.names.emplace_back(*port);
        if (ports)
            jack_free(ports);
        return list;
    }

    // The lister's client on the running JACK server: the one we have while its server lives, else a
    // new one (none when no server answers). A server that restarted is a new server.
    bool jack_server() {
        if (m_jack && !m_jack->alive->load())
            keep_dead_server();
        if (m_jack)
            return true;
        jack_status_t status{};
        jack_client_t* client = jack_client_open(m_client_name.c_str(), JackNoStartServer, &status);
        if (client == nullptr)
            return false;
        m_jack = std::make_unique<JackServer>();
        m_jack->client = client;
        jack_on_info_shutdown(client, on_jack_shutdown, m_jack->alive.get());
        return true;
    }

    void keep_dead_server() {
        Abandoned& kept = abandoned();
        std::lock_guard guard(kept.lock);
        kept.servers.push_back(std::move(m_jack));
    }

    std::string m_client_name;
    std::unique_ptr<RtMidiIn> m_alsa;
    std::unique_ptr<JackServer> m_jack;
};

} // namespace

std::string_view midi_api_name(MidiApi api) {
    return api == MidiApi::Alsa ? "ALSA" : "JACK";
}

std::unique_ptr<MidiPorts> make_rtmidi_ports(std::string client_name) {
    return std::make_unique<RtMidiPorts>(std::move(client_name));
}

} // namespace platform
