#pragma once

#include <string>

namespace update {

// Set by the build: the update server's host (with a port in test builds), the Ed25519 public key
// that signs installers (44 characters of base64), and, in test builds only, a CA bundle to trust.
extern const char* const UPDATE_HOST;
extern const char* const UPDATE_PUBLIC_KEY;
extern const char* const UPDATE_CA_FILE;

// "https://" + the host + "/quillon/appcast-linux.xml".
std::string feed_url();

} // namespace update
