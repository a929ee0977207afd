/*
 * Turns the calling thread's stack into text lines. Addresses inside a module become offsets from
 * its base, so they can be compared between runs that load it elsewhere. The loader is asked about
 * each address in turn, and one it cannot place is printed bare.
 */
#include "crash/backtrace.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <fmt/format.h>

namespace crash {

std::string module_stack_line(int index, std::string_view module_name, std::uintptr_t offset) {
    return fmt::format("  {}  {}  +0x{:x}", index, module_name, offset);
}

std::string bare_stack_line(int index, std::uintptr_t address) {
    return fmt::format("  {}  0x{:x}", index, address);
}

std::uintptr_t own_module_base() {
    Dl_info info{};
    // Any address inside this module would do for the lookup; the function's own is at hand.
    if (dladdr(reinterpret_cast<const void*>(&own_module_base), &info) == 0)
        return 0;
    return reinterpret_cast<std::uintptr_t>(info.dli_fbase);
}

// Not inlined, so that the frame it skips is its own.
[[gnu::noinline]] std::vector<std::string> capture_backtrace() {
    void* frames[BACKTRACE_MAX_FRAMES + 1];
    // One slot more than the limit, because frame 0 is dropped and numbering restarts at 0 with
    // frame 1.
    int count = ::backtrace(frames, BACKTRACE_MAX_FRAMES + 1);
    const std::uintptr_t own_base = own_module_base();
    std::vector<std::string> lines;
    for (int i = 1; i < count; ++i) {
        const int index = i - 1;
        const auto address = reinterpret_cast<std::uintptr_t>(frames[i]);
        Dl_info info{};
        if (dladdr(frames[i], &info) == 0 || !info.dli_fbase) {
            lines.push_back(bare_stack_line(index, address));
            continue;
        }
        const auto base = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
        std::string_view name = info.dli_fname ? info.dli_fname : "";
        if (auto slash = name.rfind('/'); slash != std::string_view::npos)
            name.remove_prefix(slash + 1);
        // Matched by base rather than by file name, so a renamed program file still gets the fixed
        // name.
        if (base == own_base)
            name = OWN_MODULE_NAME;
        lines.push_back(module_stack_line(index, name, address - base));
    }
    return lines;
}

} // namespace crash
