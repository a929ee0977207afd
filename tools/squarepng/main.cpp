// squarepng: plays hits into a square and writes the frames it shows as PNG files, so that a
// person can look at what a theme does without starting the program.
//
//   squarepng [--theme NAME] [--hits TIME:PAD[:STRENGTH],...] [--from MS] [--frames N] [--step MS]
//             [--seed N] [--cell PX] [--out DIR] [--sheet FILE]
//
// The square is created at time 0 (so it falls asleep at 1001 ms unless played). PAD is 0..8 or one
// of 808, shaker, crash, hat, openhat, rim, kick, snare, clap. Frames start at --from (default: the
// first hit) and are --step ms apart. --out writes frame_000.png, frame_001.png, ...; --sheet writes
// all frames side by side in one picture, ten to a row.
#include "square/grid.h"
#include "square/square.h"

#include <algorithm>
#include <cairo.h>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace square;

// The time is in milliseconds on the square's own clock, which starts at 0 when main creates the
// state. The strength stays 1 when the item on the command line has no third field.
struct Hit {
    double time_ms = 0;
    int pad = 0;
    double strength = 1;
};

// With only an output given, these defaults play one snare at 1000 ms and show 40 frames from
// there, 25 ms apart, so the last one is at 1975 ms.
struct Options {
    SquareTheme theme = SquareTheme::Ripples;
    std::vector<Hit> hits = {{1000, PAD_SNARE, 1}};
    // Empty means that --from was not given, which main must tell apart from an explicit 0: only
    // then does it start at the first hit.
    std::optional<double> from_ms;
    int frames = 40;
    double step_ms = 25;
    std::uint64_t seed = 1;
    int cell_px = 16;
    std::string out_dir;
    std::string sheet;
};

// The position of a word is its pad number, because pad_of returns the index it matched. The order
// must stay that of the pads.
constexpr std::string_view PAD_WORDS[PAD_COUNT] = {"808", "shaker", "crash", "hat", "openhat",
                                                   "rim", "kick",   "snare", "clap"};
constexpr int GAP_PX = 2;
constexpr int SHEET_COLUMNS = 10;
constexpr std::uint32_t BACKGROUND = 0x0E0E0E;
constexpr std::uint32_t DARK_CELL = 0x1C1C1C;

// Succeeds only when the whole text is a number: "12x", an empty text and a leading space or plus
// sign all give nullopt, as does a value that T cannot hold. A minus sign is refused too when T is
// unsigned, as it is for the seed.
template <typename T> std::optional<T> number(std::string_view text) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The words are tried before the numbers because "808" is both: as a word it is pad 0, as a number
// it would be out of range.
std::optional<int> pad_of(std::string_view text) {
    for (int p = 0; p < PAD_COUNT; ++p)
        if (text == PAD_WORDS[p])
            return p;
    if (auto index = number<int>(text); index && *index >= 0 && *index < PAD_COUNT)
        return index;
    return std::nullopt;
}

// One bad item rejects the whole list. An empty text gives an empty list, and a comma at the very
// end is accepted, but an empty item before another comma has no colon and fails.
std::optional<std::vector<Hit>> parse_hits(std::string_view text) {
    std::vector<Hit> hits;
    while (!text.empty()) {
        const std::string_view item = text.substr(0, text.find(','));
        // Drops the item and its comma. The last item has no comma, so size + 1 would reach one
        // past the end, which remove_prefix does not allow; the minimum stops it there.
        text.remove_prefix(std::min(text.size(), item.size() + 1));
        const auto first = item.find(':');
        if (first == std::string_view::npos)
            return std::nullopt;
        const auto second = item.find(':', first + 1);
        Hit hit;
        const auto time = number<double>(item.substr(0, first));
        // The pad lies between the two colons. In "1200:7:0.5" they are at 4 and 6, so the length
        // is 6 - 4 - 1 = 1. Without a second colon the length is npos, which substr takes as "to
        // the end".
        const auto pad =
            pad_of(item.substr(first + 1, second == std::string_view::npos ? second : second - first - 1));
        if (!time || !pad)
            return std::nullopt;
        hit.time_ms = *time;
        hit.pad = *pad;
        if (second != std::string_view::npos) {
            const auto strength = number<double>(item.substr(second + 1));
            if (!strength)
                return std::nullopt;
            hit.strength = *strength;
        }
        hits.push_back(hit);
    }
    // main walks the hits once with an index that only moves forward, so they must be in time
    // order whatever order they were typed in. The stable sort keeps hits of the same time in the
    // order given.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const Hit& a, const Hit& b) { return a.time_ms < b.time_ms; });
    return hits;
}

