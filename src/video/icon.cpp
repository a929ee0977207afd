// The end card's icon: an embedded PNG decoded with FFmpeg's PNG decoder.
#include "video/frames.h"

#include "platform/ffmpeg.h"

#include <cstring>
#include <memory>

namespace video {

std::span<const std::uint8_t> end_card_icon_png();

namespace {

// At the 16 bytes a pixel that decode_png reckons with, this admits up to 4,194,304 pixels, such
// as 2048 × 2048.
constexpr std::size_t ICON_MEMORY_LIMIT = 64u << 20;

// FFmpeg's free functions take the address of a pointer and null it; here that is the local
// parameter. They are reached through the loaded library, so these owners may hold something only
// after load_ffmpeg succeeded.
struct CodecContextFree {
    void operator()(AVCodecContext* c) const { platform::ffmpeg().avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { platform::ffmpeg().av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { platform::ffmpeg().av_packet_free(&p); }
};

// The width and height in the PNG's header, read before anything is decoded.
std::optional<std::pair<std::uint32_t, std::uint32_t>> png_size(std::span<const std::uint8_t> png) {
    static constexpr std::uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // 24 bytes cover the signature (8), the chunk's length and type (4 each), and width and height
    // (4 each). The length test comes first, so the later reads stay inside the span.
    if (png.size() < 24 || std::memcmp(png.data(), SIGNATURE, 8) != 0 ||
        std::memcmp(png.data() + 12, "IHDR", 4) != 0)
        return std::nullopt;
    // PNG stores numbers high byte first. Each byte is widened before its shift, so a high byte of
    // 128 or more does not land in a signed int's sign bit.
    const auto be32 = [&](std::size_t at) {
        return std::uint32_t(png[at]) << 24 | std::uint32_t(png[at + 1]) << 16 |
               std::uint32_t(png[at + 2]) << 8 | std::uint32_t(png[at + 3]);
    };
    return std::pair{be32(16), be32(20)};
}

} // namespace

std::optional<StraightImage> decode_png(std::span<const std::uint8_t> png, std::size_t memory_limit) {
    const auto size = png_size(png);
    // The decoder's own picture and ours, 8 bytes a pixel at most each (16-bit RGBA).
    if (!size || size->first == 0 || size->second == 0 ||
        std::uint64_t(size->first) * size->second * 16 > memory_limit || png.size() > INT32_MAX)
        return std::nullopt;
    // Without the library there is simply no picture, and the end card is drawn without its icon.
    std::expected<const platform::Ffmpeg*, std::string> loaded = platform::load_ffmpeg();
    if (!loaded)
        return std::nullopt;
    const platform::Ffmpeg& av = **loaded;
    const AVCodec* codec = av.avcodec_find_decoder(AV_CODEC_ID_PNG);
    if (!codec)
        return std::nullopt;
    std::unique_ptr<AVCodecContext, CodecContextFree> context(av.avcodec_alloc_context3(codec));
    std::unique_ptr<AVPacket, PacketFree> packet(av.av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFree> frame(av.av_frame_alloc());
    if (!context || !packet || !frame || av.avcodec_open2(context.get(), codec, nullptr) < 0)
        return std::nullopt;
    // av_new_packet adds the zeroed padding that FFmpeg's decoders may read past the data; the
    // caller's span promises none, hence the copy.
    if (av.av_new_packet(packet.get(), int(png.size())) < 0)
        return std::nullopt;
    std::memcpy(packet->data, png.data(), png.size());
    // The null packet marks the end of input, so the decoder gives out a picture it might
    // otherwise hold back while waiting for more.
    if (av.avcodec_send_packet(context.get(), packet.get()) < 0 ||
        av.avcodec_send_packet(context.get(), nullptr) < 0 ||
        av.avcodec_receive_frame(context.get(), frame.get()) < 0)
        return std::nullopt;
    // The memory limit and the output buffer both rest on the header's size; a frame of another
    // size would make the row copies run past a buffer.
    if (std::uint32_t(frame->width) != size->first || std::uint32_t(frame->height) != size->second)
        return std::nullopt;

    StraightImage image;
    image.width = size->first;
    image.height = size->second;
    image.rgba.resize(std::size_t(image.width) * image.height * 4);
    // 8-bit RGBA as it comes, or 8-bit RGB made opaque; other layouts count as not decoded.
    const bool rgba = frame->format == AV_PIX_FMT_RGBA;
    if (!rgba && frame->format != AV_PIX_FMT_RGB24)
        return std::nullopt;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        // Rows in the frame may carry padding, so they are stepped by linesize, while the output
        // is packed tightly.
        const std::uint8_t* row = frame->data[0] + std::ptrdiff_t(y) * frame->linesize[0];
        std::uint8_t* out = image.rgba.data() + std::size_t(y) * image.width * 4;
        if (rgba) {
            std::memcpy(out, row, std::size_t(image.width) * 4);
            continue;
        }
        for (std::uint32_t x = 0; x < image.width; ++x) {
            // Three bytes in, four out: pixel 2 is read from bytes 6 to 8 and written to 8 to 10,
            // with its alpha at 11.
            std::memcpy(out + 4 * x, row + 3 * x, 3);
            out[4 * x + 3] = 255;
        }
    }
    return image;
}

std::optional<StraightImage> decode_end_card_icon() {
    return decode_png(end_card_icon_png(), ICON_MEMORY_LIMIT);
}

} // namespace video
