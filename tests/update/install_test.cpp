/*
 * Signs a small shell script with a key pair made for each test and checks when the update code
 * accepts and saves it as an installer. The fixture owns the keys and a folder under the temporary
 * directory, which is removed before and after each test. The tests change the bytes, length,
 * signature or key, and plant files at the temporary names that saving uses. They then look at the
 * saved file and at what is left in the folder. The last test needs no keys or folder and checks
 * the file name alone.
 */
#include "update/install.h"
#include "update/notes.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Encodes bytes in the standard alphabet with padding, as the feed carries signatures and keys.
std::string base64(std::string_view bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    // The encoded length counts the terminating zero: 32 bytes give 45, of which 44 are text. Left
    // in, the zero would become part of the string.
    out.resize(out.size() - 1);
    return out;
}

class Installer : public ::testing::Test {
  protected:
    void SetUp() override {
        // sodium_init gives 0 the first time and 1 when it has already run; only a negative result
        // is a failure.
        ASSERT_GE(sodium_init(), 0);
        crypto_sign_keypair(m_public, m_secret);
        // The process id keeps test programs running at the same time out of each other's folder.
        m_folder = fs::temp_directory_path() / ("quillon-update-" + std::to_string(getpid()));
        // Clears what an earlier run with the same id may have left. The folder is not made here,
        // so the first test also shows that saving creates it.
        fs::remove_all(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // A detached signature holds just the signature, without the message, so it can travel in the
    // feed apart from the installer.
    std::string sign(std::string_view bytes) const {
        unsigned char signature[crypto_sign_BYTES];
        crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(bytes.data()),
                             bytes.size(), m_secret);
        return base64(std::string_view(reinterpret_cast<const char*>(signature), sizeof signature));
    }
    // 32 is the size of an Ed25519 public key.
    std::string key() const { return base64(std::string_view(reinterpret_cast<const char*>(m_public), 32)); }

    // Tells whether the folder holds anything its owner could run. A folder that was never made
    // counts as holding nothing. Links are judged by the permissions of their target.
    bool executable_left() const {
        if (!fs::exists(m_folder))
            return false;
        for (const auto& entry : fs::directory_iterator(m_folder)) {
            if ((entry.status().permissions() & fs::perms::owner_exec) != fs::perms::none)
                return true;
        }
        return false;
    }

    unsigned char m_public[crypto_sign_PUBLICKEYBYTES];
    unsigned char m_secret[crypto_sign_SECRETKEYBYTES];
    fs::path m_folder;
};

TEST_F(Installer, OnlyTheSignedInstallerOfTheAnnouncedLengthIsSaved) {
    const std::string installer = "#!/bin/sh\necho installing\n";
    update::UpdateItem item;
    item.short_version = "1.5";
    item.length = installer.size();
    item.signature = sign(installer);

    std::string flipped = installer;
    // Turns the b of /bin into a c. The length stays the same, so only the signature can give the
    // change away.
    flipped[3] ^= 0x01;
    unsigned char other_public[crypto_sign_PUBLICKEYBYTES], other_secret[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(other_public, other_secret);
    std::string other_key = base64(std::string_view(reinterpret_cast<const char*>(other_public), 32));

    struct Case {
        const char* name;
        std::string bytes;
        std::uint64_t length;
        std::optional<std::string> signature;
        std::string key;
        bool accepted;
    };
    // Each refused case breaks one thing. The shortened installer carries a valid signature of its
    // own bytes, so only the length check can refuse it; "AAAA" decodes to three bytes, too few
    // for a key.
    const Case cases[] = {
        {"valid", installer, installer.size(), item.signature, key(), true},
        {"length 0 skips the length check", installer, 0, item.signature, key(), true},
        {"one byte short", installer.substr(0, installer.size() - 1), installer.size(),
         sign(installer.substr(0, installer.size() - 1)), key(), false},
        {"a flipped bit", flipped, installer.size(), item.signature, key(), false},
        {"no signature", installer, installer.size(), std::nullopt, key(), false},
        {"a character outside base64", installer, installer.size(), "*" + item.signature->substr(1), key(),
         false},
        {"a wrong key", installer, installer.size(), item.signature, other_key, false},
        {"a short key", installer, installer.size(), item.signature, "AAAA", false},
    };
    for (const Case& c : cases) {
        update::UpdateItem candidate = item;
        candidate.length = c.length;
        candidate.signature = c.signature;
        // Checking and saving are called with the same input and must agree.
        EXPECT_EQ(update::verify_installer(c.bytes, candidate, c.key), c.accepted) << c.name;
        auto saved = update::save_verified_installer(c.bytes, candidate, c.key, m_folder);
        EXPECT_EQ(saved.has_value(), c.accepted) << c.name;
        if (!c.accepted) {
            EXPECT_FALSE(executable_left()) << c.name;
            continue;
        }
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ(saved->filename(), "Quillon 1.5 Setup.run");
        struct stat info {};
        ASSERT_EQ(stat(saved->c_str(), &info), 0);
        // The mask drops the file type bits and leaves the permissions: everything for the owner,
        // nothing for others.
        EXPECT_EQ(info.st_mode & 0777, 0700u) << c.name;
        // Removed so that the folder can be checked for being empty at the end.
        fs::remove(*saved);
    }
    // Nothing but the renamed installers was ever left in the folder.
    ASSERT_TRUE(fs::exists(m_folder));
    EXPECT_TRUE(fs::is_empty(m_folder));
}

// Another user's file or link at a temporary name is never written through nor removed: the save
// takes the next free name, and fails without touching any of them when none is free.
TEST_F(Installer, NeverWritesThroughOrRemovesAFileAtItsTemporaryName) {
    const std::string installer = "#!/bin/sh\necho installing\n";
    update::UpdateItem item;
    item.short_version = "1.5";
    item.length = installer.size();
    item.signature = sign(installer);
    // Made by the test this time, since the files must be in place before the first save.
    fs::create_directories(m_folder);
    const fs::path victim = m_folder / "victim";
    std::ofstream(victim) << "victim";
    // Repeats the naming scheme of the saving code: the process id, then the attempt counted from
    // 0. The two must change together, or the files are planted at names that are never tried.
    auto temporary = [&](int attempt) {
        return m_folder / (".download-" + std::to_string(getpid()) + "-" + std::to_string(attempt));
    };
    auto contents = [](const fs::path& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };

    // Attempt 0 meets a link and attempt 1 a plain file, so the save has to pass over both kinds
    // to succeed.
    fs::create_symlink(victim, temporary(0));
    std::ofstream(temporary(1)) << "planted";
    auto saved = update::save_verified_installer(installer, item, key(), m_folder);
    ASSERT_TRUE(saved.has_value()) << saved.error();
    EXPECT_EQ(contents(*saved), installer);
    // Had the link been followed, the installer's bytes would be here.
    EXPECT_EQ(contents(victim), "victim");
    EXPECT_TRUE(fs::is_symlink(temporary(0)));
    EXPECT_EQ(fs::read_symlink(temporary(0)), victim);
    EXPECT_EQ(contents(temporary(1)), "planted");
    fs::remove(*saved);

    // With 0 and 1 still in place this fills attempts 0 to 99, and the save is expected to give
    // up.
    for (int attempt = 2; attempt < 100; ++attempt)
        fs::create_symlink(victim, temporary(attempt));
    EXPECT_FALSE(update::save_verified_installer(installer, item, key(), m_folder).has_value());
    EXPECT_EQ(contents(victim), "victim");
    EXPECT_EQ(contents(temporary(1)), "planted");
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Attempt 1 is the plain file, whose contents were compared above.
        if (attempt != 1) {
            EXPECT_TRUE(fs::is_symlink(temporary(attempt))) << attempt;
        }
    }
    EXPECT_FALSE(executable_left());
}

// Separators, reserved characters and line breaks each become an underscore, while dots stay.
// "../../x" turns into ".._.._x", which is a single name and no longer climbs out of the folder.
TEST(InstallerName, StaysInsideTheFolder) {
    EXPECT_EQ(update::installer_file_name("1.5"), "Quillon 1.5 Setup.run");
    EXPECT_EQ(update::installer_file_name("../../x"), "Quillon .._.._x Setup.run");
    EXPECT_EQ(update::installer_file_name("a\\b:c*d?e<f>g|h\"i\nj"), "Quillon a_b_c_d_e_f_g_h_i_j Setup.run");
}

} // namespace
