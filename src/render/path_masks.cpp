#include "render/path_masks.h"

#include "render/cairo_helpers.h"

#include <algorithm>
#include <bit>
#include <cairo.h>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace render {
namespace {

// A thread's masks are dropped together once they take more than this.
constexpr std::size_t MASK_CACHE_BYTES = std::size_t(16) << 20;
// Paths whose box has more pixels than this are not kept.
constexpr double MOST_MASK_PIXELS = 4.0 * 1024 * 1024;
// Paths seen once are remembered by their hash only; the memory is forgotten whole past this.
constexpr std::size_t MOST_SEEN = 4096;
// A run of whole coverage shorter than this is kept as bytes.
constexpr int SHORTEST_WHOLE_RUN = 8;

// What a path's mask is keyed by: its elements, its transform and its fill rule, bit for bit.
struct MaskKey {
    std::vector<std::uint64_t> words;
    std::uint64_t hash = 0;

    bool operator==(const MaskKey& other) const { return hash == other.hash && words == other.words; }
};

struct MaskKeyHash {
    std::size_t operator()(const MaskKey& k) const { return std::size_t(k.hash); }
};

// How a mask's path is painted: filled by a rule, or stroked.
struct Paint {
    bool even_odd = false;
    const draw::StrokeStyle* stroke = nullptr;
};

void key_of(const draw::Path& path, const draw::Transform& full, const Paint& paint, MaskKey& key) {
    key.words.clear();
    if (const draw::StrokeStyle* s = paint.stroke) {
        key.words.push_back(2 | std::uint64_t(s->join) << 8 | std::uint64_t(s->start_cap) << 16 |
                            std::uint64_t(s->end_cap) << 24 | std::uint64_t(s->dash_count) << 32);
        for (double v : {s->width, s->miter_limit, s->dash_offset, s->dashes[0], s->dashes[1], s->dashes[2],
                         s->dashes[3]})
            key.words.push_back(std::bit_cast<std::uint64_t>(v));
    } else {
        key.words.push_back(paint.even_odd ? 1 : 0);
    }
    for (double v : {full.a, full.b, full.c, full.d, full.e, full.f})
        key.words.push_back(std::bit_cast<std::uint64_t>(v));
    for (const draw::PathElement& el : path) {
        key.words.push_back(std::uint64_t(el.verb));
        for (int i = 0; i < draw::point_count(el.verb); ++i) {
            key.words.push_back(std::bit_cast<std::uint64_t>(el.points[std::size_t(i)].x));
            key.words.push_back(std::bit_cast<std::uint64_t>(el.points[std::size_t(i)].y));
        }
    }
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (std::uint64_t w : key.words) {
        h ^= w;
        h *= 0x100000001B3ull;
        h ^= h >> 29;
    }
    key.hash = h;
}

// The canvas box that holds every pixel the paint can cover: the transformed control points (the
// curves lie inside their hull), grown by how far a stroke reaches, with a margin. False when a
// point is not finite or the box is too large to keep.
bool mask_box(const draw::Path& path, const draw::Transform& full, const Paint& paint, int& x0, int& y0,
              int& x1, int& y1) {
    double lx = INFINITY, ly = INFINITY, hx = -INFINITY, hy = -INFINITY;
    for (const draw::PathElement& el : path) {
        for (int i = 0; i < draw::point_count(el.verb); ++i) {
            const draw::Point p = full.apply(el.points[std::size_t(i)]);
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                return false;
            lx = std::min(lx, p.x);
            ly = std::min(ly, p.y);
            hx = std::max(hx, p.x);
            hy = std::max(hy, p.y);
        }
    }
    if (!(lx <= hx) || !(ly <= hy))
        return false;
    if (const draw::StrokeStyle* s = paint.stroke) {
        // Half the width, times the miter limit for mitred joins (square caps reach less), under
        // the transform's largest stretch.
        const double stretch =
            std::sqrt(full.a * full.a + full.b * full.b + full.c * full.c + full.d * full.d);
        const double reach = s->width / 2 * std::max(s->miter_limit, 2.0) * stretch;
        if (!std::isfinite(reach))
            return false;
        lx -= reach;
        ly -= reach;
        hx += reach;
        hy += reach;
    }
    // The rasteriser cuts a path that reaches past its surface at the surface's edges, which moves
    // its coverage along them a little; a path reaching past the canvas's top or left is left to
    // it, so that a whole render keeps its pixels. (The canvas's other edges are not known here.)
    if (lx < 0 || ly < 0)
        return false;
    constexpr double LIMIT = 1 << 22;
    if (!(std::abs(lx) < LIMIT && std::abs(ly) < LIMIT && std::abs(hx) < LIMIT && std::abs(hy) < LIMIT))
        return false;
    x0 = int(std::floor(lx)) - 2;
    y0 = int(std::floor(ly)) - 2;
    x1 = int(std::ceil(hx)) + 2;
    y1 = int(std::ceil(hy)) + 2;
    return double(x1 - x0) * double(y1 - y0) <= MOST_MASK_PIXELS;
}

// The rows of an 8-bit coverage as runs.
void encode(const std::uint8_t* data, int stride, int width, int height, int x0, PathMask& mask) {
    mask.rows.assign(1, 0);
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* line = data + std::ptrdiff_t(row) * stride;
        int x = 0;
        while (x < width) {
            if (line[x] == 0) {
                ++x;
                continue;
            }
            // A stretch of covered pixels, cut into whole runs and byte runs.
            int end = x;
            while (end < width && line[end] != 0)
                ++end;
            int at = x;
            while (at < end) {
                int whole = at;
                while (whole < end && line[whole] == 255)
                    ++whole;
                if (whole - at >= SHORTEST_WHOLE_RUN) {
                    mask.runs.push_back({x0 + at, whole - at, PathMask::WHOLE});
                    at = whole;
                    continue;
                }
                // Bytes up to the next long enough whole run.
                int next = at;
                while (next < end) {
                    int w = next;
                    while (w < end && line[w] == 255)
                        ++w;
                    if (w - next >= SHORTEST_WHOLE_RUN)
                        break;
                    next = std::max(w, next + 1);
                }
                mask.runs.push_back({x0 + at, next - at, std::int32_t(mask.bytes.size())});
                mask.bytes.insert(mask.bytes.end(), line + at, line + next);
                at = next;
            }
            x = end;
        }
        mask.rows.push_back(std::uint32_t(mask.runs.size()));
    }
}

