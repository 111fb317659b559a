/*
 * Holds the version and build texts as compile-time constants.
 */
#pragma once

#include <string_view>

namespace quorvane {

inline constexpr std::string_view kVersion = "0.1.0";
inline constexpr std::string_view kBuild = "042";

}  // namespace quorvane
