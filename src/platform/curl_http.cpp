#include "platform/http.h"
#include "platform/shared_library.h"

#include <curl/curl.h>
#include <memory>

namespace platform {
namespace {

// libcurl is opened at the first request rather than by the system loader at start-up: with the
// two dozen libraries it needs (TLS, Kerberos, LDAP, SSH and more) it would otherwise be loaded
// and bound before main on every start, while the first update check comes seconds later.
struct Curl {
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_perform) easy_perform = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
};

struct LoadedCurl {
    SharedLibrary library;
    Curl functions;
};

// The name libcurl's interface has had since version 7.16.
constexpr const char* CURL_FILE_NAME = "libcurl.so.4";

template <class Function>
std::expected<void, std::string> find(const SharedLibrary& library, const char* name, Function& function) {
    std::expected<void*, std::string> found = library.symbol(name);
    if (!found)
        return std::unexpected(found.error());
    function = reinterpret_cast<Function>(*found);
    return {};
}

std::expected<LoadedCurl, std::string> load_curl() {
    std::expected<SharedLibrary, std::string> library = SharedLibrary::open(CURL_FILE_NAME);
    if (!library)
        return std::unexpected("no HTTPS client: " + library.error());
    Curl c;
    for (auto found :
         {find(*library, "curl_global_init", c.global_init), find(*library, "curl_easy_init", c.easy_init),
          find(*library, "curl_easy_setopt", c.easy_setopt),
          find(*library, "curl_easy_perform", c.easy_perform),
          find(*library, "curl_easy_getinfo", c.easy_getinfo),
          find(*library, "curl_easy_strerror", c.easy_strerror),
          find(*library, "curl_easy_cleanup", c.easy_cleanup)})
        if (!found)
            return std::unexpected("no HTTPS client: " + found.error());
    // The global set-up is safe beside other threads from libcurl 7.84 on (CURL_VERSION_THREADSAFE).
    if (c.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return std::unexpected(std::string("no HTTPS client: its set-up failed"));
    return LoadedCurl{std::move(*library), c};
}

// Any thread: libcurl's functions, loaded at the first call while other callers wait. Never
// unloaded: a request may still run on another thread while the process ends.
const std::expected<LoadedCurl, std::string>& loaded_curl() {
    static const auto* loaded = new std::expected<LoadedCurl, std::string>(load_curl());
    return *loaded;
}

struct Transfer {
    const HttpRequest* request = nullptr;
    HttpResponse response;
    std::uint64_t total = 0;
    bool too_large = false;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    std::size_t bytes = size * count;
    if (transfer->response.body.size() + bytes > transfer->request->max_bytes) {
        transfer->too_large = true;
        return 0; // ends the transfer with a write error
    }
    transfer->response.body.append(data, bytes);
    if (transfer->request->progress)
        transfer->request->progress(transfer->response.body.size(), transfer->total);
    return bytes;
}

// The Content-Length when it is a plain decimal number, for the progress.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    std::size_t bytes = size * count;
    std::string_view line(data, bytes);
    constexpr std::string_view NAME = "content-length:";
    if (line.size() > NAME.size()) {
        bool matches = true;
        for (std::size_t i = 0; i < NAME.size(); ++i) {
            char c = line[i];
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
            if (c != NAME[i])
                matches = false;
        }
        if (matches) {
            std::string_view value = line.substr(NAME.size());
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
                value.remove_prefix(1);
            while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
                value.remove_suffix(1);
            if (!value.empty() && value.front() == '+')
                value.remove_prefix(1);
            std::uint64_t total = 0;
            bool number = !value.empty() && value.size() <= 19;
            for (char c : value) {
                if (c < '0' || c > '9') {
                    number = false;
                    break;
                }
                total = total * 10 + std::uint64_t(c - '0');
            }
            transfer->total = number ? total : 0;
        }
    }
    // A redirect starts a new response: its length is not this one's.
    if (line.starts_with("HTTP/"))
        transfer->total = 0;
    return bytes;
}

struct CurlDeleter {
    void operator()(CURL* curl) const { loaded_curl()->functions.easy_cleanup(curl); }
};

} // namespace

std::expected<HttpResponse, std::string> http_get(const HttpRequest& request) {
    if (!request.url.starts_with("https://"))
        return std::unexpected(std::string("only https"));
    const std::expected<LoadedCurl, std::string>& loaded = loaded_curl();
    if (!loaded)
        return std::unexpected(loaded.error());
    const Curl& c = loaded->functions;
    std::unique_ptr<CURL, CurlDeleter> curl(c.easy_init());
    if (!curl)
        return std::unexpected(std::string("no HTTPS client"));
    Transfer transfer;
    transfer.request = &request;
    char error[CURL_ERROR_SIZE] = {};
    CURL* handle = curl.get();
    c.easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    c.easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
    c.easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    c.easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    c.easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    c.easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    c.easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
    c.easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    c.easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    c.easy_setopt(handle, CURLOPT_TIMEOUT, request.timeout_seconds);
    c.easy_setopt(handle, CURLOPT_USERAGENT, "Quillon");
    if (!request.ca_file.empty())
        c.easy_setopt(handle, CURLOPT_CAINFO, request.ca_file.c_str());
    c.easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
    c.easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    c.easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
    c.easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    CURLcode code = c.easy_perform(handle);
    if (transfer.too_large)
        return std::unexpected(std::string("too large"));
    if (code != CURLE_OK)
        return std::unexpected(std::string(error[0] ? error : c.easy_strerror(code)));
    c.easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &transfer.response.status);
    return std::move(transfer.response);
}

} // namespace platform
