#pragma once

namespace base {

// The maker's web address without its scheme, as the About window and the video's end card show
// it; a click opens it with "https://" in front.
inline constexpr const char* MAKER_SITE_ADDRESS = "halvane.audio";

} // namespace base
