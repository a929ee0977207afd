#include "render/summary.h"

#include "draw/siphash.h"

#include <cstring>

namespace render {
namespace {

// The fixed-size fields of a command, gathered locally and handed to the hasher in one piece.
struct Fields {
    std::uint8_t bytes[96];
    std::size_t size = 0;

    template <typename T> void put(T value) {
        std::memcpy(bytes + size, &value, sizeof value);
        size += sizeof value;
    }
    void put(const draw::Transform& t) {
        const double v[6] = {t.a, t.b, t.c, t.d, t.e, t.f};
        std::memcpy(bytes + size, v, sizeof v);
        size += sizeof v;
    }
    void put(const draw::Rgba& c) {
        const float v[4] = {c.r, c.g, c.b, c.a};
        std::memcpy(bytes + size, v, sizeof v);
        size += sizeof v;
    }
    void write_to(draw::SipHasher13& h) const { h.write({bytes, size}); }
};

struct FingerprintWriter {
    draw::SipHasher13& h;
    Fields& f;

    void operator()(const draw::FillPath& c) const {
        f.put(std::uint8_t(c.rule));
        f.put(c.transform);
        f.put(c.colour);
        f.write_to(h);
        draw::hash_path_elements(h, c.path);
    }
    void operator()(const draw::StrokePath& c) const {
        f.put(c.style.width);
        f.put(c.transform);
        f.put(c.colour);
        f.write_to(h);
        draw::hash_path_elements(h, c.path);
    }
    void operator()(const draw::PushLayer& c) const {
        f.put(c.transform);
        f.write_to(h);
        draw::hash_path_elements(h, c.clip);
        h.write_f32(c.alpha);
    }
    void operator()(const draw::PopLayer&) const { f.write_to(h); }
    void operator()(const draw::GlyphRun& c) const {
        f.put(c.stroke_width);
        f.put(std::uint64_t(c.font.data ? c.font.data->id : 0));
        f.put(c.font_size);
        f.put(c.transform);
        f.put(c.colour);
        f.write_to(h);
        for (const draw::Glyph& g : c.glyphs) {
            h.write_u32(g.id);
            h.write_f32(g.x);
            h.write_f32(g.y);
        }
    }
    void operator()(const draw::Image& c) const {
        f.put(std::uint64_t(reinterpret_cast<std::uintptr_t>(c.image.get())));
        f.put(c.sampling.opacity);
        f.put(c.source.x1);
        f.put(c.source.y1);
        f.put(c.transform);
        f.write_to(h);
    }
};

} // namespace

std::uint64_t fingerprint_command(const draw::DrawCmd& command) {
    draw::SipHasher13 h;
    Fields fields;
    fields.put(std::uint8_t(command.index()));
    std::visit(FingerprintWriter{h, fields}, command);
    return h.finish();
}

LayerKind layer_kind(const draw::DrawCmd& command) {
    return std::holds_alternative<draw::PushLayer>(command)  ? LayerKind::Push
           : std::holds_alternative<draw::PopLayer>(command) ? LayerKind::Pop
                                                             : LayerKind::None;
}

CmdSummary summarise_command(const draw::DrawCmd& command) {
    return {draw::draw_cmd_bounds(command), fingerprint_command(command), layer_kind(command)};
}

} // namespace render
