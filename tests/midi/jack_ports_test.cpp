// The real port lister over RtMidi against a real JACK server (jackd with its dummy driver, started
// by the test): listing, opening by name, notes arriving, and a server that dies and comes back.
// Without jackd on the machine the tests skip.
#include "platform/midi_ports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using platform::MidiApi;

bool jackd_installed() {
    return ::access("/usr/bin/jackd", X_OK) == 0;
}

template <class F> bool eventually(F condition, std::chrono::milliseconds limit = 5000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return condition();
}

// jackd -d dummy under a server name of this test's own.
class JackServer {
  public:
    explicit JackServer(const std::string& name) {
        std::vector<std::string> args = {"jackd", "--no-realtime", "-n", name, "-d", "dummy",
                                         "-r",    "48000",         "-p", "128"};
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        m_log = "/tmp/" + name + ".log";
        posix_spawn_file_actions_addopen(&actions, 1, m_log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawnp(&m_pid, "jackd", &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~JackServer() {
        kill();
        std::remove(m_log.c_str());
    }
    // Ends the server as a user would (a server killed outright leaves its entry in JACK's shared
    // registry, which has room for only a few).
    void kill() {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        if (!eventually([&] { return ::waitpid(m_pid, nullptr, WNOHANG) == m_pid; }, 3000ms)) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
    }

    // False once jackd has ended (it may refuse to start while the machine's JACK registry is busy).
    bool running() {
        if (m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == m_pid)
            m_pid = -1;
        return m_pid > 0;
    }
    // What jackd printed, for a failure's message.
    std::string output() const {
        std::string text;
        if (FILE* file = std::fopen(m_log.c_str(), "r")) {
            char buffer[4096];
            while (std::size_t n = std::fread(buffer, 1, sizeof buffer, file))
                text.append(buffer, n);
            std::fclose(file);
        }
        return text;
    }

  private:
    pid_t m_pid = -1;
    std::string m_log;
};

void quiet(const char*) {}

// A JACK client with one MIDI output port that sends each queued note-on in its next cycle.
class Sender {
  public:
    Sender() {
        jack_set_error_function(quiet);
        m_client = jack_client_open("sender", JackNoStartServer, nullptr);
        if (!m_client)
            return;
        m_port = jack_port_register(m_client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(m_client, process, this);
        jack_activate(m_client);
    }
    ~Sender() {
        if (m_client && !m_server_gone)
            jack_client_close(m_client);
    }
    bool ok() const { return m_client && m_port; }
    std::string port_name() const { return jack_port_name(m_port); }
    void send_kick() { m_pending.fetch_add(1); }
    // The server was killed: the client is left alone.
    void forget() { m_server_gone = true; }

  private:
    static int process(jack_nframes_t frames, void* self) {
        auto* sender = static_cast<Sender*>(self);
        void* buffer = jack_port_get_buffer(sender->m_port, frames);
        jack_midi_clear_buffer(buffer);
        for (int n = sender->m_pending.exchange(0); n > 0; --n) {
            const jack_midi_data_t kick[] = {0x94, 36, 127};
            jack_midi_event_write(buffer, 0, kick, 3);
        }
        return 0;
    }
    jack_client_t* m_client = nullptr;
    jack_port_t* m_port = nullptr;
    std::atomic<int> m_pending{0};
    bool m_server_gone = false;
};

struct Received {
    std::atomic<int> kicks{0};
    platform::MidiMessageCallback callback() {
        return [this](double, std::span<const std::uint8_t> bytes) {
            if (bytes.size() == 3 && bytes[0] == 0x94 && bytes[1] == 36 && bytes[2] == 127)
                kicks.fetch_add(1);
        };
    }
};

bool lists(platform::MidiPorts& ports, const std::string& name) {
    platform::MidiPortList list = ports.list(MidiApi::Jack);
    return list.available && std::find(list.names.begin(), list.names.end(), name) != list.names.end();
}

// One fixed name per test rather than one per run: JACK's shared registry has room for only eight
// servers, and a server that did not end cleanly keeps its entry until a server of the same name
// starts again.
std::string server_name(const char* what) {
    return std::string("quillon-test-") + what;
}

TEST(JackPorts, WithoutAServerNothingIsListedAndNothingPrinted) {
    ::setenv("JACK_DEFAULT_SERVER", server_name("none").c_str(), 1);
    auto ports = platform::make_rtmidi_ports("Quillon");
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    for (int pass = 0; pass < 3; ++pass) {
        EXPECT_FALSE(ports->list(MidiApi::Jack).available);
        EXPECT_TRUE(ports->list(MidiApi::Alsa).names.empty());
        EXPECT_FALSE(ports->open(MidiApi::Jack, "sender:out", [](double, std::span<const std::uint8_t>) {}));
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(JackPorts, OpensByNameAndComesBackAfterTheServerRestarts) {
    if (!jackd_installed())
        GTEST_SKIP() << "jackd is not installed";
    const std::string server = server_name("restart");
    ::setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
    ::setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    auto ports = platform::make_rtmidi_ports("Quillon");
    Received received;

    auto jackd = std::make_unique<JackServer>(server);
    auto sender = std::make_unique<Sender>();
    ASSERT_TRUE(eventually(
        [&] {
            if (!jackd->running())
                jackd = std::make_unique<JackServer>(server);
            if (!sender->ok())
                sender = std::make_unique<Sender>();
            return sender->ok();
        },
        10000ms))
        << jackd->output();
    const std::string name = sender->port_name();
    ASSERT_TRUE(eventually([&] { return lists(*ports, name); }));
    EXPECT_FALSE(ports->open(MidiApi::Jack, "no-such:port", received.callback()));
    auto opened = ports->open(MidiApi::Jack, name, received.callback());
    ASSERT_TRUE(opened) << opened.error();
    std::unique_ptr<platform::MidiInputConnection> connection = std::move(*opened);
    ASSERT_TRUE(eventually([&] {
        sender->send_kick();
        return received.kicks.load() > 0;
    }));

    // The server dies: the connection says so, and dropping it touches nothing of the dead server.
    sender->forget();
    jackd->kill();
    EXPECT_TRUE(eventually([&] { return !connection->alive(); }, 2000ms));
    connection.reset();
    EXPECT_FALSE(ports->list(MidiApi::Jack).available);

    // A new server under the same name: the same lister finds the port and notes arrive again.
    jackd = std::make_unique<JackServer>(server);
    sender = std::make_unique<Sender>();
    ASSERT_TRUE(eventually(
        [&] {
            if (!jackd->running())
                jackd = std::make_unique<JackServer>(server);
            if (!sender->ok())
                sender = std::make_unique<Sender>();
            return sender->ok();
        },
        10000ms))
        << jackd->output();
    ASSERT_TRUE(eventually([&] { return lists(*ports, name); }));
    opened = ports->open(MidiApi::Jack, name, received.callback());
    ASSERT_TRUE(opened) << opened.error();
    received.kicks.store(0);
    EXPECT_TRUE(eventually([&] {
        sender->send_kick();
        return received.kicks.load() > 0;
    }));
    opened->reset();
}

} // namespace
