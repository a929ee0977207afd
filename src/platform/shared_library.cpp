#include "platform/shared_library.h"

#include <dlfcn.h>
#include <utility>

namespace platform {

namespace {

// The loader's message for the last failure on this thread.
std::string loader_error() {
    const char* text = dlerror();
    return text ? text : "unknown error";
}

} // namespace

std::expected<SharedLibrary, std::string> SharedLibrary::open(const std::string& file_name) {
    // Functions are bound at their first call, so opening costs only the relocation of data.
    // Local: the library's symbols never take the place of the program's own.
    void* handle = dlopen(file_name.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle)
        return std::unexpected("couldn't load " + file_name + ": " + loader_error());
    return SharedLibrary(handle, file_name);
}

SharedLibrary::SharedLibrary(void* handle, std::string file_name)
    : m_handle(handle), m_file_name(std::move(file_name)) {}

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)), m_file_name(std::move(other.m_file_name)) {}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
    if (this != &other) {
        if (m_handle)
            dlclose(m_handle);
        m_handle = std::exchange(other.m_handle, nullptr);
        m_file_name = std::move(other.m_file_name);
    }
    return *this;
}

SharedLibrary::~SharedLibrary() {
    if (m_handle)
        dlclose(m_handle);
}

std::expected<void*, std::string> SharedLibrary::symbol(const char* name) const {
    dlerror(); // a symbol's address may be null, so only the loader's message tells a failure
    void* address = dlsym(m_handle, name);
    if (const char* text = dlerror())
        return std::unexpected(std::string("no ") + name + " in " + m_file_name + ": " + text);
    return address;
}

} // namespace platform
