/*
 * Runs BIND's own checkers and turns their exit status and output into results. CheckZoneFile
 * judges a zone's file and returns the checker's message, shortened by capMessage, as the error.
 * CheckNewDeclaration judges a zone's declaration through a temporary file that includes the main
 * configuration and then declares the zone. Without the tool the first succeeds and the second
 * returns an empty result.
 */
#include "bind/zone_check.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <fmt/format.h>

#include "bind/conf_without.hpp"
#include "sys/process.hpp"
#include "sys/unique_fd.hpp"

namespace quorvane::bind {
namespace {

std::string trimmed(std::string_view text) {
  auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

std::string capMessage(std::string text, size_t limit) {
  if (text.size() <= limit) return text;
  // Finds the last newline at or before limit: with limit 10, "first\nsecond line" is cut at 5.
  // Without a usable newline the cut falls at limit itself. The ellipsis line comes on top of the
  // limit.
  auto cut = text.rfind('\n', limit);
  text.resize(cut == std::string::npos || cut == 0 ? limit : cut);
  return text + "\n…";
}

Result<void> CheckZoneFile(std::string_view zone, const std::filesystem::path& file,
                           std::string_view checkNames, std::chrono::milliseconds limit) {
  if (!sys::lookPath("named-checkzone")) return {};
  auto checked = sys::run({.argv = {"named-checkzone", "-i", "local", "-k", std::string(checkNames),
                                    std::string(zone), file.string()},
                           .capture = sys::Capture::Combined,
                           .timeLimit = limit});
  if (checked && checked->ok()) return {};
  // Not BIND's verdict on the file: the check could not finish.
  if (checked && checked->timedOut) return fail(ErrorKind::Unavailable, checked->exitErrorText());
  std::string why = checked ? trimmed(checked->output) : checked.error().message;
  // A checker may fail without printing anything; the exit status then supplies the message.
  if (why.empty() && checked) why = checked->exitErrorText();
  return fail(capMessage(std::move(why)));
}

}  // namespace quorvane::bind

namespace quorvane::bind {

DeclarationCheck CheckNewDeclaration(const std::filesystem::path& mainConf,
                                     const std::filesystem::path& managedList,
                                     std::string_view zone, const std::filesystem::path& zoneFile) {
  if (!sys::lookPath("named-checkconf")) return {};
  auto without = ConfWithout::make(mainConf, managedList);
  std::string pattern = (std::filesystem::temp_directory_path() / "zone-decl-XXXXXX").string();
  // mkostemp fills in the X's within pattern, so the path can be taken from it only afterwards.
  sys::UniqueFd fd(::mkostemp(pattern.data(), O_CLOEXEC));
  if (!fd.valid()) return {};
  std::filesystem::path temp(pattern);
  std::string text =
      fmt::format("include \"{}\";\nzone \"{}\" {{\n    type master;\n    file \"{}\";\n}};\n",
                  without ? without->main().string() : mainConf.string(), zone, zoneFile.string());
  // A short write becomes an error value rather than an early return, so the temporary file is
  // still removed below.
  bool written = ::write(fd.get(), text.data(), text.size()) == ssize_t(text.size());
  auto checked = written ? sys::run({.argv = {"named-checkconf", temp.string()},
                                     .capture = sys::Capture::Combined,
                                     .timeLimit = sys::limits::kChecker})
                         : Result<sys::ProcessResult>(fail("write"));
  std::error_code ec;
  std::filesystem::remove(temp, ec);
  // An empty result means no verdict: passed stays false and existing is unset, so callers must
  // not read it as a duplicate zone.
  if (!checked) return {};
  if (checked->ok()) return {.passed = true};
  std::string output = without ? without->originalNames(checked->output) : checked->output;
  // "<file>:<line>: zone '<name>': already exists previous definition: <where>"
  constexpr std::string_view marker = "already exists previous definition: ";
  auto at = output.find(marker);
  // The configuration failed for some other reason than a duplicate, which is not reported as one.
  if (at == std::string::npos) return {};
  std::string where = output.substr(at + marker.size());
  return {.existing = trimmed(where.substr(0, where.find('\n')))};
}

}  // namespace quorvane::bind
