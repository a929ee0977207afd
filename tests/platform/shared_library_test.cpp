#include "platform/ffmpeg.h"
#include "platform/shared_library.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing::HasSubstr;

TEST(SharedLibrary, MissingLibrariesAndFunctionsAreErrorsThatNameThem) {
    auto missing = platform::SharedLibrary::open("libquillon-not-there.so.1");
    ASSERT_FALSE(missing.has_value());
    EXPECT_THAT(missing.error(), HasSubstr("libquillon-not-there.so.1"));

    auto libc = platform::SharedLibrary::open("libc.so.6");
    ASSERT_TRUE(libc.has_value()) << libc.error();
    auto found = libc->symbol("strlen");
    ASSERT_TRUE(found.has_value()) << found.error();
    EXPECT_NE(*found, nullptr);
    auto absent = libc->symbol("quillon_no_such_function");
    ASSERT_FALSE(absent.has_value());
    EXPECT_THAT(absent.error(), HasSubstr("quillon_no_such_function"));
    EXPECT_THAT(absent.error(), HasSubstr("libc.so.6"));
}

// Each case breaks one library of the set; the load fails with an error that names what is wrong,
// and nothing of the broken set is kept.
TEST(FfmpegLoader, ABrokenSetOfLibrariesGivesAnErrorNotACrash) {
    // The program's own copy stays loaded, as in the program, while the broken sets come and go.
    ASSERT_TRUE(platform::load_ffmpeg().has_value());
    const platform::FfmpegFileNames real = platform::ffmpeg_file_names();
    struct Case {
        platform::FfmpegLibrary slot;
        std::string file_name;
        std::string expected;
    };
    const Case cases[] = {
        {platform::AVFORMAT, "libquillon-missing-avformat.so.1", "libquillon-missing-avformat.so.1"},
        {platform::AVUTIL, "libquillon-missing-avutil.so.1", "libquillon-missing-avutil.so.1"},
        // A library that is there but lacks the functions: libavformat's are looked up in libavutil.
        {platform::AVFORMAT, real[platform::AVUTIL],
         "no av_interleaved_write_frame in " + real[platform::AVUTIL]},
    };
    for (const Case& c : cases) {
        platform::FfmpegFileNames names = real;
        names[c.slot] = c.file_name;
        auto loaded = platform::load_ffmpeg_from(names);
        ASSERT_FALSE(loaded.has_value()) << c.file_name;
        EXPECT_THAT(loaded.error(), HasSubstr(c.expected));
    }
}

TEST(FfmpegLoader, TheInstalledLibrariesGiveEveryFunction) {
    auto loaded = platform::load_ffmpeg();
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(*loaded, &platform::ffmpeg());
#define QUILLON_EXPECT_FOUND(library, name) EXPECT_NE((*loaded)->name, nullptr) << #name;
    QUILLON_FFMPEG_FUNCTIONS(QUILLON_EXPECT_FOUND)
#undef QUILLON_EXPECT_FOUND
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    EXPECT_EQ((*loaded)->av_strerror(AVERROR(ENOENT), text, sizeof text), 0);
    EXPECT_STRNE(text, "");
}

} // namespace
