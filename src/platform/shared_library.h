#pragma once

#include <expected>
#include <string>

namespace platform {

// A shared library opened at run time rather than by the system loader at start-up, so that a
// library the program needs only now and then costs nothing until it is used. Closed when the
// object goes; whoever keeps functions of it keeps the object.
class SharedLibrary {
  public:
    // Any thread: opens the library by its file name ("libexample.so.3"), looked up as the system
    // loader looks up a program's libraries. The error names the library and says why.
    static std::expected<SharedLibrary, std::string> open(const std::string& file_name);

    SharedLibrary(SharedLibrary&& other) noexcept;
    SharedLibrary& operator=(SharedLibrary&& other) noexcept;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;
    ~SharedLibrary();

    // Any thread: the address of the function or variable `name`; the error names both.
    std::expected<void*, std::string> symbol(const char* name) const;

    const std::string& file_name() const { return m_file_name; }

  private:
    SharedLibrary(void* handle, std::string file_name);

    void* m_handle = nullptr;
    std::string m_file_name;
};

} // namespace platform
