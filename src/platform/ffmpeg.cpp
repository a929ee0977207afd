#include "platform/ffmpeg.h"

#include <libavutil/macros.h>

#include <cassert>

namespace platform {

namespace {

const std::expected<LoadedFfmpeg, std::string>& loaded_ffmpeg() {
    // Made once, by the first caller, while any other caller waits; never destroyed, so that the
    // libraries stay loaded for threads that still decode or encode while the process ends.
    static const auto* loaded =
        new std::expected<LoadedFfmpeg, std::string>(load_ffmpeg_from(ffmpeg_file_names()));
    return *loaded;
}

} // namespace

FfmpegFileNames ffmpeg_file_names() {
    // The major version is the one that changes the library's interface, and its file name.
    return {"libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
            "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
            "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR),
            "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR)};
}

std::expected<LoadedFfmpeg, std::string> load_ffmpeg_from(const FfmpegFileNames& file_names) {
    LoadedFfmpeg loaded;
    for (const std::string& file_name : file_names) {
        std::expected<SharedLibrary, std::string> library = SharedLibrary::open(file_name);
        if (!library)
            return std::unexpected("FFmpeg is missing: " + library.error());
        loaded.libraries.push_back(std::move(*library));
    }
#define QUILLON_FFMPEG_FIND(library, name)                                                                   \
    if (std::expected<void*, std::string> found = loaded.libraries[library].symbol(#name))                   \
        loaded.functions.name = reinterpret_cast<decltype(loaded.functions.name)>(*found);                   \
    else                                                                                                     \
        return std::unexpected("FFmpeg is not the version this program was built with: " + found.error());
    QUILLON_FFMPEG_FUNCTIONS(QUILLON_FFMPEG_FIND)
#undef QUILLON_FFMPEG_FIND
    return loaded;
}

std::expected<const Ffmpeg*, std::string> load_ffmpeg() {
    const std::expected<LoadedFfmpeg, std::string>& loaded = loaded_ffmpeg();
    if (!loaded)
        return std::unexpected(loaded.error());
    return &loaded->functions;
}

const Ffmpeg& ffmpeg() {
    const std::expected<LoadedFfmpeg, std::string>& loaded = loaded_ffmpeg();
    assert(loaded && "FFmpeg used before load_ffmpeg() succeeded");
    return loaded->functions;
}

} // namespace platform
