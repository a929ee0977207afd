/*
 * Fixes the build's update macros into constants in one place, so other code links to values, not
 * macros.
 */
#include "update/settings.h"

namespace update {

const char* const UPDATE_HOST = QUILLON_UPDATE_HOST;
const char* const UPDATE_PUBLIC_KEY = QUILLON_UPDATE_PUBLIC_KEY;
const char* const UPDATE_CA_FILE = QUILLON_UPDATE_CA_FILE;

std::string feed_url() {
    return std::string("https://") + UPDATE_HOST + "/quillon/appcast-linux.xml";
}

} // namespace update
