#pragma once
// The C library's text for an errno value in the lower-case style of the
// service's other error texts ("open /x: no such file or directory"), and
// the error kind the value means.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "sys/text.hpp"

namespace quorvane::sys {

inline std::string errnoText(int err) {
  return lowerFirst(std::strerror(err));
}

// A path that does not exist is NotFound; every other failure of a call is
// the host's fault (a read-only or full file system included).
inline ErrorKind errnoKind(int err) {
  return err == ENOENT || err == ENOTDIR ? ErrorKind::NotFound : ErrorKind::Internal;
}

// "<what> <path>: <errno text>" with the kind the value means.
inline Error errnoError(std::string_view what, const std::filesystem::path& path, int err) {
  std::string text(what);
  text += ' ';
  text += path.string();
  text += ": ";
  text += errnoText(err);
  return Error{std::move(text), errnoKind(err)};
}

}  // namespace quorvane::sys
