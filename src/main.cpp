#include "app/startup.h"
#include "platform/thread.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Before any thread exists, so that every thread inherits the mask: the session-end thread
    // alone takes SIGTERM and SIGHUP.
    platform::block_session_end_signals();
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return app::run_program(arguments);
}