// The coverage of the fill as the rasteriser computes it: the path filled with an opaque colour on
// a clear 8-bit surface, whose every byte is then the coverage of its pixel.
std::unique_ptr<PathMask> render_mask(const draw::Path& path, const draw::Transform& full, const Paint& paint,
                                      int x0, int y0, int x1, int y1) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, x1 - x0, y1 - y0);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_set_device_offset(surface, -double(x0), -double(y0));
    cairo_t* cr = cairo_create(surface);
    const cairo_matrix_t m = cairo_matrix_of(full);
    cairo_set_matrix(cr, &m);
    std::unique_ptr<PathMask> mask;
    if (append_path(cr, path)) {
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        if (paint.stroke) {
            set_stroke(cr, *paint.stroke);
            cairo_stroke(cr);
        } else {
            cairo_set_fill_rule(cr, paint.even_odd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
            cairo_fill(cr);
        }
        cairo_surface_flush(surface);
        mask = std::make_unique<PathMask>();
        mask->y0 = y0;
        encode(cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface), x1 - x0,
               y1 - y0, x0, *mask);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return mask;
}

class MaskCache {
  public:
    const PathMask* get(const draw::Path& path, const draw::Transform& full, const Paint& paint) {
        key_of(path, full, paint, m_key);
        if (auto it = m_masks.find(m_key); it != m_masks.end())
            return it->second.get();
        // A path is kept the second time it is filled: one filled once (a frame of an animation)
        // costs only its hash.
        if (m_seen.insert(m_key.hash).second) {
            if (m_seen.size() > MOST_SEEN)
                m_seen.clear();
            return nullptr;
        }
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        if (!mask_box(path, full, paint, x0, y0, x1, y1))
            return nullptr;
        std::unique_ptr<PathMask> mask = render_mask(path, full, paint, x0, y0, x1, y1);
        if (!mask)
            return nullptr;
        const std::size_t bytes = mask->bytes.size() + mask->runs.size() * sizeof(PathMask::Run) +
                                  mask->rows.size() * 4 + m_key.words.size() * 8 + sizeof(PathMask);
        if (m_bytes + bytes > MASK_CACHE_BYTES) {
            m_masks.clear();
            m_bytes = 0;
        }
        m_bytes += bytes;
        return m_masks.emplace(m_key, std::move(mask)).first->second.get();
    }

  private:
    MaskKey m_key; // scratch, reused from lookup to lookup
    std::unordered_map<MaskKey, std::unique_ptr<PathMask>, MaskKeyHash> m_masks;
    std::unordered_set<std::uint64_t> m_seen;
    std::size_t m_bytes = 0;
};

MaskCache& thread_masks() {
    thread_local MaskCache cache;
    return cache;
}

} // namespace

const PathMask* fill_mask(const draw::Path& path, const draw::Transform& full, bool even_odd) {
    return thread_masks().get(path, full, {.even_odd = even_odd});
}

const PathMask* stroke_mask(const draw::Path& path, const draw::Transform& full,
                            const draw::StrokeStyle& style) {
    return thread_masks().get(path, full, {.stroke = &style});
}

bool paint_mask(const PixelTarget& target, const PathMask& mask, std::uint32_t colour, Blend blend) {
    const int first = std::max(mask.y0, target.canvas_y);
    const int last = std::min(mask.y0 + mask.height(), target.canvas_y + target.height);
    bool painted = false;
    for_each_run(mask, first, last, target.canvas_x, target.canvas_x + target.width,
                 [&](int y, int x0, int x1, const std::uint8_t* coverage) {
                     std::uint32_t* row = target.pixels +
                                          std::ptrdiff_t(y - target.canvas_y) * target.stride +
                                          (x0 - target.canvas_x);
                     painted = true;
                     if (!coverage)
                         blend_run(row, x1 - x0, 255, colour, blend);
                     else
                         blend_coverage(row, coverage, x1 - x0, colour, blend);
                 });
    return painted;
}

void composite_through_mask(const PixelTarget& target, const PixelTarget& group, const PathMask& mask) {
    // Pixels outside the group are transparent there and leave the target as it is.
    const int first = std::max({mask.y0, target.canvas_y, group.canvas_y});
    const int last =
        std::min({mask.y0 + mask.height(), target.canvas_y + target.height, group.canvas_y + group.height});
    const int left = std::max(target.canvas_x, group.canvas_x);
    const int right = std::min(target.canvas_x + target.width, group.canvas_x + group.width);
    for_each_run(mask, first, last, left, right, [&](int y, int x0, int x1, const std::uint8_t* coverage) {
        std::uint32_t* row = target.pixels + std::ptrdiff_t(y - target.canvas_y) * target.stride;
        const std::uint32_t* source = group.pixels + std::ptrdiff_t(y - group.canvas_y) * group.stride;
        composite_pixels(row + (x0 - target.canvas_x), source + (x0 - group.canvas_x), coverage, x1 - x0);
    });
}

} // namespace render
