#pragma once
// The service's own log: a server channel (standard output, "[SERVER] ") and
// an error channel (standard error, "[ERROR] " plus source location), as text
// lines or, with LOG_FORMAT=json, one JSON object per line.

#include <fmt/format.h>

#include <memory>
#include <mutex>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>

namespace quorvane::log {

// A format string that also remembers where Error was called from.
template <class... Args>
struct LocatedFormat {
  template <class S>
  consteval LocatedFormat(const S& text,
                          std::source_location where = std::source_location::current())
      : format(text), location(where) {}
  fmt::format_string<Args...> format;
  std::source_location location;
};

class Logger {
 public:
  static std::unique_ptr<Logger> New();  // reads LOG_FORMAT
  static std::unique_ptr<Logger> NewWithFormat(std::string_view format, int outFd = 1,
                                               int errFd = 2);

  template <class... Args>
  void Server(fmt::format_string<Args...> f, Args&&... args) {
    writeServer(fmt::vformat(f, fmt::make_format_args(args...)));
  }

  // Call as log.Error("x {}", y); the caller's file and line go into the line.
  template <class... Args>
  void Error(LocatedFormat<std::type_identity_t<Args>...> f, Args&&... args) {
    writeError(fmt::vformat(f.format, fmt::make_format_args(args...)), f.location);
  }

  void Close() {}
  bool jsonMode() const { return json_; }

  void writeServer(std::string_view message);
  void writeError(std::string_view message, const std::source_location& where);

 private:
  Logger(bool json, int outFd, int errFd) : json_(json), outFd_(outFd), errFd_(errFd) {}

  const bool json_;
  const int outFd_;
  const int errFd_;
  std::mutex outMutex_;
  std::mutex errMutex_;
};

}  // namespace quorvane::log
