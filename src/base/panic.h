#pragma once

#include <exception>
#include <source_location>
#include <string>
#include <string_view>

namespace base {

// Thrown by panic() after the hook has reported. A thread body catches it at its top and ends
// only that thread; on the UI thread it ends main().
class Panic : public std::exception {
  public:
    explicit Panic(std::string message) : m_message(std::move(message)) {}
    const char* what() const noexcept override { return m_message.c_str(); }

  private:
    std::string m_message;
};

// Called with the message and where panic() was called; installed by the crash capture so that a
// report is written. The default prints the message to standard error. Returns the hook it
// replaces, so that the new one can pass the panic on.
using PanicHook = void (*)(std::string_view message, const std::source_location& where);
PanicHook set_panic_hook(PanicHook hook);

// Reports through the hook without unwinding: a thread's top catches an exception this way.
void report_panic(std::string_view message, std::source_location where = std::source_location::current());

// The one road of an impossible state: report through the hook, then unwind with Panic.
[[noreturn]] void panic(std::string_view message,
                        std::source_location where = std::source_location::current());

} // namespace base
