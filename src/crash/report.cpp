/*
 * Turns what earlier runs left in the crash folder into a mail link. The names from
 * list_crash_folder feed offer_title, which words the question, and build_crash_report, which
 * joins the crash files and the end of the log into one redacted text. crash_mail_link then
 * shortens and encodes that text. delete_crash_files removes the files the report is read from, so
 * it must come after build_crash_report. No state is kept between calls.
 */
#include "crash/report.h"

#include "base/utf8.h"
#include "crash/log.h"
#include "crash/version.h"

#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <sys/utsname.h>

#ifndef QUILLON_SUPPORT_EMAIL
// A build can define this macro itself. The value enters the link without percent_encode, so it
// must already be valid there.
#define QUILLON_SUPPORT_EMAIL "support@halvane.audio"
#endif

namespace crash {
namespace {

// Written by build_crash_report and searched for by truncate_log_for_report, which splits the text
// here. The format string at the end of that function repeats the wording, so the two must change
// together.
constexpr std::string_view LOG_MARKER = "\nLast log lines:\n";
constexpr std::size_t REPORT_LOG_LINES = 40;

#if defined(__x86_64__)
constexpr const char* ARCHITECTURE = "x86_64";
#elif defined(__aarch64__)
constexpr const char* ARCHITECTURE = "aarch64";
#else
constexpr const char* ARCHITECTURE = "?";
#endif

// An empty file gives an empty string, not nullopt, so callers can tell it from one that cannot be
// opened.
std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return text;
}

// Lines end at "\n", a "\r" before it dropped; a last line without "\n" counts.
std::vector<std::string_view> split_lines(std::string_view text) {
    // The views point into the text, which must outlive them. "a\n\nb\n" gives "a", "" and "b",
    // with no empty line after the last "\n".
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        std::string_view line = text.substr(pos, end == std::string_view::npos ? end : end - pos);
        if (end != std::string_view::npos && line.ends_with('\r'))
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        pos = end + 1;
    }
    return lines;
}

// UTF-8 bytes of the form 10xxxxxx continue a character, so counting the other bytes counts
// characters: "é" is C3 A9 and counts once.
bool is_continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::size_t char_count(std::string_view text) {
    std::size_t n = 0;
    for (char c : text)
        n += is_continuation(c) ? 0 : 1;
    return n;
}

// The first `count` characters of the text.
std::string_view first_chars(std::string_view text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (is_continuation(text[i]))
            continue;
        // The cut waits for the next character's first byte, so no character is split: two
        // characters of "aéb" are its first three bytes.
        if (seen == count)
            return text.substr(0, i);
        ++seen;
    }
    return text;
}

// Strips one pair of matching quotes and drops the backslash before an escaped character. An
// unquoted value comes back as a view of the input, a quoted one as a view of storage, valid only
// until storage changes.
std::string_view unquote(std::string_view value, std::string& storage) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
        storage.clear();
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '\\' && i + 1 < value.size())
                ++i;
            storage.push_back(value[i]);
        }
        return storage;
    }
    return value;
}

} // namespace

// The order is whatever the directory walk yields, not the order of the crashes.
std::vector<std::string> list_crash_folder(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error)
        return names;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error)
            break;
        names.push_back(it->path().filename().string());
    }
    return names;
}

bool is_crash_file(std::string_view name) {
    return name.size() > 5 &&
           (name.starts_with("panic-") || name.starts_with("fault-") || name.starts_with("ended-"));
}

// Names without a panic- or fault- file, even an empty list, give the milder title, so this does
// not tell whether there is anything to offer.
std::string offer_title(const std::vector<std::string>& names) {
    for (const std::string& name : names)
        if (name.size() > 5 && (name.starts_with("panic-") || name.starts_with("fault-")))
            return TITLE_QUIT_UNEXPECTEDLY;
    return TITLE_DID_NOT_CLOSE;
}

std::string os_text(std::string_view os_release, std::string_view kernel_release) {
    std::string pretty = "?";
    std::string storage;
    for (std::string_view line : split_lines(os_release)) {
        if (!line.starts_with("PRETTY_NAME="))
            continue;
        // 12 is the length of "PRETTY_NAME=". The value may point into storage, which the next
        // match overwrites, hence the copy into pretty. A later usable line replaces an earlier
        // one.
        std::string_view value = unquote(line.substr(12), storage);
        if (!value.empty() && base::is_valid_utf8(value))
            pretty = std::string(value);
    }
    std::string kernel =
        kernel_release.empty() || !base::is_valid_utf8(kernel_release) ? "?" : std::string(kernel_release);
    return fmt::format("{} (kernel {})", pretty, kernel);
}

std::string current_os_text() {
    // The second file counts only when the first cannot be read; an empty first file still wins
    // and leaves the name as "?".
    std::string os_release =
        read_file("/etc/os-release").value_or(read_file("/usr/lib/os-release").value_or(""));
    utsname names{};
    std::string kernel = uname(&names) == 0 ? names.release : "";
    return os_text(os_release, kernel);
}