int usage(const char* problem) {
    std::fprintf(stderr,
                 "squarepng: %s\n"
                 "usage: squarepng [--theme NAME] [--hits TIME:PAD[:STRENGTH],...] [--from MS] [--frames N]\n"
                 "                 [--step MS] [--seed N] [--cell PX] [--out DIR] [--sheet FILE]\n"
                 "themes: Ripples Face Runner Fireworks Stars Fighters Drummer Aquarium\n"
                 "pads: 0..8 or 808 shaker crash hat openhat rim kick snare clap\n",
                 problem);
    return 2;
}

// Returns nullopt with `problem` set to a text for usage, or the full options. Options are read in
// pairs of flag and value, a repeated flag overrides the earlier one, and the first error ends the
// reading.
std::optional<Options> parse(int argc, char** argv, const char*& problem) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view flag = argv[i];
        // This comes before the flag is looked at, so an unknown flag in last place is reported as
        // lacking a value.
        if (i + 1 >= argc) {
            problem = "every option needs a value";
            return std::nullopt;
        }
        const std::string_view value = argv[++i];
        bool ok = true;
        if (flag == "--theme") {
            const auto theme = theme_from_name(value);
            ok = theme.has_value();
            // The fallbacks in this and the following branches never reach the caller: when the
            // value is bad, `ok` is false and the whole of `o` is dropped below.
            o.theme = theme.value_or(o.theme);
        } else if (flag == "--hits") {
            auto hits = parse_hits(value);
            ok = hits.has_value();
            o.hits = hits.value_or(o.hits);
        } else if (flag == "--from") {
            o.from_ms = number<double>(value);
            ok = o.from_ms.has_value();
        } else if (flag == "--frames") {
            const auto n = number<int>(value);
            // The count sizes the vector of frames in main, and at least one frame is needed for a
            // sheet to have a column and a row.
            ok = n && *n > 0 && *n <= 10000;
            o.frames = n.value_or(0);
        } else if (flag == "--step") {
            const auto step = number<double>(value);
            ok = step && *step > 0;
            o.step_ms = step.value_or(0);
        } else if (flag == "--seed") {
            const auto seed = number<std::uint64_t>(value);
            ok = seed.has_value();
            o.seed = seed.value_or(0);
        } else if (flag == "--cell") {
            const auto px = number<int>(value);
            ok = px && *px >= 2 && *px <= 256;
            o.cell_px = px.value_or(0);
        } else if (flag == "--out") {
            o.out_dir = value;
        } else if (flag == "--sheet") {
            o.sheet = value;
        } else {
            problem = "unknown option";
            return std::nullopt;
        }
        if (!ok) {
            problem = "bad value for an option";
            return std::nullopt;
        }
    }
    // Checked after the loop because the two outputs may come in any order and either one is
    // enough.
    if (o.out_dir.empty() && o.sheet.empty()) {
        problem = "nothing to write: give --out, --sheet or both";
        return std::nullopt;
    }
    return o;
}

// Takes 0xRRGGBB and scales each byte to the 0..1 range that cairo expects: 0x0E is 14, so 14 /
// 255 gives about 0.055.
void rgb(cairo_t* cr, std::uint32_t colour) {
    cairo_set_source_rgb(cr, ((colour >> 16) & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
                         (colour & 0xFF) / 255.0);
}

// Each cell brings the gap before it, and one more gap closes the far edge, so the border is as
// wide as the space between cells. At the default cell size that is 18 px a cell plus 2.
// paint_frame places its cells by the same sum, so the two must change together.
int frame_px(const Options& o) {
    return GRID_SIZE * (o.cell_px + GAP_PX) + GAP_PX;
}

// Paints a frame with its top-left corner at (x, y): dark cells, then each lit cell's colour at its
// alpha over the dark cell, as LEDs behind a smoked glass would look.
void paint_frame(cairo_t* cr, const Options& o, const SquareFrame& frame, double x, double y) {
    rgb(cr, BACKGROUND);
    cairo_rectangle(cr, x, y, frame_px(o), frame_px(o));
    cairo_fill(cr);
    for (int row = 0; row < GRID_SIZE; ++row)
        for (int column = 0; column < GRID_SIZE; ++column) {
            // With 16 px cells, column 0 covers 2 to 18 and column 1 starts at 2 + 18 = 20, which
            // leaves the 2 px gap.
            const double cx = x + GAP_PX + column * (o.cell_px + GAP_PX);
            const double cy = y + GAP_PX + row * (o.cell_px + GAP_PX);
            cairo_rectangle(cr, cx, cy, o.cell_px, o.cell_px);
            rgb(cr, DARK_CELL);
            // Keeps the rectangle as the current path, so that a lit cell can be filled over
            // exactly the same area without naming it again.
            cairo_fill_preserve(cr);
            const SquareCell& cell = frame[cell_index(column, row)];
            if (cell.lit) {
                const std::uint32_t c = cell.colour;
                cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                                      (c & 0xFF) / 255.0, std::clamp(cell.alpha, 0.0, 1.0));
                cairo_fill_preserve(cr);
            }
            // The preserved path has to go before the next cell. Otherwise the rectangles would
            // pile up and each fill would paint over the cells already finished.
            cairo_new_path(cr);
        }
}

