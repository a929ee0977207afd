#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace platform {

// What one GET asks of the HTTPS client.
struct HttpRequest {
    std::string url;
    // The body may not grow beyond this many bytes: past it the request fails with "too large".
    std::uint64_t max_bytes = 0;
    // The whole request (connection, headers and body) must end within this time.
    long timeout_seconds = 600;
    // A CA bundle to trust in place of the system's store; empty for the system's.
    std::string ca_file;
    // Called as the body arrives with the bytes received so far and the Content-Length (0 when the
    // server sent none or one that is not a plain number).
    std::function<void(std::uint64_t received, std::uint64_t total)> progress;
};

struct HttpResponse {
    long status = 0;
    std::string body;
};

// Any thread: one GET over HTTPS only (redirects too), with peer and host verification. A transport
// failure gives the client's error text; the status is the caller's to check. The first call loads
// the HTTPS client, and fails when it cannot.
std::expected<HttpResponse, std::string> http_get(const HttpRequest& request);

} // namespace platform
