/*
 * Sets up an App over a fresh folder tree in the system's temporary directory: root/Quillon for
 * its data, with Sounds inside, and root/drops for files a test hands in. Tests make input with
 * write or wav and look at the result on disk through in_sounds, sounds_count and settings_text.
 * The hit helpers read the model instead, where -9999 marks a pad that was not hit.
 */
#pragma once
// An App with a data folder of its own (removed afterwards) and helpers to make sound files, for the
// input and user-sound tests.

#include "app/app.h"
#include "fakes.h"
#include "model/file_io.h"
#include "model/settings.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace input_test {

class AppFixture : public ::testing::Test {
  protected:
    AppFixture() : app(app::app_new(model::Model{}, app::Proxy(loop.shared_waker))) {
        // The counter gives each fixture of the process its own folder and the process id
        // separates processes. The remove_all below clears what an earlier process with the same
        // id may have left.
        static std::atomic<int> counter = 0;
        root = std::filesystem::temp_directory_path() /
               ("quillon-input-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(root);
        app.model.data_folder = root / "Quillon";
        app.model.sounds_folder = app.model.data_folder / "Sounds";
        std::filesystem::create_directories(app.model.sounds_folder);
        std::filesystem::create_directories(root / "drops");
    }
    ~AppFixture() override { std::filesystem::remove_all(root); }

    // A short 16-bit mono PCM WAV file at 48 kHz among the dropped files.
    std::filesystem::path wav(const std::string& name) { return write(name, tiny_wav()); }
    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        std::filesystem::path path = root / "drops" / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    bool in_sounds(const std::string& file) const {
        return std::filesystem::exists(app.model.sounds_folder / file);
    }
    std::size_t sounds_count() const {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& entry :
             std::filesystem::directory_iterator(app.model.sounds_folder))
            ++n;
        return n;
    }
    // Gives an empty string when the file cannot be read, so a search in it fails as an ordinary
    // check.
    std::string settings_text() const {
        return model::read_whole_file(app.model.data_folder / "settings.json").value_or("");
    }
    // The pads whose hit time is set, in pad order.
    std::vector<std::uint64_t> hit_pads() const {
        std::vector<std::uint64_t> pads;
        for (std::uint64_t pad = 0; pad < model::PAD_COUNT; ++pad)
            if (app.model.pad_hit_ms[pad] > -9999)
                pads.push_back(pad);
        return pads;
    }
    void forget_hits() { app.model.pad_hit_ms.fill(-9999); }

    // 64 frames of 2 bytes make 128 data bytes, so the RIFF size is 36 + 128 = 164 and the whole
    // file has 172 bytes. The byte rate is 48000 * 2 = 96000. A changed sample format has to
    // change these fields together.
    static std::string tiny_wav() {
        const std::uint32_t frames = 64;
        auto u32 = [](std::uint32_t v) {
            // WAV numbers are little-endian, so the bytes are taken out by shifts, lowest first,
            // whatever the machine's own order.
            return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
        };
        auto u16 = [](std::uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
        std::string bytes = "RIFF" + u32(36 + frames * 2) + "WAVEfmt " + u32(16) + u16(1) + u16(1) +
                            u32(48000) + u32(96000) + u16(2) + u16(16) + "data" + u32(frames * 2);
        // A rising ramp from 0 to 63 * 256 = 16128, which stays within the signed 16-bit range.
        for (std::uint32_t i = 0; i < frames; ++i)
            bytes += u16(std::uint16_t(i * 256));
        return bytes;
    }

    // Must stay before app, whose initialiser uses loop.shared_waker.
    fakes::Loop loop;
    app::App app;
    std::filesystem::path root;
};

} // namespace input_test
