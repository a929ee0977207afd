#pragma once

// FFmpeg, opened at its first use instead of by the system loader at start-up: its libraries and
// the dozens they bring would otherwise be loaded and bound before main on every start, while only
// the sound decoder and the video writer need them. Only the sources of those two include this.
#include "platform/shared_library.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <array>
#include <expected>
#include <string>
#include <vector>

namespace platform {

// FFmpeg's libraries in the order they are opened. libavformat needs the three others, so opening
// it first loads them all in one go; while the system loader works, other threads that start a
// thread or first touch some thread-local data wait for it, and this way they wait only once.
enum FfmpegLibrary { AVFORMAT, AVCODEC, SWRESAMPLE, AVUTIL, FFMPEG_LIBRARY_COUNT };

// Every FFmpeg function the program calls, with the library that holds it.
#define QUILLON_FFMPEG_FUNCTIONS(X)                                                                          \
    X(AVUTIL, av_channel_layout_copy)                                                                        \
    X(AVUTIL, av_channel_layout_default)                                                                     \
    X(AVUTIL, av_channel_layout_uninit)                                                                      \
    X(AVUTIL, av_dict_free)                                                                                  \
    X(AVUTIL, av_dict_set)                                                                                   \
    X(AVUTIL, av_frame_alloc)                                                                                \
    X(AVUTIL, av_frame_free)                                                                                 \
    X(AVUTIL, av_frame_get_buffer)                                                                           \
    X(AVUTIL, av_frame_unref)                                                                                \
    X(AVUTIL, av_free)                                                                                       \
    X(AVUTIL, av_freep)                                                                                      \
    X(AVUTIL, av_log_set_level)                                                                              \
    X(AVUTIL, av_malloc)                                                                                     \
    X(AVUTIL, av_opt_set)                                                                                    \
    X(AVUTIL, av_strdup)                                                                                     \
    X(AVUTIL, av_strerror)                                                                                   \
    X(SWRESAMPLE, swr_alloc_set_opts2)                                                                       \
    X(SWRESAMPLE, swr_convert)                                                                               \
    X(SWRESAMPLE, swr_free)                                                                                  \
    X(SWRESAMPLE, swr_init)                                                                                  \
    X(AVCODEC, av_new_packet)                                                                                \
    X(AVCODEC, av_packet_alloc)                                                                              \
    X(AVCODEC, av_packet_free)                                                                               \
    X(AVCODEC, av_packet_rescale_ts)                                                                         \
    X(AVCODEC, av_packet_unref)                                                                              \
    X(AVCODEC, avcodec_alloc_context3)                                                                       \
    X(AVCODEC, avcodec_find_decoder)                                                                         \
    X(AVCODEC, avcodec_find_encoder_by_name)                                                                 \
    X(AVCODEC, avcodec_free_context)                                                                         \
    X(AVCODEC, avcodec_open2)                                                                                \
    X(AVCODEC, avcodec_parameters_from_context)                                                              \
    X(AVCODEC, avcodec_parameters_to_context)                                                                \
    X(AVCODEC, avcodec_receive_frame)                                                                        \
    X(AVCODEC, avcodec_receive_packet)                                                                       \
    X(AVCODEC, avcodec_send_frame)                                                                           \
    X(AVCODEC, avcodec_send_packet)                                                                          \
    X(AVFORMAT, av_interleaved_write_frame)                                                                  \
    X(AVFORMAT, av_read_frame)                                                                               \
    X(AVFORMAT, av_write_trailer)                                                                            \
    X(AVFORMAT, avformat_alloc_context)                                                                      \
    X(AVFORMAT, avformat_alloc_output_context2)                                                              \
    X(AVFORMAT, avformat_close_input)                                                                        \
    X(AVFORMAT, avformat_find_stream_info)                                                                   \
    X(AVFORMAT, avformat_free_context)                                                                       \
    X(AVFORMAT, avformat_new_stream)                                                                         \
    X(AVFORMAT, avformat_open_input)                                                                         \
    X(AVFORMAT, avformat_write_header)                                                                       \
    X(AVFORMAT, avio_alloc_context)                                                                          \
    X(AVFORMAT, avio_closep)                                                                                 \
    X(AVFORMAT, avio_context_free)                                                                           \
    X(AVFORMAT, avio_open)

// The functions, called as FFmpeg's own: `av.avformat_open_input(...)`.
struct Ffmpeg {
#define QUILLON_FFMPEG_POINTER(library, name) decltype(&::name) name = nullptr;
    QUILLON_FFMPEG_FUNCTIONS(QUILLON_FFMPEG_POINTER)
#undef QUILLON_FFMPEG_POINTER
};

// The file names of the libraries this program was built against, in FfmpegLibrary order.
using FfmpegFileNames = std::array<std::string, FFMPEG_LIBRARY_COUNT>;
FfmpegFileNames ffmpeg_file_names();

// Opened libraries with their functions; the functions stay valid while the libraries are kept.
struct LoadedFfmpeg {
    std::vector<SharedLibrary> libraries;
    Ffmpeg functions;
};

// Any thread: opens the libraries and looks up every function. Fails, closing what it opened,
// when a library cannot be opened or lacks a function; the error says which.
std::expected<LoadedFfmpeg, std::string> load_ffmpeg_from(const FfmpegFileNames& file_names);

// Any thread: FFmpeg's functions, loaded from ffmpeg_file_names() at the first call and kept for the
// rest of the process; a call meanwhile waits for that load. Every later call gives the same table,
// or the same error.
std::expected<const Ffmpeg*, std::string> load_ffmpeg();

// Any thread: the table after a load_ffmpeg() that succeeded. Calling it before is a programmer error.
const Ffmpeg& ffmpeg();

} // namespace platform
