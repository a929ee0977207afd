#include "render/glyph_runs.h"

#include "render/cairo_helpers.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace render {
namespace {

// Glyph positions are kept to a quarter of a device pixel in each direction.
constexpr int PHASES = 4;
// Glyphs bigger than this (device pixels a side) are drawn as paths rather than cached.
constexpr int MAX_MASK_SIDE = 320;
// A thread's masks are dropped together once they take more than this.
constexpr std::size_t MASK_CACHE_BYTES = std::size_t(16) << 20;

struct MaskKey {
    std::uint64_t font_id;
    std::uint32_t face_index;
    std::uint32_t glyph;
    std::uint32_t size_bits;
    std::uint64_t a, b, c, d; // the linear part of the device transform
    std::uint64_t stroke_bits;
    std::uint8_t phase_x, phase_y;

    bool operator==(const MaskKey&) const = default;
};

struct MaskKeyHash {
    std::size_t operator()(const MaskKey& k) const {
        std::uint64_t h = k.font_id * 0x9E3779B97F4A7C15ull;
        for (std::uint64_t v : {std::uint64_t(k.face_index) << 32 | k.glyph, std::uint64_t(k.size_bits), k.a,
                                k.b, k.c, k.d, k.stroke_bits, std::uint64_t(k.phase_x) << 8 | k.phase_y}) {
            h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        }
        return std::size_t(h);
    }
};

// One glyph's coverage (fill and outline together) at one phase; its top-left corner lies at
// (left, top) from the glyph's whole-pixel origin.
struct GlyphMask {
    std::vector<std::uint8_t> coverage; // width × height bytes
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
    bool too_large = false;
};

cairo_font_options_t* unhinted_options() {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    return options;
}

void set_font(cairo_t* cr, cairo_font_face_t* face, float size, const cairo_font_options_t* options) {
    cairo_set_font_face(cr, face);
    cairo_set_font_size(cr, size);
    cairo_set_font_options(cr, options);
}

class MaskCache {
  public:
    MaskCache()
        : m_options(unhinted_options()), m_scratch_surface(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1)),
          m_scratch(cairo_create(m_scratch_surface)) {}

    ~MaskCache() {
        cairo_destroy(m_scratch);
        cairo_surface_destroy(m_scratch_surface);
        cairo_font_options_destroy(m_options);
    }

    MaskCache(const MaskCache&) = delete;
    MaskCache& operator=(const MaskCache&) = delete;

    // Called before a run, never during one, so that the masks a run uses stay in place.
    void trim() {
        if (m_bytes > MASK_CACHE_BYTES) {
            m_masks.clear();
            m_bytes = 0;
        }
    }

    const GlyphMask& get(const MaskKey& key, cairo_font_face_t* face, float size,
                         const cairo_matrix_t& linear, double stroke_width) {
        if (auto it = m_masks.find(key); it != m_masks.end())
            return it->second;
        GlyphMask mask = render(key, face, size, linear, stroke_width);
        m_bytes += mask.coverage.size() + sizeof(GlyphMask) + sizeof(MaskKey);
        return m_masks.emplace(key, std::move(mask)).first->second;
    }

    const cairo_font_options_t* options() const { return m_options; }

  private:
    GlyphMask render(const MaskKey& key, cairo_font_face_t* face, float size, const cairo_matrix_t& linear,
                     double stroke_width) {
        GlyphMask mask;
        // The outline's extent in device pixels around the glyph's origin.
        cairo_t* s = m_scratch;
        cairo_set_matrix(s, &linear);
        set_font(s, face, size, m_options);
        cairo_new_path(s);
        const cairo_glyph_t glyph{key.glyph, 0, 0};
        cairo_glyph_path(s, &glyph, 1);
        cairo_identity_matrix(s);
        double x0, y0, x1, y1;
        cairo_path_extents(s, &x0, &y0, &x1, &y1);
        cairo_new_path(s);
        if (!(x1 > x0) || !(y1 > y0))
            return mask; // nothing to paint (a space)
        // Room for the outline, anti-aliasing and the phase shift.
        const double norm = std::sqrt(linear.xx * linear.xx + linear.yx * linear.yx + linear.xy * linear.xy +
                                      linear.yy * linear.yy);
        const double margin = (stroke_width > 0 ? stroke_width / 2 * norm : 0) + 2;
        const double left = std::floor(x0 - margin), top = std::floor(y0 - margin);
        const double right = std::ceil(x1 + margin), bottom = std::ceil(y1 + margin);
        if (right - left > MAX_MASK_SIDE || bottom - top > MAX_MASK_SIDE) {
            mask.too_large = true;
            return mask;
        }
        mask.left = int(left);
        mask.top = int(top);
        mask.width = int(right - left);
        mask.height = int(bottom - top);

        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, mask.width, mask.height);
        cairo_t* cr = cairo_create(surface);
        cairo_matrix_t placed = linear;
        placed.x0 = double(key.phase_x) / PHASES - left;
        placed.y0 = double(key.phase_y) / PHASES - top;
        cairo_set_matrix(cr, &placed);
        set_font(cr, face, size, m_options);
        cairo_glyph_path(cr, &glyph, 1);
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        if (stroke_width > 0) {
            cairo_fill_preserve(cr);
            set_stroke(cr, draw::StrokeStyle{.width = stroke_width});
            cairo_stroke(cr);
        } else {
            cairo_fill(cr);
        }
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        const std::uint8_t* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        mask.coverage.resize(std::size_t(mask.width) * std::size_t(mask.height));
        for (int row = 0; row < mask.height; ++row)
            std::memcpy(mask.coverage.data() + std::size_t(row) * std::size_t(mask.width),
                        data + std::ptrdiff_t(row) * stride, std::size_t(mask.width));
        cairo_surface_destroy(surface);
        return mask;
    }

    std::unordered_map<MaskKey, GlyphMask, MaskKeyHash> m_masks;
    std::size_t m_bytes = 0;
    cairo_font_options_t* m_options;
    cairo_surface_t* m_scratch_surface;
    cairo_t* m_scratch;
};

