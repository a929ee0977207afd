#include "app/startup.h"
#include "platform/http.h"
#include "platform/thread.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Before any thread exists, so that every thread inherits the mask: the session-end thread
    // alone takes SIGTERM and SIGHUP.
    platform::block_session_end_signals();
    // The HTTPS client's global set-up must run before any thread starts.
    platform::http_global_init();
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return app::run_program(arguments);
}
