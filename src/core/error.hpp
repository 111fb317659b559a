#pragma once
// Errors are values: every fallible operation returns Result<T> (Result<void>
// for "error or none"), and callers add context with wrap() on the way up.

#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace quorvane {

struct Error {
  std::string message;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error{std::move(message)});
}

// "context: cause", the one shape of a wrapped error.
inline Error wrap(std::string_view context, const Error& cause) {
  std::string text(context);
  text += ": ";
  text += cause.message;
  return Error{std::move(text)};
}

inline std::unexpected<Error> failWrapped(std::string_view context, const Error& cause) {
  return std::unexpected(wrap(context, cause));
}

}  // namespace quorvane
