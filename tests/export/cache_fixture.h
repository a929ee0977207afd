#pragma once
// A private cache folder of the test's own ($XDG_CACHE_HOME points into it while the test runs),
// and a helper that runs a short Python script over a file, as an independent reader of it.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>

namespace export_test {

class CacheFixture : public ::testing::Test {
  protected:
    CacheFixture() {
        static std::atomic<int> counter = 0;
        root = std::filesystem::temp_directory_path() /
               ("quillon-export-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "cache");
        if (const char* old = std::getenv("XDG_CACHE_HOME"))
            saved_cache = old;
        ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    }
    ~CacheFixture() override {
        if (saved_cache)
            ::setenv("XDG_CACHE_HOME", saved_cache->c_str(), 1);
        else
            ::unsetenv("XDG_CACHE_HOME");
        std::filesystem::remove_all(root);
    }
    std::filesystem::path takes() const { return root / "cache" / "Quillon" / "Quillon Takes"; }

    std::filesystem::path root;
    std::optional<std::string> saved_cache;
};

inline std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// What `python3 -c script file` prints, or none when it fails.
inline std::optional<std::string> python_output(const std::string& script,
                                                const std::filesystem::path& file) {
    std::string command = "/usr/bin/python3 -c '" + script + "' '" + file.string() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string output;
    char buffer[4096];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, got);
    if (::pclose(pipe) != 0) {
        ADD_FAILURE() << "python3 failed: " << output;
        return std::nullopt;
    }
    return output;
}

} // namespace export_test
