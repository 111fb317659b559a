/*
 * Turns a message into local-time text or a JSON record in UTC and writes it straight to a file
 * descriptor, without buffering. The form is fixed when the logger is created. Each channel has
 * its own mutex, so a slow error stream does not hold up server lines, and the line is built
 * before the lock is taken.
 */
#include "core/logger.hpp"

#include <unistd.h>

#include <boost/json/object.hpp>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "core/json.hpp"
#include "core/time_format.hpp"

namespace quorvane::log {
namespace {

// One write(2) per line, so concurrent writers never interleave within it.
void writeLine(std::mutex& mutex, int fd, std::string_view line) {
  std::lock_guard lock(mutex);
  while (!line.empty()) {
    ssize_t n = ::write(fd, line.data(), line.size());
    // Interrupted before anything was written: try the same bytes again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a closed stream loses the line; logging never fails the caller
    // A short write leaves a rest, which goes out in the next round, still under the lock.
    line.remove_prefix(static_cast<size_t>(n));
  }
}

std::string textLine(std::string_view prefix, std::string_view location, std::string_view message) {
  auto now =
      std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
  LocalDateTime t = localDateTime(now);
  std::string line = fmt::format("{}{:04}/{:02}/{:02} {:02}:{:02}:{:02} {}{}", prefix, t.year,
                                 t.month, t.day, t.hour, t.minute, t.second, location, message);
  // A message that brings its own line feed does not get a second one.
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  return line;
}

std::string jsonLine(std::string_view level, std::string_view message) {
  // Whole seconds leave formatRFC3339 no fraction to print.
  auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  boost::json::object record;
  record["level"] = level;
  record["msg"] = message;
  record["time"] = formatRFC3339(Timestamp{SysNanos(now), std::chrono::seconds(0)});
  return json::serialize(record) + "\n";
}

std::string_view baseName(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::unique_ptr<Logger> Logger::New() {
  const char* format = std::getenv("LOG_FORMAT");
  return NewWithFormat(format ? format : "");
}

std::unique_ptr<Logger> Logger::NewWithFormat(std::string_view format, int outFd, int errFd) {
  // The constructor is private, so make_unique could not call it.
  return std::unique_ptr<Logger>(new Logger(format == "json", outFd, errFd));
}

void Logger::writeServer(std::string_view message) {
  writeLine(outMutex_, outFd_,
            json_ ? jsonLine("info", message) : textLine("[SERVER] ", "", message));
}

void Logger::writeError(std::string_view message, const std::source_location& where) {
  if (json_) {
    writeLine(errMutex_, errFd_, jsonLine("error", message));
    return;
  }
  // Only the text form carries the location; jsonLine has no member for it.
  std::string location = fmt::format("{}:{}: ", baseName(where.file_name()), where.line());
  writeLine(errMutex_, errFd_, textLine("[ERROR] ", location, message));
}

}  // namespace quorvane::log
