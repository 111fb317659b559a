/*
 * Writes failure reports and supplies the log clock. reportRecovered joins the clock, the cause
 * and a stack into one text and passes it to writeAll, which uses the bare descriptor.
 */
#include "http/recovery.hpp"

#include <execinfo.h>
#include <fmt/chrono.h>
#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <exception>

namespace quorvane::http {
namespace {

std::string stackReport() {
  void* frames[64];
  int count = backtrace(frames, 64);
  char** symbols = backtrace_symbols(frames, count);
  std::string text;
  for (int i = 0; i < count; ++i) text += fmt::format("  {}\n", symbols ? symbols[i] : "?");
  // backtrace_symbols allocates one block for all the strings, so one free is enough; it may be
  // null, which free accepts.
  free(symbols);
  return text;
}

// The text of the exception being handled; nothing for one that is no std::exception.
std::string currentCause() {
  try {
    // Rethrowing with no exception in flight would terminate the process, so reportRecovered
    // checks current_exception first.
    throw;
  } catch (const std::exception& failure) {
    return failure.what();
  } catch (...) {
    return {};
  }
}

}  // namespace

std::string logClock() {
  std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  localtime_r(&t, &tm);
  return fmt::format("{:%Y/%m/%d - %H:%M:%S}", tm);
}

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    // A write may take only part of the text, hence the loop; an error drops the rest.
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

void reportRecovered(std::string_view what) {
  std::string cause = std::current_exception() ? currentCause() : std::string();
  std::string headline =
      cause.empty() ? fmt::format("{} failed", what) : fmt::format("{} failed: {}", what, cause);
  writeAll(2, fmt::format("[Recovery] {} {}\n{}", logClock(), headline, stackReport()));
}

}  // namespace quorvane::http
