/*
 * Gives a test an empty folder under the system's temporary directory, with the process id in its
 * name so that test processes running side by side do not share it. It lives as long as the
 * object, and the file helpers take names relative to it.
 */
#pragma once
// A scratch folder of one test, removed when the test ends.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace test_support {

class ScratchFolder {
  public:
    explicit ScratchFolder(const std::string& name)
        : m_path(std::filesystem::temp_directory_path() /
                 ("quillon-crash-" + name + "-" + std::to_string(getpid()))) {
        // Clears what an earlier process with the same id may have left.
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~ScratchFolder() { std::filesystem::remove_all(m_path); }
    // A copy's destructor would remove the folder under the original.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    void write(const std::string& name, const std::string& content) const {
        std::ofstream out(m_path / name, std::ios::binary);
        out << content;
    }
    std::string read(const std::string& name) const {
        // A file that cannot be opened reads as an empty string.
        std::ifstream in(m_path / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(m_path))
            out.push_back(entry.path().filename().string());
        std::ranges::sort(out);
        return out;
    }

  private:
    std::filesystem::path m_path;
};

} // namespace test_support
