/*
 * Offers to send a report when crash files are found at start-up. A background thread posts the
 * offer as a task until the shared flag is set or the loop takes no more posts. The offer itself
 * runs on the UI thread, where it sets the flag, shows the dialog and then either hands over a
 * mail link or deletes the files.
 */
#include "app/crash_prompt.h"

#include "app/take_files.h"
#include "base/panic.h"
#include "crash/log.h"
#include "crash/paths.h"
#include "crash/report.h"
#include "platform/thread.h"

#include <algorithm>
#include <fmt/format.h>
#include <thread>

namespace app {
namespace {

// Posts at about 6, 16 and 26 seconds, and so on. The flag is read before a post, so the thread
// may sleep one more delay after an offer went ahead before it ends.
void crash_prompt_scheduler(Proxy proxy, CrashPromptDone done) {
    std::this_thread::sleep_for(CRASH_PROMPT_FIRST_DELAY);
    while (!done->load()) {
        UiTask task = UiTask::from([done](App& app, platform::EventLoop&) { offer_crash_report(done, app); });
        if (!proxy.post(TaskEvent{std::move(task)}))
            return;
        std::this_thread::sleep_for(CRASH_PROMPT_RETRY_DELAY);
    }
}

void send_report(const std::filesystem::path& folder, const std::vector<std::string>& names,
                 const CrashOfferIo& io) {
    std::string link =
        crash::crash_mail_link(crash::build_crash_report(folder, names, crash::current_os_text()));
    // The files go only once the mail program has the link: xdg-open fails when no program handles
    // mailto links, and the report would be lost with them.
    auto started = io.open_link(link, [folder, names](int status) {
        // The callback owns copies of the folder and names, as it can run after send_report has
        // returned. It deletes the files named in the report, so a crash file written since then
        // stays.
        if (status == 0) {
            crash::delete_crash_files(folder, names);
            return;
        }
        crash::log(fmt::format("[quillon] no mail program took the crash report (xdg-open exit status {}); "
                               "the crash files are kept",
                               status));
    });
    if (!started)
        crash::log(fmt::format("[quillon] could not start xdg-open for the crash report ({}); the crash "
                               "files are kept",
                               started.error()));
}

} // namespace

void start_crash_prompt(App& app) {
    std::optional<std::filesystem::path> folder = crash::crash_dir();
    if (!folder)
        return;
    std::vector<std::string> names = crash::list_crash_folder(*folder);
    if (std::ranges::none_of(names, [](const std::string& name) { return crash::is_crash_file(name); }))
        return;
    auto done = std::make_shared<std::atomic<bool>>(false);
    if (!platform::spawn_thread("crash-prompt", [proxy = app.proxy, done]() mutable {
            crash_prompt_scheduler(std::move(proxy), std::move(done));
        }))
        base::panic("failed to spawn thread");
}

void offer_crash_report(const CrashPromptDone& done, App& app, const CrashOfferIo& io) {
    // Returns before the flag is set, which keeps the scheduler posting until the take is over.
    if (app.model.record_state == model::RecordState::CountIn ||
        app.model.record_state == model::RecordState::Recording)
        return;
    // A UI thread held up past the scheduler's next step finds two tasks waiting: ask once.
    if (done->exchange(true))
        return;
    // Lists the folder afresh, as it may have changed since start-up. The title, the report and
    // the deletion all use this one list.
    std::optional<std::filesystem::path> folder = crash::crash_dir();
    std::vector<std::string> names = folder ? crash::list_crash_folder(*folder) : std::vector<std::string>{};

    platform::MessageBoxSpec box;
    box.title = crash::offer_title(names);
    box.text = crash::OFFER_TEXT;
    box.buttons = {crash::SEND_REPORT_BUTTON, crash::NOT_NOW_BUTTON};
    box.default_button = 0;
    box.kind = platform::MessageKind::Info;
    bool send = false;
    {
        // The focus loss the box causes must not hide the window once it closes.
        ModalGuard modal(app);
        // Any answer other than the send label counts as "not now", and the files are then deleted
        // below.
        send = io.ask(box) == crash::SEND_REPORT_BUTTON;
    }
    crash::log(fmt::format("[quillon] crash report: {}", send ? "send" : "not now"));
    if (!folder)
        return;
    if (send)
        send_report(*folder, names, io);
    else
        crash::delete_crash_files(*folder, names);
}

} // namespace app
