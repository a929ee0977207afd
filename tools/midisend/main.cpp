// A MIDI controller for the end-to-end tests: a JACK client "midisend" with one MIDI output port
// "out" on the server that JACK_DEFAULT_SERVER names. It prints "ready <port>" once the port exists,
// then reads commands from standard input, one a line, and sends each in the next JACK cycle:
//   on NOTE VELOCITY CHANNEL     a note-on (channel 1..16)
//   off NOTE CHANNEL             a note-off
//   storm RATE SECONDS NOTE      note-ons on channel 10 at RATE a second, spread over the cycles
// and prints "sent N" when a line's messages have all left. It ends at the end of its input, or
// with "server gone" when the JACK server stops.
#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

namespace {

constexpr std::size_t QUEUE = 1 << 16;

struct Message {
    unsigned char bytes[3];
};

// One producer (the reader), one consumer (the process callback).
struct Queue {
    Message slots[QUEUE];
    std::atomic<std::uint64_t> head{0};
    std::atomic<std::uint64_t> tail{0};
};

Queue g_queue;
// Messages per cycle while a storm runs, in 1/1000: the cycle spreads them over its frames.
std::atomic<std::uint64_t> g_per_cycle_milli{0};
std::atomic<bool> g_server_gone{false};
jack_port_t* g_port = nullptr;

int process(jack_nframes_t frames, void*) {
    void* buffer = jack_port_get_buffer(g_port, frames);
    jack_midi_clear_buffer(buffer);
    static std::uint64_t owed_milli = 0;
    const std::uint64_t head = g_queue.head.load(std::memory_order_acquire);
    std::uint64_t tail = g_queue.tail.load(std::memory_order_relaxed);
    std::uint64_t count = head - tail;
    const std::uint64_t rate = g_per_cycle_milli.load();
    if (rate > 0) {
        owed_milli += rate;
        count = std::min<std::uint64_t>(count, owed_milli / 1000);
        owed_milli -= count * 1000;
    }
    for (std::uint64_t i = 0; i < count; ++i, ++tail) {
        const jack_nframes_t at = rate > 0 ? jack_nframes_t(i * frames / count) : 0;
        if (jack_midi_event_write(buffer, at, g_queue.slots[tail % QUEUE].bytes, 3) != 0)
            break;
    }
    g_queue.tail.store(tail, std::memory_order_release);
    return 0;
}

void on_shutdown(void*) {
    g_server_gone.store(true);
}

void push(unsigned char status, unsigned char data1, unsigned char data2) {
    const std::uint64_t head = g_queue.head.load(std::memory_order_relaxed);
    while (head - g_queue.tail.load(std::memory_order_acquire) >= QUEUE)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    g_queue.slots[head % QUEUE] = Message{{status, data1, data2}};
    g_queue.head.store(head + 1, std::memory_order_release);
}

bool drained() {
    return g_queue.tail.load() == g_queue.head.load();
}

int channel_bits(int channel) {
    return (channel < 1 || channel > 16) ? 0 : channel - 1;
}

} // namespace

int main() {
    jack_client_t* client = jack_client_open("midisend", JackNoStartServer, nullptr);
    if (!client) {
        std::fprintf(stderr, "midisend: no JACK server\n");
        return 1;
    }
    g_port = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(client, process, nullptr);
    jack_on_shutdown(client, on_shutdown, nullptr);
    if (!g_port || jack_activate(client) != 0) {
        std::fprintf(stderr, "midisend: no port\n");
        return 1;
    }
    const double cycles_per_second = double(jack_get_sample_rate(client)) / jack_get_buffer_size(client);
    std::printf("ready %s\n", jack_port_name(g_port));
    std::fflush(stdout);

    std::string line;
    while (!g_server_gone.load() && std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        std::uint64_t sent = 0;
        if (command == "on") {
            int note = 0, velocity = 0, channel = 1;
            words >> note >> velocity >> channel;
            push(0x90 | channel_bits(channel), note & 0x7F, velocity & 0x7F);
            sent = 1;
        } else if (command == "off") {
            int note = 0, channel = 1;
            words >> note >> channel;
            push(0x80 | channel_bits(channel), note & 0x7F, 64);
            sent = 1;
        } else if (command == "storm") {
            double rate = 0, seconds = 0;
            int note = 36;
            words >> rate >> seconds >> note;
            g_per_cycle_milli.store(std::uint64_t(rate / cycles_per_second * 1000));
            const auto total = std::uint64_t(rate * seconds);
            for (; sent < total; ++sent)
                push(0x99, note & 0x7F, 100);
        } else {
            continue;
        }
        while (!drained() && !g_server_gone.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        g_per_cycle_milli.store(0);
        std::printf("sent %llu\n", static_cast<unsigned long long>(sent));
        std::fflush(stdout);
    }
    if (g_server_gone.load()) {
        std::printf("server gone\n");
        return 0;
    }
    jack_client_close(client);
    return 0;
}
