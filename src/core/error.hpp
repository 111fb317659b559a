#pragma once
// Errors are values: every fallible operation returns Result<T> (Result<void>
// for "error or none"), and callers add context with wrap() on the way up.
// The kind is set where the error starts and survives wrapping; the API maps
// it to a status in one place, so no caller reads the message to decide.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace quorvane {

enum class ErrorKind : std::uint8_t {
  Internal,       // a fault of this host or service: a failed write, a tool that broke
  NotFound,       // what was asked for does not exist (ENOENT, no such zone or record)
  Invalid,        // the input is wrong; sending it again will not help
  Conflict,       // it exists already, or the state on disk forbids the change
  RefusedByBind,  // BIND's own checkers refused what would have been written
  Unavailable,    // a part this step needs is not running or is busy; try again later
  Forbidden,      // the caller may not do this
};

struct Error {
  std::string message;
  ErrorKind kind = ErrorKind::Internal;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error{std::move(message)});
}

inline std::unexpected<Error> fail(ErrorKind kind, std::string message) {
  return std::unexpected(Error{std::move(message), kind});
}

// "context: cause", the one shape of a wrapped error; the cause's kind stays.
inline Error wrap(std::string_view context, const Error& cause) {
  std::string text(context);
  text += ": ";
  text += cause.message;
  return Error{std::move(text), cause.kind};
}

inline std::unexpected<Error> failWrapped(std::string_view context, const Error& cause) {
  return std::unexpected(wrap(context, cause));
}

// The same error as another kind, for a step that knows better what it means
// (a missing file that is an invalid path to the caller, say).
inline Error asKind(ErrorKind kind, Error error) {
  error.kind = kind;
  return error;
}

}  // namespace quorvane
