#pragma once

// The fault handler's async-signal-safe pieces: a fixed text buffer, the stack's module lookup in
// /proc/self/maps, and the report's lines. Nothing here allocates, locks or calls the loader.

#include "crash/backtrace.h"

#include <cstddef>
#include <cstdint>

namespace crash {

class SafeText {
  public:
    void clear() { m_size = 0; }
    void add(const char* text);
    void add(const char* text, std::size_t size);
    void add_decimal(std::uint64_t value);
    void add_hex(std::uint64_t value);
    const char* data() const { return m_data; }
    std::size_t size() const { return m_size; }

  private:
    // 48 stack lines of at most about 130 bytes each, and the heading.
    char m_data[8192];
    std::size_t m_size = 0;
};

struct StackModule {
    bool found = false;
    std::uintptr_t base = 0;
    char name[96] = {};
};

// The faulting instruction (entry 0) and the stack's return addresses, with their modules.
struct StackAddresses {
    std::uintptr_t address[BACKTRACE_MAX_FRAMES + 1] = {};
    StackModule module[BACKTRACE_MAX_FRAMES + 1];
    int count = 0;
};

// Start-up: remembers the program's own module base, so that the handler can name it.
void prepare_stack_lookup();

// Fills the stack with the faulting instruction pc and the captured frames from pc on (the
// handler's own frames dropped when pc is among them), at most BACKTRACE_MAX_FRAMES of them, and
// looks each address's module up in /proc/self/maps.
void collect_stack(StackAddresses& stack, std::uintptr_t pc, void* const* frames, int frame_count);

// "SIGSEGV" and so on, or "signal <n>".
void add_signal_name(SafeText& text, int signal);

// The location line of the faulting instruction, then the stack lines, each ended by "\n".
void add_fault_lines(SafeText& text, const StackAddresses& stack);

} // namespace crash
