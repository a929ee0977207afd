#pragma once

#include "update/feed.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace update {

inline constexpr std::uint64_t APP_BUILD = 11;
inline constexpr const char* APP_VERSION = "1.4.2";
inline constexpr std::uint64_t TEXT_MAX_BYTES = 1 << 20;
// The installer's cap when neither the feed nor the server says its length.
inline constexpr std::uint64_t INSTALLER_MAX_BYTES = 512ull << 20;

inline constexpr const char* CANT_CHECK_TEXT = "Quillon can\u2019t check for updates right\u00a0now.";
inline constexpr const char* UP_TO_DATE_TEXT = "You\u2019re up to\u00a0date.";

// What a check reaches beyond its own logic, so that the flow can run against fakes.
struct UpdateEnvironment {
    std::string feed_url;
    std::string public_key_base64;
    // A CA bundle trusted in place of the system's (test builds only); empty for the system's.
    std::string ca_file;
    // The private folder the installer is saved in.
    std::function<std::expected<std::filesystem::path, std::string>()> download_folder;
    // Shows a message with one OK button and waits.
    std::function<void(const std::string& text)> show_message;
    // Shows the install prompt and returns the label pressed ("" when closed).
    std::function<std::string(const std::string& text)> ask_install;
    // Starts the installer with its arguments, without waiting for it.
    std::function<std::expected<void, std::string>(const std::filesystem::path& installer,
                                                   const std::vector<std::string>& arguments)>
        start_installer;
};

// The environment of the running program: the build's feed address and key, message boxes, the
// private cache folder, the program starter.
UpdateEnvironment program_environment();

// One GET of a text resource over https, at most 1 MiB, decoded as UTF-8 with U+FFFD for invalid
// sequences. Errors: "only https", the client's text, "HTTP {status}", "too large".
std::expected<std::string, std::string> fetch_text(const std::string& url, const std::string& ca_file);

// The whole check on the calling thread: the feed, the choice, the download, its verification,
// the saving and the prompt.
void perform_update_check(const UpdateEnvironment& environment, bool interactive);

// Starts one check on its own thread unless one is running. Returns at once; false when nothing
// was started (a check runs, or no thread could start).
bool check_for_updates(bool interactive);

// The body of the update thread: a check 5 s after start, then every 6 hours.
void update_check_loop();

} // namespace update
