/*
 * Gives each test its own scratch folder, with helpers to write files, read them back and make a
 * small WAV. SetUp creates just the root; data() and temp() only name paths below it, which come
 * into being when write() or the tested code makes them.
 */
#pragma once

#include "model/file_io.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace model_test {

// A data folder of its own for each test, removed afterwards.
class DataFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id separates test programs running at once, and the counter separates tests
        // within one.
        static std::atomic<int> counter = 0;
        m_root = std::filesystem::temp_directory_path() /
                 ("quillon-model-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root);
    }
    void TearDown() override { std::filesystem::remove_all(m_root); }

    std::filesystem::path data() const { return m_root / "Quillon"; }
    std::filesystem::path temp() const { return m_root / "tmp"; }
    std::filesystem::path settings_file() const { return data() / "settings.json"; }

    // Makes missing parent folders. The stream is closed at the end of the statement, so the text
    // can be read right after.
    static void write(const std::filesystem::path& path, const std::string& text) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // A short 16-bit mono PCM WAV file at 48 kHz that the decoder reads, `frames` long.
    static std::string tiny_wav(std::uint32_t frames = 64) {
        auto u32 = [](std::uint32_t v) {
            return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
        };
        auto u16 = [](std::uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
        // The RIFF size leaves out its own first 8 bytes: 44 of header less 8 is 36, plus 2 per
        // frame, so 64 frames give 164.
        std::string wav = "RIFF" + u32(36 + frames * 2) + "WAVEfmt " + u32(16) + u16(1) + u16(1) +
                          u32(48000) + u32(96000) + u16(2) + u16(16) + "data" + u32(frames * 2);
        for (std::uint32_t i = 0; i < frames; ++i)
            wav += u16(std::uint16_t(i * 256));
        return wav;
    }
    // A failed read yields a marker text, so a comparison fails visibly.
    static std::string read(const std::filesystem::path& path) {
        return model::read_whole_file(path).value_or("<unreadable>");
    }

  private:
    std::filesystem::path m_root;
};

} // namespace model_test
