// Sound files made at run time with the ffmpeg command, in a temporary folder removed afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace audio_test {

inline bool have_ffmpeg() {
    return std::system("ffmpeg -hide_banner -version > /dev/null 2>&1") == 0;
}

class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillon-audio-XXXXXX").string();
        if (char* made = mkdtemp(pattern.data()))
            m_path = made;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

    // Runs ffmpeg with a lavfi audio source `source` and output options `options` into `name`; the
    // path on success, empty on failure. The arguments are the test's own, never outside input.
    std::filesystem::path make(const std::string& name, const std::string& source,
                               const std::string& options) {
        const std::filesystem::path out = m_path / name;
        const std::string command = "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i \"" +
                                    source + "\" " + options + " '" + out.string() + "' > /dev/null 2>&1";
        return std::system(command.c_str()) == 0 ? out : std::filesystem::path();
    }

    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        const std::filesystem::path out = m_path / name;
        std::ofstream(out, std::ios::binary) << bytes;
        return out;
    }

  private:
    std::filesystem::path m_path;
};

} // namespace audio_test
