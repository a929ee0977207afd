#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace crash {

inline constexpr int BACKTRACE_MAX_FRAMES = 48;
// The name the program's own module has in stack lines.
inline constexpr const char* OWN_MODULE_NAME = "quillon";

// One stack line: "  <index>  <module>  +0x<offset>" for an address inside a loaded module (its
// file name without folders), "  <index>  0x<address>" for one outside every module.
std::string module_stack_line(int index, std::string_view module_name, std::uintptr_t offset);
std::string bare_stack_line(int index, std::uintptr_t address);

// Any thread, not inside a signal handler: the stack lines of the caller's caller and up, at most
// BACKTRACE_MAX_FRAMES, the program's own module named OWN_MODULE_NAME.
std::vector<std::string> capture_backtrace();

// The program's own module base, as the stack lines measure offsets from it.
std::uintptr_t own_module_base();

} // namespace crash