// Reports a failure itself, so callers only have to clean up and return 1.
bool write_png(cairo_surface_t* surface, const std::string& path) {
    const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    if (status != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "squarepng: cannot write %s: %s\n", path.c_str(),
                     cairo_status_to_string(status));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const char* problem = "";
    const std::optional<Options> parsed = parse(argc, argv, problem);
    if (!parsed)
        return usage(problem);
    const Options& o = *parsed;

    // Play the hits and keep every frame.
    SquareState state = new_square_state(0, o.seed);
    set_square_theme(state, o.theme);
    // The list of hits is empty only when --hits was given an empty text; the frames then start at
    // 0.
    const double from = o.from_ms.value_or(o.hits.empty() ? 0 : o.hits.front().time_ms);
    std::vector<SquareFrame> frames(std::size_t(o.frames));
    std::size_t next_hit = 0;
    for (int k = 0; k < o.frames; ++k) {
        const double now = from + o.step_ms * k;
        // Plays all hits due by this frame before drawing it, each at its own time and not at the
        // frame's. With hits at 1000 and 1030 and frames every 25 ms from 1000, frame 0 shows the
        // first, frame 1 (1025) adds nothing and frame 2 (1050) plays the second as of 1030. Hits
        // before --from are all played ahead of the first frame, so their after-effects still
        // show.
        for (; next_hit < o.hits.size() && o.hits[next_hit].time_ms <= now; ++next_hit)
            square_on_hit(state, o.hits[next_hit].pad, o.hits[next_hit].time_ms, o.hits[next_hit].strength);
        draw_square(frames[std::size_t(k)], state, now);
    }

    const int side = frame_px(o);
    if (!o.out_dir.empty()) {
        // The error code form reports a failure here instead of throwing. A folder that already
        // exists is no error.
        std::error_code error;
        std::filesystem::create_directories(o.out_dir, error);
        if (error) {
            std::fprintf(stderr, "squarepng: cannot create %s: %s\n", o.out_dir.c_str(),
                         error.message().c_str());
            return 1;
        }
        // One surface serves all the files: paint_frame fills its full square with the background
        // first, so nothing of the previous frame is left.
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, side, side);
        cairo_t* cr = cairo_create(surface);
        bool ok = true;
        for (std::size_t k = 0; k < frames.size() && ok; ++k) {
            paint_frame(cr, o, frames[k], 0, 0);
            char name[32];
            // Three digits are a minimum: frame 1000 becomes frame_1000.png. parse allows at most
            // 10000 frames, so the longest name has four digits and fits the buffer.
            std::snprintf(name, sizeof name, "frame_%03zu.png", k);
            ok = write_png(surface, (std::filesystem::path(o.out_dir) / name).string());
        }
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        if (!ok)
            return 1;
    }
    if (!o.sheet.empty()) {
        const int columns = std::min(o.frames, SHEET_COLUMNS);
        // Rounds up, so that a partly filled last row gets its space: 40 frames give 49 / 10 = 4
        // rows, 41 give 5.
        const int rows = (o.frames + SHEET_COLUMNS - 1) / SHEET_COLUMNS;
        constexpr int SPACING = 6;
        cairo_surface_t* surface = cairo_image_surface_create(
            CAIRO_FORMAT_RGB24, columns * (side + SPACING) + SPACING, rows * (side + SPACING) + SPACING);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
        cairo_paint(cr);
        // Fills the sheet row by row: frame 23 goes to column 3 of row 2. The offsets repeat the
        // sum in the surface's size, so each picture has grey on all sides.
        for (int k = 0; k < o.frames; ++k)
            paint_frame(cr, o, frames[std::size_t(k)], SPACING + (k % SHEET_COLUMNS) * (side + SPACING),
                        SPACING + (k / SHEET_COLUMNS) * (side + SPACING));
        const bool ok = write_png(surface, o.sheet);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        if (!ok)
            return 1;
    }
    return 0;
}
