/*
 * Keeps a program log of limited length and blanks the home folder out of text. A message goes to
 * standard error first, so it shows even before the crash folder is set. Then, under a lock, the
 * whole file is read, the stamped message is added, the oldest lines beyond the limit are dropped
 * and the file is rewritten. The lock orders the threads of this process only.
 */
#include "crash/log.h"

#include "base/utf8.h"
#include "crash/paths.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <vector>

namespace crash {
namespace {

// Serialises the read, prune and rewrite of log.txt across threads.
std::mutex g_log_lock;

// from must not be empty: an empty one is found at pos each time and the loop would not end. The
// search goes on in the original text, so inserted text is never searched again.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t pos = 0;
    while (true) {
        std::size_t hit = text.find(from, pos);
        if (hit == std::string::npos)
            break;
        out.append(text, pos, hit - pos);
        out.append(to);
        pos = hit + from.size();
    }
    out.append(text, pos, std::string::npos);
    return out;
}

std::int64_t unix_now() {
    timespec ts{};
    // Without a usable clock the stamp falls back to the start of 1970.
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0 || ts.tv_sec < 0)
        return 0;
    return ts.tv_sec;
}

} // namespace

std::string redact_user_profile(std::string_view text) {
    const char* home = std::getenv("HOME");
    if (!home)
        return std::string(text);
    std::string_view profile(home);
    // A very short home such as "/" would match all over the text and ruin it, so the text is then
    // left as it is.
    if (profile.size() <= 3 || !base::is_valid_utf8(profile))
        return std::string(text);
    std::string result = replace_all(std::string(text), profile, "~");
    // The second pass catches the same folder spelled with forward slashes. For a home without
    // backslashes both spellings are equal.
    std::string slashed(profile);
    for (char& c : slashed)
        if (c == '\\')
            c = '/';
    return replace_all(std::move(result), slashed, "~");
}

std::string log_time_stamp(std::int64_t unix_seconds) {
    using namespace std::chrono;
    if (unix_seconds < 0)
        unix_seconds = 0;
    // The stamp is in UTC, with no time zone applied: 86461 gives "1970-01-02 00:01:01".
    sys_seconds t{seconds{unix_seconds}};
    sys_days day = floor<days>(t);
    year_month_day ymd{day};
    hh_mm_ss hms{t - day};
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", int(ymd.year()), unsigned(ymd.month()),
                       unsigned(ymd.day()), hms.hours().count(), hms.minutes().count(),
                       hms.seconds().count());
}

std::string append_log_line(std::string_view old_text, std::string_view line) {
    // An old log that is not valid UTF-8 is discarded whole, and the log starts again with the new
    // line.
    if (!base::is_valid_utf8(old_text))
        old_text = {};
    std::vector<std::string_view> lines;
    // The pieces are views into old_text and line, not copies. "a\r\nb" gives "a" and "b", and a
    // break at the very end adds no empty line.
    auto split_into = [&lines](std::string_view text) {
        std::size_t pos = 0;
        while (pos < text.size()) {
            std::size_t end = text.find('\n', pos);
            std::string_view piece = text.substr(pos, end == std::string_view::npos ? end : end - pos);
            if (end != std::string_view::npos && !piece.empty() && piece.back() == '\r')
                piece.remove_suffix(1);
            lines.push_back(piece);
            if (end == std::string_view::npos)
                break;
            pos = end + 1;
        }
    };
    split_into(old_text);
    // A message holding line breaks becomes several lines, each counted against the limit.
    split_into(line);
    // Drops from the front: were the limit 3, five lines would give first = 2 and keep the last
    // three.
    std::size_t first = lines.size() > LOG_MAX_LINES ? lines.size() - LOG_MAX_LINES : 0;
    std::string out;
    for (std::size_t i = first; i < lines.size(); ++i) {
        out.append(lines[i]);
        out.push_back('\n');
    }
    return out;
}

void append_to_log_file(const std::filesystem::path& file, std::string_view message,
                        std::int64_t unix_seconds) {
    std::string old_text;
    {
        // The inner scope closes the reader before the same file is opened for truncation. A file
        // that does not exist yet leaves old_text empty.
        std::ifstream in(file, std::ios::binary);
        if (in)
            old_text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // After a read error the part already read is not kept.
        if (in.bad())
            old_text.clear();
    }
    std::string line = fmt::format("{} {}", log_time_stamp(unix_seconds), redact_user_profile(message));
    std::string text = append_log_line(old_text, line);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), std::streamsize(text.size()));
}

void log(std::string_view message) {
    // Message and line break go out in one fwrite, which locks the stream, so echoes from several
    // threads do not mix.
    std::string echo(message);
    echo.push_back('\n');
    std::fwrite(echo.data(), 1, echo.size(), stderr);
    std::optional<std::filesystem::path> dir = crash_dir();
    if (!dir)
        return;
    std::lock_guard lock(g_log_lock);
    // The time is taken while the lock is held, so stamps follow the order of the lines as long as
    // the clock is not set back.
    append_to_log_file(*dir / "log.txt", message, unix_now());
}

} // namespace crash
