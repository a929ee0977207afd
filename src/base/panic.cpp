/*
 * Panics and plain reports both go through one atomically swappable hook; reporting returns to the
 * caller, while panicking throws Panic once the hook has returned, so a hook that throws replaces
 * that exception.
 */
#include "base/panic.h"

#include <atomic>
#include <cstdio>

namespace base {
namespace {

void default_hook(std::string_view message, const std::source_location& where) {
    std::fprintf(stderr, "panicked at %s:%u: %.*s\n", where.file_name(), unsigned(where.line()),
                 int(message.size()), message.data());
}

std::atomic<PanicHook> g_hook{default_hook};

} // namespace

PanicHook set_panic_hook(PanicHook hook) {
    // Null restores the default, so g_hook is always callable.
    return g_hook.exchange(hook ? hook : default_hook);
}

void report_panic(std::string_view message, std::source_location where) {
    g_hook.load()(message, where);
}

void panic(std::string_view message, std::source_location where) {
    g_hook.load()(message, where);
    throw Panic(std::string(message));
}

} // namespace base
