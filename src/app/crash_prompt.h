#pragma once

#include "app/app.h"
#include "platform/message_box.h"
#include "platform/spawn.h"

#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace app {

// Set once an offer has gone ahead; shared by the scheduler thread and the tasks it posts.
using CrashPromptDone = std::shared_ptr<std::atomic<bool>>;

inline constexpr std::chrono::seconds CRASH_PROMPT_FIRST_DELAY{6};
inline constexpr std::chrono::seconds CRASH_PROMPT_RETRY_DELAY{10};

// What the offer does outside the program, replaceable in tests.
struct CrashOfferIo {
    // UI thread: shows the dialog and returns the label pressed.
    std::function<std::string(const platform::MessageBoxSpec&)> ask = platform::run_message_box;
    // Hands the mail link to the desktop's mail program; `on_exit` gets its exit status off the UI
    // thread.
    std::function<std::expected<void, std::string>(const std::string& link, platform::ExitCallback on_exit)>
        open_link = [](const std::string& link, platform::ExitCallback on_exit) {
            return platform::spawn_program("xdg-open", {link}, std::move(on_exit));
        };
};

// UI thread, at the first resume: when the crash folder holds a panic-, fault- or ended- file,
// starts the scheduler that offers the report 6 s later (and every 10 s after, until an offer went
// ahead or the loop has ended).
void start_crash_prompt(App& app);

// UI thread, posted by the scheduler: asks whether to send a crash report, unless a take is being
// counted in or recorded (the scheduler asks again later) or an earlier task already asked. On
// "Send report…" the mail link goes to the mail program and the reported crash files are deleted
// once it took the link; on "Not now" they are deleted at once.
void offer_crash_report(const CrashPromptDone& done, App& app, const CrashOfferIo& io = {});

} // namespace app