// Per thread: the UI thread and every video frame worker keep their own, so no lock is needed.
MaskCache& thread_masks() {
    thread_local MaskCache cache;
    return cache;
}

struct Placement {
    const GlyphMask* mask;
    int x, y; // device position of the mask's top-left corner
};

struct Scratch {
    std::vector<Placement> placements;
    std::vector<std::uint8_t> coverage;
};

Scratch& thread_scratch() {
    thread_local Scratch scratch;
    return scratch;
}

// Adds the coverage `from` to `into`, as two shapes' coverages combine. Glyph masks overlap only at
// their margins, so eight bytes at a time are mostly copied or passed over.
void unite(std::uint8_t* into, const std::uint8_t* from, int count) {
    const auto one = [](unsigned a, unsigned b) { return std::uint8_t(a + b - (a * b + 127) / 255); };
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        std::uint64_t a, b;
        std::memcpy(&a, into + x, 8);
        std::memcpy(&b, from + x, 8);
        if (b == 0)
            continue;
        if (a == 0) {
            std::memcpy(into + x, from + x, 8);
            continue;
        }
        for (int i = x; i < x + 8; ++i)
            into[i] = one(into[i], from[i]);
    }
    for (; x < count; ++x)
        into[x] = one(into[x], from[x]);
}

// The run as paths: the outlines filled and stroked, inside a group that takes the colour's alpha
// when there is an outline and the colour is translucent.
void replay_as_paths(cairo_t* cr, const draw::GlyphRun& run, const draw::Transform& full,
                     cairo_font_face_t* face) {
    const cairo_matrix_t m = cairo_matrix_of(full);
    cairo_save(cr);
    cairo_set_matrix(cr, &m);
    const bool stroked = run.stroke_width > 0 && finite(run.stroke_width);
    const bool group = stroked && run.colour.a < 1;
    if (group)
        cairo_push_group(cr);
    set_font(cr, face, run.font_size, thread_masks().options());
    std::vector<cairo_glyph_t> glyphs;
    glyphs.reserve(run.glyphs.size());
    for (const draw::Glyph& g : run.glyphs)
        if (std::isfinite(g.x) && std::isfinite(g.y))
            glyphs.push_back({g.id, g.x, g.y});
    cairo_new_path(cr);
    cairo_glyph_path(cr, glyphs.data(), int(glyphs.size()));
    set_colour(cr, run.colour, group ? 1.0 : run.colour.a);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    if (stroked) {
        cairo_fill_preserve(cr);
        set_stroke(cr, draw::StrokeStyle{.width = run.stroke_width});
        cairo_stroke(cr);
    } else {
        cairo_fill(cr);
    }
    if (group) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, clamp_unit(run.colour.a));
    }
    cairo_restore(cr);
}

} // namespace

