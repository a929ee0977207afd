// decode_sound_file over FFmpeg: the file is read through our own buffered stream, the container and
// codec are whatever FFmpeg detects, and the decoded blocks are converted to floats by swresample.
#include "audio/sound.h"

#include "platform/ffmpeg.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <system_error>

namespace audio {

namespace {

std::string av_error_text(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    platform::ffmpeg().av_strerror(error, text, sizeof text);
    return text;
}

// The text after the last "." of the file name; empty when there is no dot or the name starts with it.
std::string extension_of(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return {};
    return name.substr(dot + 1);
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

int read_file(void* opaque, std::uint8_t* buffer, int size) {
    auto* file = static_cast<std::FILE*>(opaque);
    const std::size_t count = std::fread(buffer, 1, static_cast<std::size_t>(size), file);
    if (count == 0)
        return std::ferror(file) ? AVERROR(EIO) : AVERROR_EOF;
    return static_cast<int>(count);
}

std::int64_t seek_file(void* opaque, std::int64_t offset, int whence) {
    auto* file = static_cast<std::FILE*>(opaque);
    if (whence & AVSEEK_SIZE) {
        const off_t here = ftello(file);
        if (here < 0 || fseeko(file, 0, SEEK_END) != 0)
            return AVERROR(errno);
        const off_t size = ftello(file);
        fseeko(file, here, SEEK_SET);
        return size;
    }
    if (fseeko(file, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE) != 0)
        return AVERROR(errno);
    return ftello(file);
}

// A container must not make the decoder open further files or addresses (playlists, references to
// external media): a dropped file is read on its own, so that a file cannot reach beyond itself.
int refuse_nested_open(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

struct IoDeleter {
    void operator()(AVIOContext* io) const {
        const platform::Ffmpeg& av = platform::ffmpeg();
        av.av_freep(&io->buffer);
        av.avio_context_free(&io);
    }
};
struct FormatDeleter {
    void operator()(AVFormatContext* format) const { platform::ffmpeg().avformat_close_input(&format); }
};
struct CodecDeleter {
    void operator()(AVCodecContext* codec) const { platform::ffmpeg().avcodec_free_context(&codec); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { platform::ffmpeg().av_packet_free(&packet); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { platform::ffmpeg().av_frame_free(&frame); }
};
struct ResamplerDeleter {
    void operator()(SwrContext* swr) const { platform::ffmpeg().swr_free(&swr); }
};

// Converts decoded blocks of any sample format to interleaved floats in -1..1, channel for channel.
class FloatConverter {
  public:
    // The block's samples as interleaved floats, or null when the block cannot be converted.
    const float* convert(const AVFrame& frame) {
        const platform::Ffmpeg& av = platform::ffmpeg();
        const int channels = frame.ch_layout.nb_channels;
        if (channels <= 0 || frame.nb_samples <= 0)
            return nullptr;
        if (!m_swr || frame.format != m_format || channels != m_channels) {
            m_swr.reset();
            AVChannelLayout layout;
            av.av_channel_layout_default(&layout, channels);
            SwrContext* swr = nullptr;
            // The same layout on both sides: a pure format conversion, never a mix of channels.
            if (av.swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_FLT, 48000, &layout,
                                       static_cast<AVSampleFormat>(frame.format), 48000, 0, nullptr) < 0)
                return nullptr;
            m_swr.reset(swr);
            av.av_channel_layout_uninit(&layout);
            if (av.swr_init(swr) < 0) {
                m_swr.reset();
                return nullptr;
            }
            m_format = frame.format;
            m_channels = channels;
        }
        m_buffer.resize(static_cast<std::size_t>(frame.nb_samples) * static_cast<std::size_t>(channels));
        auto* out = reinterpret_cast<std::uint8_t*>(m_buffer.data());
        const int converted =
            av.swr_convert(m_swr.get(), &out, frame.nb_samples,
                           const_cast<const std::uint8_t**>(frame.extended_data), frame.nb_samples);
        if (converted != frame.nb_samples)
            return nullptr;
        return m_buffer.data();
    }

  private:
    std::unique_ptr<SwrContext, ResamplerDeleter> m_swr;
    int m_format = -1;
    int m_channels = 0;
    std::vector<float> m_buffer;
};

// Appends a decoded block, at most until the sound holds `limit` frames: channel 0 left, channel 1
// right (channel 0 again for mono).
void append_block(const AVFrame& frame, FloatConverter& converter, Sound& sound, std::size_t limit) {
    const float* samples = converter.convert(frame);
    if (!samples)
        return;
    const auto channels = static_cast<std::size_t>(frame.ch_layout.nb_channels);
    const std::size_t right_channel = channels > 1 ? 1 : 0;
    const std::size_t count =
        std::min(static_cast<std::size_t>(frame.nb_samples), limit - std::min(limit, sound.left.size()));
    for (std::size_t i = 0; i < count; ++i) {
        sound.left.push_back(samples[i * channels]);
        sound.right.push_back(samples[i * channels + right_channel]);
    }
}

// The frames the stream says it holds, when it says; 0 when it does not.
std::size_t expected_frames(const AVFormatContext& format, const AVStream& stream, double rate) {
    double seconds = 0.0;
    if (stream.duration > 0 && stream.time_base.num > 0 && stream.time_base.den > 0)
        seconds = double(stream.duration) * av_q2d(stream.time_base);
    else if (format.duration > 0)
        seconds = double(format.duration) / AV_TIME_BASE;
    const double frames = seconds * rate;
    return frames > 0.0 && frames < 9.0e18 ? static_cast<std::size_t>(frames) + 1 : 0;
}

std::size_t frame_limit(double max_seconds, double rate) {
    const double limit = max_seconds * rate;
    if (!(limit > 0.0))
        return 0;
    if (limit >= 9.0e18)
        return SIZE_MAX;
    return static_cast<std::size_t>(limit);
}

} // namespace

std::expected<Sound, std::string> decode_sound_file(const std::filesystem::path& path, double max_seconds) {
    std::expected<const platform::Ffmpeg*, std::string> loaded = platform::load_ffmpeg();
    if (!loaded)
        return std::unexpected(loaded.error());
    const platform::Ffmpeg& av = **loaded;
    File file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return std::unexpected(std::error_code(errno, std::generic_category()).message());

    auto* buffer = static_cast<std::uint8_t*>(av.av_malloc(DECODE_READ_BUFFER_BYTES));
    if (!buffer)
        return std::unexpected(av_error_text(AVERROR(ENOMEM)));
    std::unique_ptr<AVIOContext, IoDeleter> io(av.avio_alloc_context(
        buffer, static_cast<int>(DECODE_READ_BUFFER_BYTES), 0, file.get(), read_file, nullptr, seek_file));
    if (!io) {
        av.av_free(buffer);
        return std::unexpected(av_error_text(AVERROR(ENOMEM)));
    }

    AVFormatContext* opening = av.avformat_alloc_context();
    if (!opening)
        return std::unexpected(av_error_text(AVERROR(ENOMEM)));
    opening->pb = io.get();
    opening->flags |= AVFMT_FLAG_CUSTOM_IO;
    opening->io_open = refuse_nested_open;
    // Demuxers that open their references on contexts of their own inherit this list, which names
    // no protocol at all.
    opening->protocol_whitelist = av.av_strdup("none");
    // Only the extension reaches the decoder, as a hint for detecting the container.
    const std::string extension = extension_of(path);
    const std::string hint = extension.empty() ? "sound" : "sound." + extension;
    if (const int error = av.avformat_open_input(&opening, hint.c_str(), nullptr, nullptr); error < 0)
        return std::unexpected(av_error_text(error)); // avformat_open_input freed the context
    std::unique_ptr<AVFormatContext, FormatDeleter> format(opening);
    // Fills in parameters that some containers leave to the first packets; a failure here leaves
    // whatever the header gave, which the steps below judge.
    av.avformat_find_stream_info(format.get(), nullptr);

    const AVStream* stream = nullptr;
    for (unsigned i = 0; i < format->nb_streams && !stream; ++i) {
        const AVCodecParameters* parameters = format->streams[i]->codecpar;
        if (parameters->codec_type == AVMEDIA_TYPE_AUDIO && parameters->codec_id != AV_CODEC_ID_NONE)
            stream = format->streams[i];
    }
    if (!stream)
        return std::unexpected(std::string("no audio track"));

    const AVCodec* codec = av.avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return std::unexpected(av_error_text(AVERROR_DECODER_NOT_FOUND));
    std::unique_ptr<AVCodecContext, CodecDeleter> decoder(av.avcodec_alloc_context3(codec));
    if (!decoder)
        return std::unexpected(av_error_text(AVERROR(ENOMEM)));
    if (const int error = av.avcodec_parameters_to_context(decoder.get(), stream->codecpar); error < 0)
        return std::unexpected(av_error_text(error));
    decoder->pkt_timebase = stream->time_base;
    if (const int error = av.avcodec_open2(decoder.get(), codec, nullptr); error < 0)
        return std::unexpected(av_error_text(error));

    Sound sound;
    sound.rate = stream->codecpar->sample_rate > 0 ? stream->codecpar->sample_rate : DEFAULT_SAMPLE_RATE;
    // The limits count frames at the file's rate; a made-up rate would make them huge, and
    // resampling would throw all but a few of those frames away.
    if (sound.rate < MIN_FILE_SAMPLE_RATE || sound.rate > MAX_FILE_SAMPLE_RATE)
        return std::unexpected(std::string("unsupported sample rate"));
    const std::size_t limit = frame_limit(max_seconds, sound.rate);
    // Room for the whole sound at once where the file says how long it is.
    const std::size_t room = std::min(limit, expected_frames(*format, *stream, sound.rate));
    sound.left.reserve(room);
    sound.right.reserve(room);
    std::unique_ptr<AVPacket, PacketDeleter> packet(av.av_packet_alloc());
    std::unique_ptr<AVFrame, FrameDeleter> frame(av.av_frame_alloc());
    if (!packet || !frame)
        return std::unexpected(av_error_text(AVERROR(ENOMEM)));
    FloatConverter converter;

    // Takes every block the decoder has ready; true once the limit is reached.
    auto take_blocks = [&] {
        while (av.avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            append_block(*frame, converter, sound, limit);
            av.av_frame_unref(frame.get());
            if (sound.left.size() >= limit)
                return true;
        }
        return false;
    };
    bool full = false;
    while (!full && av.av_read_frame(format.get(), packet.get()) >= 0) {
        const bool ours = packet->stream_index == stream->index;
        // A packet that fails to decode is skipped.
        const bool sent = ours && av.avcodec_send_packet(decoder.get(), packet.get()) >= 0;
        av.av_packet_unref(packet.get());
        if (sent)
            full = take_blocks();
    }
    // The end of the stream: the decoder hands out the blocks it still holds.
    if (!full && av.avcodec_send_packet(decoder.get(), nullptr) >= 0)
        take_blocks();

    if (sound.left.empty())
        return std::unexpected(std::string("no frames"));
    return sound;
}

} // namespace audio
