#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace crash {

// The offer's dialog (U+00A0 keeps "last time" and "no names." together).
inline constexpr const char* TITLE_QUIT_UNEXPECTEDLY = "Quillon quit unexpectedly last\u00A0time";
inline constexpr const char* TITLE_DID_NOT_CLOSE = "Quillon didn\u2019t close normally last\u00A0time";
inline constexpr const char* OFFER_TEXT =
    "Send a report to Halvane so it can be fixed? It says what Quillon was doing when it stopped, and "
    "nothing about your sounds: no audio, no\u00A0names.";
inline constexpr const char* SEND_REPORT_BUTTON = "Send report\u2026";
inline constexpr const char* NOT_NOW_BUTTON = "Not now";

// The crash folder's file names in listing order; empty when it cannot be listed.
std::vector<std::string> list_crash_folder(const std::filesystem::path& folder);

// A panic-, fault- or ended- file: evidence that an earlier run ended badly.
bool is_crash_file(std::string_view name);

// The dialog's title: "quit unexpectedly" when a panic- or fault- file is among the names.
std::string offer_title(const std::vector<std::string>& names);

// "<PRETTY_NAME of os-release> (kernel <release>)", "?" for a part that is missing.
std::string os_text(std::string_view os_release, std::string_view kernel_release);
// The same for this machine: /etc/os-release (else /usr/lib/os-release) and uname.
std::string current_os_text();

// The report that is mailed: the header, each panic and fault report and each run that ended
// without quitting, in the order of the names, then the last 40 lines of log.txt; the home folder
// blanked out.
std::string build_crash_report(const std::filesystem::path& folder, const std::vector<std::string>& names,
                               std::string_view os);

// A text of more than `budget` characters shortened to its first two thirds of the budget and as
// many whole last log lines as fit in the rest, with "…" between them.
std::string truncate_log_for_report(std::string_view text, std::size_t budget);

// Every byte but A–Z, a–z, 0–9 and "-._~" as "%XX".
std::string percent_encode(std::string_view text);

inline constexpr std::size_t MAIL_BODY_MAX_BYTES = 1900;
// The report shortened and encoded to at most MAIL_BODY_MAX_BYTES bytes: budgets from 1800
// characters down by 100, never below 300 (the last try is sent even when it is still longer).
std::string fit_mail_body(std::string_view report);

// "mailto:<support address>?subject=<…>&body=<…>" for the report.
std::string crash_mail_link(std::string_view report);

// Deletes those of the names that are crash files; log.txt and run markers stay. Errors ignored.
void delete_crash_files(const std::filesystem::path& folder, const std::vector<std::string>& names);

} // namespace crash
