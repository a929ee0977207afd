// Test-only: sets up the crash capture as the program does, then fails as the argument says.
//   overflow-thread  a stack overflow on a thread from platform::spawn_thread
//   panic-thread     a panic naming a file under $HOME on a started thread; the program goes on
#include "base/panic.h"
#include "crash/capture.h"
#include "crash/markers.h"
#include "platform/paths.h"
#include "platform/thread.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>
#include <string_view>
#include <thread>

namespace {

[[gnu::noinline]] int recurse_forever(int depth) {
    volatile char frame[1024];
    frame[0] = char(depth);
    if (depth == -1)
        return frame[0];
    return recurse_forever(depth + 1) + frame[0];
}

} // namespace

int main(int argc, char** argv) {
    platform::block_session_end_signals();
    std::string_view mode = argc > 1 ? argv[1] : "";
    crash::setup_crash_capture(platform::app_data_dir());
    if (mode == "overflow-thread") {
        bool started = platform::spawn_thread("overflow", [] { recurse_forever(0); });
        if (!started)
            return 2;
        std::this_thread::sleep_for(std::chrono::seconds(10));
        return 3;
    }
    if (mode == "panic-thread") {
        const char* home = std::getenv("HOME");
        std::string message = fmt::format("cannot read {}/Music/kick.wav", home ? home : "");
        bool started = platform::spawn_thread("panicker", [message] { base::panic(message); });
        if (!started)
            return 2;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::puts("still running");
        crash::remove_running_marker();
        return 0;
    }
    return 64;
}
