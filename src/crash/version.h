#pragma once

namespace crash {

// The product's name and version as the crash texts, the run markers and the reports show them.
inline constexpr const char* PRODUCT_NAME = "Quillon";
inline constexpr const char* APP_VERSION = "1.4.2";
inline constexpr const char* APP_BUILD = "11";

} // namespace crash