RunPainted replay_glyph_run(cairo_t* cr, const PixelTarget& target, const draw::GlyphRun& run,
                            const draw::Transform& full, cairo_font_face_t* face, bool direct) {
    MaskCache& masks = thread_masks();
    masks.trim();
    const bool stroked = run.stroke_width > 0 && finite(run.stroke_width);
    const double stroke_width = stroked ? run.stroke_width : 0;
    const cairo_matrix_t linear{full.a, full.b, full.c, full.d, 0, 0};
    MaskKey key{};
    key.font_id = run.font.data ? run.font.data->id : 0;
    key.face_index = run.font.face_index;
    key.size_bits = std::bit_cast<std::uint32_t>(run.font_size);
    key.a = std::bit_cast<std::uint64_t>(full.a);
    key.b = std::bit_cast<std::uint64_t>(full.b);
    key.c = std::bit_cast<std::uint64_t>(full.c);
    key.d = std::bit_cast<std::uint64_t>(full.d);
    key.stroke_bits = std::bit_cast<std::uint64_t>(stroke_width);

    // A colour the rasteriser takes for transparent paints nothing.
    const SolidColour colour = solid_colour(run.colour, run.colour.a);
    if (colour.invisible)
        return RunPainted::Nothing;
    // Where the run may paint: the target's pixels, in canvas pixels.
    const int cx0 = target.canvas_x, cy0 = target.canvas_y;
    const int cx1 = cx0 + target.width, cy1 = cy0 + target.height;

    Scratch& scratch = thread_scratch();
    scratch.placements.clear();
    int bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
    for (const draw::Glyph& g : run.glyphs) {
        const draw::Point origin = full.apply({g.x, g.y});
        // Glyphs far outside the canvas (or at no real place) cannot show.
        if (!(std::abs(origin.x) < 1e7) || !(std::abs(origin.y) < 1e7))
            continue;
        double ix = std::floor(origin.x), iy = std::floor(origin.y);
        int px = int(std::lround((origin.x - ix) * PHASES)), py = int(std::lround((origin.y - iy) * PHASES));
        if (px == PHASES) {
            px = 0;
            ix += 1;
        }
        if (py == PHASES) {
            py = 0;
            iy += 1;
        }
        key.glyph = g.id;
        key.phase_x = std::uint8_t(px);
        key.phase_y = std::uint8_t(py);
        const GlyphMask& mask = masks.get(key, face, run.font_size, linear, stroke_width);
        if (mask.too_large) {
            replay_as_paths(cr, run, full, face);
            return RunPainted::ByCairo;
        }
        if (mask.width == 0)
            continue;
        const int x = int(ix) + mask.left, y = int(iy) + mask.top;
        if (x >= cx1 || y >= cy1 || x + mask.width <= cx0 || y + mask.height <= cy0)
            continue;
        if (scratch.placements.empty()) {
            bx0 = x, by0 = y, bx1 = x + mask.width, by1 = y + mask.height;
        } else {
            bx0 = std::min(bx0, x), by0 = std::min(by0, y);
            bx1 = std::max(bx1, x + mask.width), by1 = std::max(by1, y + mask.height);
        }
        scratch.placements.push_back({&mask, x, y});
    }
    if (scratch.placements.empty())
        return RunPainted::Nothing;
    // Only the part inside the target is needed.
    bx0 = std::max(bx0, cx0);
    by0 = std::max(by0, cy0);
    bx1 = std::min(bx1, cx1);
    by1 = std::min(by1, cy1);
    if (bx1 <= bx0 || by1 <= by0)
        return RunPainted::Nothing;

    // One coverage for the whole run: overlapping glyphs combine as one shape would.
    const int width = bx1 - bx0, height = by1 - by0;
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, width);
    scratch.coverage.assign(std::size_t(stride) * std::size_t(height), 0);
    for (const Placement& p : scratch.placements) {
        const int x0 = std::max(p.x, bx0), x1 = std::min(p.x + p.mask->width, bx1);
        const int y0 = std::max(p.y, by0), y1 = std::min(p.y + p.mask->height, by1);
        for (int y = y0; y < y1; ++y) {
            const std::uint8_t* src =
                p.mask->coverage.data() + std::size_t(y - p.y) * std::size_t(p.mask->width);
            std::uint8_t* dst = scratch.coverage.data() + std::size_t(y - by0) * std::size_t(stride);
            unite(dst + (x0 - bx0), src + (x0 - p.x), x1 - x0);
        }
    }
    if (!direct) {
        cairo_surface_t* mask = cairo_image_surface_create_for_data(scratch.coverage.data(), CAIRO_FORMAT_A8,
                                                                    width, height, stride);
        cairo_save(cr);
        cairo_identity_matrix(cr);
        set_colour(cr, run.colour, run.colour.a);
        cairo_mask_surface(cr, mask, bx0, by0);
        cairo_restore(cr);
        cairo_surface_destroy(mask);
        return RunPainted::ByCairo;
    }
    // The coverage painted as a mask: source-over of the colour scaled by each pixel's coverage.
    for (int y = 0; y < height; ++y) {
        std::uint32_t* pixels = target.pixels + std::ptrdiff_t(by0 - cy0 + y) * target.stride + (bx0 - cx0);
        blend_coverage(pixels, scratch.coverage.data() + std::size_t(y) * std::size_t(stride), width,
                       colour.pixel, Blend::Over);
    }
    return RunPainted::Directly;
}

} // namespace render
