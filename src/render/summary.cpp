#include "render/summary.h"

#include "draw/siphash.h"

namespace render {
namespace {

void write_transform(draw::SipHasher13& h, const draw::Transform& t) {
    h.write_f64(t.a);
    h.write_f64(t.b);
    h.write_f64(t.c);
    h.write_f64(t.d);
    h.write_f64(t.e);
    h.write_f64(t.f);
}

void write_colour(draw::SipHasher13& h, const draw::Rgba& c) {
    h.write_f32(c.r);
    h.write_f32(c.g);
    h.write_f32(c.b);
    h.write_f32(c.a);
}

struct FingerprintWriter {
    draw::SipHasher13& h;

    void operator()(const draw::FillPath& c) const {
        h.write_u8(std::uint8_t(c.rule));
        write_transform(h, c.transform);
        write_colour(h, c.colour);
        draw::hash_path_elements(h, c.path);
    }
    void operator()(const draw::StrokePath& c) const {
        h.write_f64(c.style.width);
        write_transform(h, c.transform);
        write_colour(h, c.colour);
        draw::hash_path_elements(h, c.path);
    }
    void operator()(const draw::PushLayer& c) const {
        write_transform(h, c.transform);
        draw::hash_path_elements(h, c.clip);
        h.write_f32(c.alpha);
    }
    void operator()(const draw::PopLayer&) const {}
    void operator()(const draw::GlyphRun& c) const {
        h.write_f64(c.stroke_width);
        h.write_u64(c.font.data ? c.font.data->id : 0);
        h.write_f32(c.font_size);
        write_transform(h, c.transform);
        write_colour(h, c.colour);
        for (const draw::Glyph& g : c.glyphs) {
            h.write_u32(g.id);
            h.write_f32(g.x);
            h.write_f32(g.y);
        }
    }
    void operator()(const draw::Image& c) const {
        h.write_u64(reinterpret_cast<std::uintptr_t>(c.image.get()));
        h.write_f32(c.sampling.opacity);
        h.write_f64(c.source.x1);
        h.write_f64(c.source.y1);
        write_transform(h, c.transform);
    }
};

} // namespace

std::uint64_t fingerprint_command(const draw::DrawCmd& command) {
    draw::SipHasher13 h;
    h.write_u8(std::uint8_t(command.index()));
    std::visit(FingerprintWriter{h}, command);
    return h.finish();
}

CmdSummary summarise_command(const draw::DrawCmd& command) {
    const LayerKind layer = std::holds_alternative<draw::PushLayer>(command)  ? LayerKind::Push
                            : std::holds_alternative<draw::PopLayer>(command) ? LayerKind::Pop
                                                                              : LayerKind::None;
    return {draw::draw_cmd_bounds(command), fingerprint_command(command), layer};
}

} // namespace render
