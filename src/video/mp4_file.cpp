// The MP4 file through FFmpeg: libx264, the native AAC encoder and the mp4 muxer.
#include "video/nv12.h"
#include "video/writer.h"

#include "platform/ffmpeg.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace video {
namespace {

// Both rates are in bits per second; together they come to about 10.2 Mbit/s, or roughly 1.27 MB
// for each second of video.
constexpr std::int64_t VIDEO_BIT_RATE = 10'000'000;
constexpr std::int64_t AUDIO_BIT_RATE = 192'000;

// The FFmpeg free functions here take the address of a pointer and null it. Only the by-value
// parameter is nulled, which is enough, as unique_ptr gives up its own pointer and does not call a
// deleter for null.
struct CodecContextFree {
    void operator()(AVCodecContext* c) const { platform::ffmpeg().avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { platform::ffmpeg().av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { platform::ffmpeg().av_packet_free(&p); }
};
// Closes the file when it was opened and frees the muxer.
struct FormatFree {
    void operator()(AVFormatContext* f) const {
        // pb stays null until avio_open succeeds, and avio_closep nulls it again, so a file that
        // finish() has closed is not closed twice.
        if (f->pb && !(f->oformat->flags & AVFMT_NOFILE))
            platform::ffmpeg().avio_closep(&f->pb);
        platform::ffmpeg().avformat_free_context(f);
    }
};
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextFree>;

std::string error_text(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    platform::ffmpeg().av_strerror(code, text, sizeof text);
    return text;
}

// One export's output file. open() must succeed before any write, and finish() comes last. Audio
// and video may arrive in chunks of different lengths, as the muxer interleaves their packets;
// within each track the data must come in playing order.
class Mp4File final : public Mp4Sink {
  public:
    std::expected<void, std::string> open(const std::filesystem::path& path);
    bool write_audio(std::span<const std::int16_t> interleaved, std::uint64_t first_frame) override;
    bool write_video(std::span<const std::uint8_t> nv12, std::uint64_t index) override;
    bool finish() override;

  private:
    // Mp4File objects are made only once FFmpeg is loaded.
    const platform::Ffmpeg& m_av = platform::ffmpeg();

    std::expected<void, std::string> open_video();
    std::expected<void, std::string> open_audio();
    // Sends a frame (null: the end) and writes every packet the encoder hands back.
    bool encode(AVCodecContext* codec, AVStream* stream, const AVFrame* frame);
    bool encode_audio_frame(int samples);

    std::unique_ptr<AVFormatContext, FormatFree> m_format;
    CodecContext m_video;
    CodecContext m_audio;
    // Both streams belong to m_format and are freed with it.
    AVStream* m_video_stream = nullptr;
    AVStream* m_audio_stream = nullptr;
    // These initialisers use m_av, so it has to be declared above them. An allocation may give
    // null, which open() checks before anything else.
    std::unique_ptr<AVFrame, FrameFree> m_picture{m_av.av_frame_alloc()};
    std::unique_ptr<AVFrame, FrameFree> m_sound{m_av.av_frame_alloc()};
    std::unique_ptr<AVPacket, PacketFree> m_packet{m_av.av_packet_alloc()};
    // Samples waiting for a whole encoder frame, one list per channel.
    std::vector<float> m_pending[2];
    // Samples per channel already handed to the encoder, which is also the next audio frame's
    // timestamp in units of 1/48000 s.
    std::int64_t m_audio_pts = 0;
    // Set when a write fails in the encoder or muxer and not cleared again: later writes and
    // finish() then return false at once.
    bool m_failed = false;
};

// Needs m_format, for its flags and the new stream. The settings must be in place before
// avcodec_open2, which reads them to configure the encoder.
std::expected<void, std::string> Mp4File::open_video() {
    const AVCodec* codec = m_av.avcodec_find_encoder_by_name("libx264");
    if (!codec)
        return std::unexpected("no libx264 encoder");
    m_video.reset(m_av.avcodec_alloc_context3(codec));
    if (!m_video)
        return std::unexpected("no memory");
    AVCodecContext& c = *m_video;
    c.width = int(VIDEO_WIDTH);
    c.height = int(VIDEO_HEIGHT);
    c.pix_fmt = AV_PIX_FMT_NV12;
    // One tick per frame, so a frame's index serves as its timestamp: frame 45 is shown at 1.5 s.
    c.time_base = {1, int(VIDEO_FPS)};
    c.framerate = {int(VIDEO_FPS), 1};
    c.sample_aspect_ratio = {1, 1};
    c.bit_rate = VIDEO_BIT_RATE;
    c.field_order = AV_FIELD_PROGRESSIVE;
    // These tags tell players how to read the colours. They must agree with the limited-range
    // BT.709 matrix in nv12.cpp; changing one side alone would shift the picture's colours.
    c.color_primaries = AVCOL_PRI_BT709;
    c.color_trc = AVCOL_TRC_BT709;
    c.colorspace = AVCOL_SPC_BT709;
    c.color_range = AVCOL_RANGE_MPEG;
    // MP4 keeps the codec's parameter sets in the file's header instead of the packets, so the
    // encoder must supply them apart when it opens.
    if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
        c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    c.thread_count = int(x264_threads());
    m_av.av_opt_set(c.priv_data, "preset", X264_PRESET, 0);
    m_av.av_opt_set(c.priv_data, "profile", "high", 0);
    if (int e = m_av.avcodec_open2(&c, codec, nullptr); e < 0)
        return std::unexpected("libx264: " + error_text(e));
    // The stream is made after the encoder is open, so that the parameters copied into it include
    // the headers the encoder made on opening.
    m_video_stream = m_av.avformat_new_stream(m_format.get(), nullptr);
    if (!m_video_stream || m_av.avcodec_parameters_from_context(m_video_stream->codecpar, &c) < 0)
        return std::unexpected("no video stream");
    m_video_stream->time_base = c.time_base;
    m_video_stream->avg_frame_rate = c.framerate;
    return {};
}

std::expected<void, std::string> Mp4File::open_audio() {
    const AVCodec* codec = m_av.avcodec_find_encoder_by_name("aac");
    if (!codec)
        return std::unexpected("no AAC encoder");
    m_audio.reset(m_av.avcodec_alloc_context3(codec));
    if (!m_audio)
        return std::unexpected("no memory");
    AVCodecContext& c = *m_audio;
    c.sample_fmt = AV_SAMPLE_FMT_FLTP;
    c.sample_rate = int(VIDEO_AUDIO_RATE);
    m_av.av_channel_layout_default(&c.ch_layout, 2);
    c.bit_rate = AUDIO_BIT_RATE;
    c.time_base = {1, int(VIDEO_AUDIO_RATE)};
    if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
        c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Opening also sets frame_size, the number of samples per channel that write_audio() cuts its
    // input into.
    if (int e = m_av.avcodec_open2(&c, codec, nullptr); e < 0)
        return std::unexpected("aac: " + error_text(e));
    m_audio_stream = m_av.avformat_new_stream(m_format.get(), nullptr);
    if (!m_audio_stream || m_av.avcodec_parameters_from_context(m_audio_stream->codecpar, &c) < 0)
        return std::unexpected("no audio stream");
    m_audio_stream->time_base = c.time_base;
    return {};
}

// The order matters: both streams must exist before the header is written. The file itself is
// opened after both encoders, so a missing or refused encoder creates no file.
std::expected<void, std::string> Mp4File::open(const std::filesystem::path& path) {
    if (!m_picture || !m_sound || !m_packet)
        return std::unexpected("no memory");
    AVFormatContext* format = nullptr;
    if (int e = m_av.avformat_alloc_output_context2(&format, nullptr, "mp4", path.c_str()); e < 0 || !format)
        return std::unexpected("mp4: " + error_text(e));
    // Owned from here on, so each early return below frees the muxer and closes the file if it was
    // opened.
    m_format.reset(format);
    if (auto opened = open_video(); !opened)
        return opened;
    if (auto opened = open_audio(); !opened)
        return opened;
    if (int e = m_av.avio_open(&m_format->pb, path.c_str(), AVIO_FLAG_WRITE); e < 0)
        return std::unexpected(error_text(e));
    // The video track keeps the frame rate's own time base, 1/30, rather than the muxer's finer one.
    AVDictionary* options = nullptr;
    m_av.av_dict_set(&options, "video_track_timescale", "30", 0);
    const int e = m_av.avformat_write_header(m_format.get(), &options);
    // avformat_write_header leaves the options it did not use in the dictionary, so it is freed
    // before the result is looked at, on success and failure alike.
    m_av.av_dict_free(&options);
    if (e < 0)
        return std::unexpected(error_text(e));
    return {};
}

bool Mp4File::encode(AVCodecContext* codec, AVStream* stream, const AVFrame* frame) {
    if (m_av.avcodec_send_frame(codec, frame) < 0)
        return false;
    // One frame may yield no packet or several. Draining until the encoder asks for more input
    // keeps it ready for the next send; after a null frame the loop runs on to AVERROR_EOF.
    for (;;) {
        const int e = m_av.avcodec_receive_packet(codec, m_packet.get());
        if (e == AVERROR(EAGAIN) || e == AVERROR_EOF)
            return true;
        if (e < 0)
            return false;
        // The muxer may change a stream's time base when it writes the header, so packet times are
        // converted from the encoder's units to those the stream has now.
        m_av.av_packet_rescale_ts(m_packet.get(), codec->time_base, stream->time_base);
        m_packet->stream_index = stream->index;
        // This call takes over the packet's data and leaves the packet blank, so m_packet can be
        // used again in the next round.
        if (m_av.av_interleaved_write_frame(m_format.get(), m_packet.get()) < 0)
            return false;
    }
}

// The index becomes the timestamp, so calls must come in rising frame order. A buffer that is too
// short is refused without marking the file as failed; bytes beyond one frame are ignored.
bool Mp4File::write_video(std::span<const std::uint8_t> nv12, std::uint64_t index) {
    if (m_failed || nv12.size() < NV12_FRAME_BYTES)
        return false;
    AVFrame& f = *m_picture;
    m_av.av_frame_unref(&f);
    f.format = AV_PIX_FMT_NV12;
    f.width = int(VIDEO_WIDTH);
    f.height = int(VIDEO_HEIGHT);
    // The caller's bytes, not reference-counted: the encoder copies what it keeps.
    f.data[0] = const_cast<std::uint8_t*>(nv12.data());
    // The chroma plane follows 1080 × 1920 = 2,073,600 luma bytes. Its rows hold 540 pairs of two
    // bytes, hence the same line size of 1080.
    f.data[1] = const_cast<std::uint8_t*>(nv12.data()) + NV12_LUMA_BYTES;
    f.linesize[0] = int(VIDEO_WIDTH);
    f.linesize[1] = int(VIDEO_WIDTH);
    f.pts = std::int64_t(index);
    f.color_primaries = AVCOL_PRI_BT709;
    f.color_trc = AVCOL_TRC_BT709;
    f.colorspace = AVCOL_SPC_BT709;
    f.color_range = AVCOL_RANGE_MPEG;
    m_failed = !encode(m_video.get(), m_video_stream, &f);
    // The bytes are the caller's and may be reused after the return, so the frame keeps no pointer
    // to them.
    f.data[0] = f.data[1] = nullptr;
    return !m_failed;
}

// Takes the first `samples` values from both pending lists, each of which must hold at least that
// many.
bool Mp4File::encode_audio_frame(int samples) {
    AVFrame& f = *m_sound;
    m_av.av_frame_unref(&f);
    f.format = AV_SAMPLE_FMT_FLTP;
    f.sample_rate = int(VIDEO_AUDIO_RATE);
    f.nb_samples = samples;
    // av_frame_get_buffer sizes the planes from the format, sample count and channel layout, so
    // all three are set first.
    if (m_av.av_channel_layout_copy(&f.ch_layout, &m_audio->ch_layout) < 0 ||
        m_av.av_frame_get_buffer(&f, 0) < 0)
        return false;
    for (int ch = 0; ch < 2; ++ch) {
        std::copy_n(m_pending[ch].begin(), samples, reinterpret_cast<float*>(f.data[ch]));
        m_pending[ch].erase(m_pending[ch].begin(), m_pending[ch].begin() + samples);
    }
    // With frames of 1024 samples the timestamps run 0, 1024, 2048 and so on.
    f.pts = m_audio_pts;
    m_audio_pts += samples;
    return encode(m_audio.get(), m_audio_stream, &f);
}

// The position argument is not used: timestamps come from the running sample count, so chunks must
// follow each other without gaps. Dividing by 32768 maps −32768 to −1.0 and 16384 to 0.5. An
// unpaired last sample is dropped.
bool Mp4File::write_audio(std::span<const std::int16_t> interleaved, std::uint64_t) {
    if (m_failed)
        return false;
    for (std::size_t i = 0; i + 1 < interleaved.size(); i += 2) {
        m_pending[0].push_back(float(interleaved[i]) / 32768.0f);
        m_pending[1].push_back(float(interleaved[i + 1]) / 32768.0f);
    }
    const auto frame_size = std::size_t(m_audio->frame_size > 0 ? m_audio->frame_size : 1024);
    // Just whole frames go out here. With a frame size of 1024, 2500 waiting samples make two
    // frames, and 452 stay for the next call or finish().
    while (m_pending[0].size() >= frame_size)
        if (!encode_audio_frame(int(frame_size))) {
            m_failed = true;
            return false;
        }
    return true;
}

bool Mp4File::finish() {
    if (m_failed)
        return false;
    // The last, shorter audio frame, then the end of both encoders: they hold frames back.
    if (!m_pending[0].empty() && !encode_audio_frame(int(m_pending[0].size())))
        return false;
    // A null frame makes an encoder give up what it still holds. This must come before the
    // trailer, which completes the file's index of packets.
    if (!encode(m_audio.get(), m_audio_stream, nullptr) || !encode(m_video.get(), m_video_stream, nullptr))
        return false;
    if (m_av.av_write_trailer(m_format.get()) < 0)
        return false;
    // Closing flushes buffered bytes, so a late write error still turns the result into false.
    return m_av.avio_closep(&m_format->pb) >= 0;
}

} // namespace

std::uint32_t x264_threads() {
    // hardware_concurrency() may return 0 when the count is unknown, which becomes 1 here; 16
    // processors give 8.
    return std::clamp<std::uint32_t>(std::thread::hardware_concurrency(), 1, MAX_FRAME_WORKERS);
}

std::expected<std::unique_ptr<Mp4Sink>, std::string> open_mp4_file(const std::filesystem::path& path) {
    std::expected<const platform::Ffmpeg*, std::string> loaded = platform::load_ffmpeg();
    if (!loaded)
        return std::unexpected(loaded.error());
    // The encoders' own reports (x264's settings and statistics) would fill standard error.
    static std::once_flag quiet;
    // The log level is one setting for the whole process, so it is set once, however many exports
    // run.
    std::call_once(quiet, [&] { (*loaded)->av_log_set_level(AV_LOG_ERROR); });
    auto file = std::make_unique<Mp4File>();
    if (auto opened = file->open(path); !opened)
        return std::unexpected(opened.error());
    return file;
}

} // namespace video