std::string build_crash_report(const std::filesystem::path& folder, const std::vector<std::string>& names,
                               std::string_view os) {
    std::string report =
        fmt::format("{} {} ({}), {}, {}\n\n", PRODUCT_NAME, APP_VERSION, APP_BUILD, os, ARCHITECTURE);
    for (const std::string& name : names) {
        if (name.size() <= 5)
            continue;
        if (name.starts_with("panic-") || name.starts_with("fault-")) {
            std::optional<std::string> content = read_file(folder / name);
            // Content that is not UTF-8 is left out whole, so that one damaged file does not spoil
            // the encoding of the report; its line break is still added.
            if (content && base::is_valid_utf8(*content))
                report += *content;
            report += "\n";
        } else if (name.starts_with("ended-")) {
            report += fmt::format("A run ended without quitting ({}).\n", name);
        }
    }
    // Added even when log.txt is missing, so that the shortening step still finds where the log
    // part begins.
    report += LOG_MARKER;
    if (std::optional<std::string> log_text = read_file(folder / "log.txt");
        log_text && base::is_valid_utf8(*log_text)) {
        std::vector<std::string_view> lines = split_lines(*log_text);
        std::size_t first = lines.size() > REPORT_LOG_LINES ? lines.size() - REPORT_LOG_LINES : 0;
        for (std::size_t i = first; i < lines.size(); ++i) {
            if (i > first)
                report += "\n";
            report += lines[i];
        }
    }
    // Redacting the finished text covers the crash files, the system text and the log lines in one
    // pass.
    return redact_user_profile(report);
}

std::string truncate_log_for_report(std::string_view text, std::size_t budget) {
    if (char_count(text) <= budget)
        return std::string(text);
    std::string_view head = text;
    std::string_view tail;
    if (std::size_t marker = text.find(LOG_MARKER); marker != std::string_view::npos) {
        head = text.substr(0, marker);
        tail = text.substr(marker + LOG_MARKER.size());
    }
    std::string_view kept_head = first_chars(head, 2 * budget / 3);
    const std::size_t head_chars = char_count(kept_head);
    // The 40 characters set aside cover the 19 of the joining text below. A budget of 1800 with a
    // long head keeps 1200 characters of it and leaves 560 for log lines; a budget too small for
    // the reserve leaves none.
    const std::size_t room = budget > head_chars + 40 ? budget - head_chars - 40 : 0;
    std::vector<std::string_view> lines = split_lines(tail);
    std::size_t taken_chars = 0;
    std::size_t first_taken = lines.size();
    // Walks back from the newest line and stops at the first that does not fit, so the kept lines
    // are an unbroken end of the log. The extra 1 pays for each line's break.
    while (first_taken > 0) {
        std::size_t length = char_count(lines[first_taken - 1]);
        if (taken_chars + length + 1 > room)
            break;
        taken_chars += length + 1;
        --first_taken;
    }
    std::string kept_tail;
    for (std::size_t i = first_taken; i < lines.size(); ++i) {
        if (i > first_taken)
            kept_tail += "\n";
        kept_tail += lines[i];
    }
    return fmt::format("{}\n\u2026\nLast log lines:\n{}", kept_head, kept_tail);
}

std::string percent_encode(std::string_view text) {
    std::string out;
    // Three bytes for each input byte is the worst case, so the string never grows again: a space
    // becomes "%20".
    out.reserve(text.size() * 3);
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool kept = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                          (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                          byte == '~';
        if (kept)
            out.push_back(c);
        else
            out += fmt::format("%{:02X}", byte);
    }
    return out;
}

std::string fit_mail_body(std::string_view report) {
    std::size_t budget = 1800;
    std::string body = percent_encode(truncate_log_for_report(report, budget));
    // The budget counts characters but the limit counts encoded bytes, and one character can take
    // many: "…" alone becomes the nine bytes "%E2%80%A6". So the size is only known after
    // encoding, and each try starts again from the full report.
    while (body.size() > MAIL_BODY_MAX_BYTES && budget > 300) {
        budget -= 100;
        body = percent_encode(truncate_log_for_report(report, budget));
    }
    return body;
}

std::string crash_mail_link(std::string_view report) {
    std::string subject = fmt::format("{} {} crash report", PRODUCT_NAME, APP_VERSION);
    return fmt::format("mailto:{}?subject={}&body={}", QUILLON_SUPPORT_EMAIL, percent_encode(subject),
                       fit_mail_body(report));
}

void delete_crash_files(const std::filesystem::path& folder, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        // Filtering again lets a caller pass the whole folder listing. Files that appeared after
        // the listing are not in the names and stay.
        if (!is_crash_file(name))
            continue;
        std::error_code ignored;
        std::filesystem::remove(folder / name, ignored);
    }
}

} // namespace crash
