#include "platform/http.h"

#include <curl/curl.h>
#include <memory>

namespace platform {
namespace {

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
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

} // namespace

void http_global_init() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
}

std::expected<HttpResponse, std::string> http_get(const HttpRequest& request) {
    if (!request.url.starts_with("https://"))
        return std::unexpected(std::string("only https"));
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        return std::unexpected(std::string("no HTTPS client"));
    Transfer transfer;
    transfer.request = &request;
    char error[CURL_ERROR_SIZE] = {};
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, request.timeout_seconds);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "Quillon");
    if (!request.ca_file.empty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, request.ca_file.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    CURLcode code = curl_easy_perform(handle);
    if (transfer.too_large)
        return std::unexpected(std::string("too large"));
    if (code != CURLE_OK)
        return std::unexpected(std::string(error[0] ? error : curl_easy_strerror(code)));
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &transfer.response.status);
    return std::move(transfer.response);
}

} // namespace platform
