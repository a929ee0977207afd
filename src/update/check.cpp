/*
 * Runs one update check from the feed to the started installer, and repeats it in the background.
 * The feed text becomes items, the best item is downloaded, verified in memory, saved and offered
 * to the user. Folders, prompts and the installer's start go through UpdateEnvironment, while
 * requests go straight to platform::http_get. A failed feed, download, verification or save ends
 * the check with a log line, and with a message when the check is interactive.
 */
#include "update/check.h"

#include "base/utf8.h"
#include "crash/log.h"
#include "platform/http.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/spawn.h"
#include "platform/thread.h"
#include "update/install.h"
#include "update/notes.h"
#include "update/settings.h"

#include <atomic>
#include <chrono>
#include <fmt/format.h>
#include <thread>

namespace update {
namespace {

// True from the moment check_for_updates claims a check until its thread is done, which includes
// the time a prompt stays open.
std::atomic<bool> g_check_running{false};

void log_line(std::string_view text) {
    crash::log(text);
}

std::expected<std::string, std::string> download(const UpdateEnvironment& environment,
                                                 const UpdateItem& item) {
    if (!item.url.starts_with("https://"))
        return std::unexpected(fmt::format("the download: {}", "only https"));
    platform::HttpRequest request;
    request.url = item.url;
    request.ca_file = environment.ca_file;
    request.max_bytes = item.length != 0 ? item.length : INSTALLER_MAX_BYTES;
    std::uint64_t logged = 0;
    request.progress = [&](std::uint64_t received, std::uint64_t total) {
        // The feed's length stands in when the server gives no total. With neither there is
        // nothing to divide by, so no progress is logged.
        if (total == 0)
            total = item.length;
        if (total == 0)
            return;
        std::uint64_t percent = received * 100 / total;
        // Logs in steps of at least 25 points from the last logged value: 10, 26, 49, 52 logs 26
        // and 52, since 49 is below 26 + 25.
        if (percent >= logged + 25) {
            log_line(fmt::format("[update] downloading {}%", percent));
            logged = percent;
        }
    };
    auto response = platform::http_get(request);
    if (!response)
        return std::unexpected(fmt::format("the download: {}", response.error()));
    if (response->status != 200)
        return std::unexpected(fmt::format("the download: HTTP {}", response->status));
    return std::move(response->body);
}

std::string release_notes(const UpdateEnvironment& environment, const UpdateItem& item) {
    // A link wins over the description, even when its page can't be fetched. The notes are then
    // empty and the prompt appears without them, because missing notes don't stop an update.
    if (item.release_notes_link) {
        auto page = fetch_text(*item.release_notes_link, environment.ca_file);
        return page ? release_notes_to_text(*page) : std::string();
    }
    if (item.description)
        return release_notes_to_text(*item.description);
    return {};
}

void fail(const UpdateEnvironment& environment, bool interactive, const std::string& error) {
    log_line(fmt::format("[update] {}", error));
    if (interactive)
        environment.show_message(CANT_CHECK_TEXT);
}

void install_found_update(const UpdateEnvironment& environment, const UpdateItem& item, bool interactive) {
    auto bytes = download(environment, item);
    if (!bytes)
        return fail(environment, interactive, bytes.error());
    // Verified before anything reaches the disk; save_verified_installer repeats the test on the
    // written copy.
    if (!verify_installer(*bytes, item, environment.public_key_base64)) {
        return fail(environment, interactive,
                    fmt::format("the download isn't the signed installer ({} bytes, {} expected)",
                                bytes->size(), item.length));
    }
    auto folder = environment.download_folder();
    if (!folder)
        return fail(environment, interactive, fmt::format("saving the installer: {}", folder.error()));
    auto installer = save_verified_installer(*bytes, item, environment.public_key_base64, *folder);
    if (!installer)
        return fail(environment, interactive, fmt::format("saving the installer: {}", installer.error()));
    // The prompt can stay open for long, so the installer's memory is given back first; clear()
    // alone would keep the capacity.
    bytes->clear();
    bytes->shrink_to_fit();
    log_line(fmt::format("[update] {} downloaded and signed", installer->string()));

    std::string notes = release_notes(environment, item);
    std::string text =
        fmt::format("{} {} is ready to install. You have {}.", "Quillon", item.short_version, APP_VERSION);
    if (!notes.empty())
        text += "\n\n" + notes;
    // The label must match the button in program_environment letter for letter. Any other answer,
    // a closed box included, leaves the saved file in place. The answer isn't stored, so a later
    // check can ask again.
    if (environment.ask_install(text) != "Restart Now") {
        log_line("[update] later");
        return;
    }
    log_line(fmt::format("[update] installing {}", installer->string()));
    auto started = environment.start_installer(*installer, {"/S", "/relaunch"});
    if (!started) {
        log_line(fmt::format("[update] the installer: {}", started.error()));
        // Shown in a background check too, since the user has just pressed the button and is
        // waiting.
        environment.show_message(CANT_CHECK_TEXT);
    }
}

} // namespace

std::expected<std::string, std::string> fetch_text(const std::string& url, const std::string& ca_file) {
    if (!url.starts_with("https://"))
        return std::unexpected(std::string("only https"));
    platform::HttpRequest request;
    request.url = url;
    request.ca_file = ca_file;
    request.max_bytes = TEXT_MAX_BYTES;
    auto response = platform::http_get(request);
    if (!response)
        return std::unexpected(response.error());
    if (response->status != 200)
        return std::unexpected(fmt::format("HTTP {}", response->status));
    // Lossy decoding gives the callers valid UTF-8, which the length cut in release_notes_to_text
    // relies on.
    return base::utf8_lossy(response->body);
}

void perform_update_check(const UpdateEnvironment& environment, bool interactive) {
    auto feed = fetch_text(environment.feed_url, environment.ca_file);
    if (!feed) {
        log_line(fmt::format("[update] the feed: {}", feed.error()));
        if (interactive)
            environment.show_message(CANT_CHECK_TEXT);
        return;
    }
    // Only a build above APP_BUILD counts: with 11 running, 12 is taken and 11 isn't.
    auto best = choose_update(read_feed_items(*feed), APP_BUILD);
    if (!best) {
        log_line("[update] up to date");
        if (interactive)
            environment.show_message(UP_TO_DATE_TEXT);
        return;
    }
    log_line(fmt::format("[update] {} ({}) found", best->short_version, best->build));
    install_found_update(environment, *best, interactive);
}

UpdateEnvironment program_environment() {
    UpdateEnvironment environment;
    environment.feed_url = feed_url();
    environment.public_key_base64 = UPDATE_PUBLIC_KEY;
    environment.ca_file = UPDATE_CA_FILE;
    environment.download_folder = []() -> std::expected<std::filesystem::path, std::string> {
        auto cache = platform::private_cache_dir();
        if (!cache)
            return std::unexpected(cache.error());
        return *cache / "Quillon update";
    };
    environment.show_message = [](const std::string& text) {
        platform::MessageBoxSpec box;
        box.text = text;
        platform::ask_message_box(box);
    };
    environment.ask_install = [](const std::string& text) {
        platform::MessageBoxSpec box;
        box.text = text;
        box.buttons = {"Restart Now", "Later"};
        return platform::ask_message_box(box);
    };
    environment.start_installer = [](const std::filesystem::path& installer,
                                     const std::vector<std::string>& arguments) {
        return platform::spawn_program(installer.string(), arguments);
    };
    return environment;
}

bool check_for_updates(bool interactive) {
    // exchange sets the flag and returns its old value in one step, so of two simultaneous callers
    // one goes on and the other gets false.
    if (g_check_running.exchange(true))
        return false;
    bool started = platform::spawn_thread("update-check", [interactive] {
        // The flag is cleared however the check ends, also by an exception.
        struct Clear {
            ~Clear() { g_check_running.store(false); }
        } clear;
        perform_update_check(program_environment(), interactive);
    });
    if (!started) {
        // Without a thread no Clear object was made, so the flag has to be reset here or later
        // checks would be refused.
        g_check_running.store(false);
        log_line("[update] the check's thread did not start");
    }
    return started;
}

void update_check_loop() {
    std::this_thread::sleep_for(std::chrono::seconds(5));
    while (true) {
        // Returns at once, so the 6 hours count from the start of a check. If that check still
        // waits at its prompt by then, this round is skipped.
        check_for_updates(false);
        std::this_thread::sleep_for(std::chrono::hours(6));
    }
}

} // namespace update
