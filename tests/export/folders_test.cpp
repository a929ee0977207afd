// The private cache folder, the take folders inside it, new files that never follow a link, the
// names of the save dialog and the drag picture.
#include "cache_fixture.h"
#include "export/drag_image.h"
#include "export/file.h"
#include "export/save_names.h"
#include "export/take_folder.h"
#include "platform/drag_out.h"
#include "platform/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace exporting;
namespace fs = std::filesystem;

namespace {

mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

class Folders : public export_test::CacheFixture {};

TEST_F(Folders, PrivateCacheFolderIsMadeForTheUserAlone) {
    auto folder = platform::private_cache_dir();
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(*folder, root / "cache" / "Quillon");
    EXPECT_EQ(mode_of(*folder), 0700u);
    // Without XDG_CACHE_HOME (or with a relative one) it lives under $HOME/.cache.
    const char* home = std::getenv("HOME");
    const std::string saved_home = home ? home : "";
    ::setenv("HOME", (root / "home").c_str(), 1);
    for (const char* cache : {"", "relative/cache"}) {
        ::setenv("XDG_CACHE_HOME", cache, 1);
        EXPECT_EQ(platform::private_cache_dir().value_or(""), root / "home" / ".cache" / "Quillon");
    }
    ::setenv("HOME", saved_home.c_str(), 1);
}

TEST_F(Folders, PlantedOrSharedCacheFoldersAreRefused) {
    // A link planted where the folder goes, pointing at a folder of someone else's choosing.
    fs::create_directories(root / "elsewhere");
    fs::create_directory_symlink(root / "elsewhere", root / "cache" / "Quillon");
    EXPECT_FALSE(platform::private_cache_dir());
    EXPECT_FALSE(new_take_folder());
    EXPECT_TRUE(fs::is_empty(root / "elsewhere"));

    // A folder that others may write to.
    fs::remove(root / "cache" / "Quillon");
    fs::create_directory(root / "cache" / "Quillon");
    ::chmod((root / "cache" / "Quillon").c_str(), 0777);
    EXPECT_FALSE(platform::private_cache_dir());

    // A planted "Quillon Takes" link inside a sound cache folder.
    ::chmod((root / "cache" / "Quillon").c_str(), 0700);
    fs::create_directory_symlink(root / "elsewhere", takes());
    EXPECT_FALSE(takes_root());
    EXPECT_FALSE(new_take_folder());
    EXPECT_TRUE(fs::is_empty(root / "elsewhere"));
}

TEST_F(Folders, EveryExportGetsAFreshPrivateFolder) {
    auto first = new_take_folder();
    auto second = new_take_folder();
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    for (const fs::path& folder : {*first, *second}) {
        EXPECT_EQ(folder.parent_path(), takes());
        EXPECT_EQ(mode_of(folder), 0700u);
        const std::string name = folder.filename().string();
        ASSERT_EQ(name.size(), 16u);
        EXPECT_EQ(name.find_first_not_of("0123456789ABCDEF"), std::string::npos) << name;
    }
    EXPECT_EQ(mode_of(takes()), 0700u);
}

TEST(TakeFolderName, TwoZeroPaddedDrawsOfTheClock) {
    // The same clock reading gives the same half; the halves are eight digits each.
    const std::string name = take_folder_name_at(1000, 1000);
    EXPECT_EQ(name.substr(0, 8), name.substr(8));
    EXPECT_NE(take_folder_name_at(1000, 1000), take_folder_name_at(1000, 2000));
    EXPECT_EQ(take_folder_name_at(1050, 1099), take_folder_name_at(1000, 1000)); // 100 ns steps
}

TEST_F(Folders, NewFilesNeverFollowALinkOrReuseAFile) {
    export_test::write_bytes(root / "victim", "precious");
    fs::create_symlink(root / "victim", root / "link.wav");
    auto through_link = create_new_file(root / "link.wav");
    ASSERT_FALSE(through_link);
    EXPECT_EQ(through_link.error(), std::errc::file_exists);
    EXPECT_FALSE(create_new_file(root / "victim"));
    EXPECT_EQ(export_test::read_bytes(root / "victim"), "precious");
}

TEST(SaveNames, DefaultNameIsTheStemOrTake) {
    EXPECT_EQ(default_save_name("/c/Quillon Takes/0123456789ABCDEF/my beat.wav"), "my beat");
    EXPECT_EQ(default_save_name("/c/x/Quillon take.mp4"), "Quillon take");
    EXPECT_EQ(default_save_name("/c/x/\xFF\xFE.mid"), "take");
    EXPECT_EQ(default_save_name("/c/x/"), "take");
}

TEST(SaveNames, TheExtensionIsAddedWhenTheNameLacksIt) {
    struct Case {
        const char* chosen;
        const char* saved;
    };
    for (const Case& c :
         {Case{"/home/u/song", "/home/u/song.wav"}, Case{"/home/u/song.wav", "/home/u/song.wav"},
          Case{"/home/u/SONG.WAV", "/home/u/SONG.WAV"}, Case{"/home/u/song.mid", "/home/u/song.mid.wav"},
          Case{"/home/u/my.beat", "/home/u/my.beat.wav"}, Case{"/home/u/wav", "/home/u/wav.wav"}}) {
        EXPECT_EQ(with_extension(c.chosen, "wav"), fs::path(c.saved)) << c.chosen;
    }
}

TEST(DragImage, APlainGreyPageOnTransparency) {
    const std::vector<std::uint8_t> pixels = drag_image_rgba();
    ASSERT_EQ(pixels.size(), 32u * 32u * 4u);
    auto pixel = [&](int column, int row) {
        const std::uint8_t* p = &pixels[std::size_t((row * 32 + column) * 4)];
        return std::array<std::uint8_t, 4>{p[0], p[1], p[2], p[3]};
    };
    const std::array<std::uint8_t, 4> page = {168, 168, 168, 255}, clear = {0, 0, 0, 0};
    for (auto [column, row] : {std::pair{6, 2}, {25, 2}, {6, 29}, {25, 29}, {15, 15}})
        EXPECT_EQ(pixel(column, row), page) << column << "," << row;
    for (auto [column, row] : {std::pair{5, 2}, {26, 2}, {6, 1}, {6, 30}, {0, 0}, {31, 31}})
        EXPECT_EQ(pixel(column, row), clear) << column << "," << row;
    int opaque = 0;
    for (std::size_t i = 3; i < pixels.size(); i += 4)
        opaque += pixels[i] == 255;
    EXPECT_EQ(opaque, 20 * 28);
}

// The picture handed to the drag: a PNG whose header (IHDR, the first chunk) says 32 × 32, 8 bits
// a channel, colour type 6 (RGB with alpha), so the transparency around the page survives.
TEST(DragImage, EncodesAsAnEightBitRgbaPng) {
    auto png = platform::encode_png_rgba(DRAG_IMAGE_SIZE, DRAG_IMAGE_SIZE, drag_image_rgba());
    ASSERT_TRUE(png) << png.error();
    ASSERT_GT(png->size(), 33u);
    const std::string bytes(png->begin(), png->end());
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(bytes.substr(8, 8), std::string("\0\0\0\x0dIHDR", 8));
    EXPECT_EQ(bytes.substr(16, 8), std::string("\0\0\0\x20\0\0\0\x20", 8));
    EXPECT_EQ(int((*png)[24]), 8);
    EXPECT_EQ(int((*png)[25]), 6);
}

} // namespace
