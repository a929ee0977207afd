#include "crash/paths.h"

#include <atomic>

namespace crash {
namespace {

// A path published once: the pointer is written with release order after the value is built,
// and never freed, so readers on any thread see either nothing or the whole value.
class SetOncePath {
  public:
    void set(const std::filesystem::path& value) {
        auto* fresh = new std::filesystem::path(value);
        std::filesystem::path* expected = nullptr;
        if (!m_value.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel))
            delete fresh;
    }
    std::optional<std::filesystem::path> get() const {
        if (auto* value = m_value.load(std::memory_order_acquire))
            return *value;
        return std::nullopt;
    }

  private:
    std::atomic<std::filesystem::path*> m_value{nullptr};
};

SetOncePath g_crash_dir;
SetOncePath g_fault_report_path;

} // namespace

void set_crash_dir(const std::filesystem::path& dir) {
    g_crash_dir.set(dir);
}
std::optional<std::filesystem::path> crash_dir() {
    return g_crash_dir.get();
}
void set_fault_report_path(const std::filesystem::path& path) {
    g_fault_report_path.set(path);
}
std::optional<std::filesystem::path> fault_report_path() {
    return g_fault_report_path.get();
}

} // namespace crash
