/*
 * Turns zone files and pasted zone text into stored zones, by way of a scan that only looks and a
 * store that writes. Scan takes candidates in path order, derives a name from each and lets
 * classify put it through the reader, the checker and BIND's own declarations. ApplyText asks the
 * same reader, stages the text beside its target, has the checker load the staged copy and renames
 * it into place; ApplyOne feeds it from a file. Storing checks the text anew and does not lean on
 * an earlier scan.
 */
#include "zones/zone_import.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <system_error>

#include "sys/atomic_file.hpp"
#include "sys/make_dirs.hpp"
#include "sys/process.hpp"
#include "sys/text.hpp"
#include "zones/catalog_path.hpp"
#include "zones/validation.hpp"
#include "zones/zone_import_files.hpp"
#include "zones/zone_parser.hpp"
#include "zones/zone_paths.hpp"
#include "zones/zone_writer.hpp"

namespace quorvane::zones {
namespace fs = std::filesystem;

namespace {

char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool endsWithZoneSuffix(std::string_view text) {
  if (text.size() < kZoneFileSuffix.size()) return false;
  auto tail = text.substr(text.size() - kZoneFileSuffix.size());
  // Only the text's side is lower-cased, so the suffix constant has to be lower case itself.
  return std::ranges::equal(tail, kZoneFileSuffix,
                            [](char a, char b) { return lowerAscii(a) == b; });
}

// The checker names the file it read; the administrator knows another.
std::string naming(std::string text, const std::string& from, std::string_view to) {
  // The search resumes behind the inserted text, so a `to` that contains `from` is not replaced
  // again without end. `from` must not be empty.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The result starts as Invalid, its default status, so each early return needs to set only the
// reason. The status changes once every check has passed.
ScanResult classify(const std::string& file, std::string name, const fs::path& mountPoint,
                    const ScanChecks& checks) {
  ScanResult result{.name = std::move(name), .file = file};
  auto opened = readZoneCandidate(file);
  if (!opened) {
    result.checkzoneOutput = opened.error().message;
    return result;
  }
  const std::string& text = opened->text;
  // Counted before the refusal test, so a refused file is still listed with the records and serial
  // that could be read.
  result.recordCount = parseZoneText(text, result.name).records.size();
  result.serial = parseCurrentSerialText(text);
  if (auto refused = importRefusal(result.name, text)) {
    result.checkzoneOutput = std::move(*refused);
    return result;
  }
  // The checker reads the very file read above, whatever the name points to now.
  std::string pinned = opened->pinnedPath();
  // The pinned path leads through the descriptor `opened` holds, so `opened` must stay alive until
  // the checker is done. Its output is then put back to the file's own path.
  auto checked = runCheckzone(result.name, pinned, checks.checkNames);
  if (checked.error) {
    result.checkzoneOutput =
        checked.output.empty() ? checked.error->message : naming(checked.output, pinned, file);
    return result;
  }
  // The callback is optional; an empty one skips this check, as with the default ScanChecks.
  if (checks.declaredByBind) {
    if (auto why = checks.declaredByBind(result.name)) {
      result.checkzoneOutput = std::move(*why);
      return result;
    }
  }
  if (ZoneExists(mountPoint, result.name)) {
    result.status = ImportStatus::Conflict;
    if (auto stored = ZoneFilePath(mountPoint, result.name))
      result.currentSerial = ParseCurrentSerial(*stored);
  } else {
    result.status = ImportStatus::New;
  }
  return result;
}

// Every ".zone" entry by path; those that will not be read say why.
std::vector<std::pair<std::string, std::string>> candidates(ZoneFiles found) {
  // An empty reason marks a file to be read. Both kinds are sorted together, because Scan gives a
  // name to the first path that claims it, whichever list it came from.
  std::vector<std::pair<std::string, std::string>> all;
  for (auto& file : found.regular) all.emplace_back(std::move(file), "");
  for (auto& skipped : found.skipped)
    all.emplace_back(std::move(skipped.file), std::move(skipped.reason));
  std::ranges::sort(all);
  return all;
}

// The text staged beside `target`, checked as the zone, then renamed over
// it; the staged file is gone on every other way out.
std::expected<void, ImportFailure> storeChecked(const std::string& zone, std::string_view content,
                                                const fs::path& target,
                                                std::string_view checkNames) {
  auto staged = sys::StagedFile::write(target, content, 0644);
  if (!staged) return std::unexpected(ImportFailure{wrap("writing zone file", staged.error()), {}});
  auto checked = runCheckzone(zone, staged->tempPath(), checkNames);
  // runCheckzone reports a timeout as Unavailable, which says nothing about the text. The refusal
  // therefore stays empty, and ApplyOne passes the error on without calling it a failed
  // validation.
  if (checked.error && checked.error->kind == ErrorKind::Unavailable)
    return std::unexpected(ImportFailure{*checked.error, {}});
  if (checked.error) {
    std::string why = checked.output.empty() ? checked.error->message : checked.output;
    return std::unexpected(
        ImportFailure{Error{"invalid zone file"},
                      naming(std::move(why), staged->tempPath().string(), target.string())});
  }
  if (auto committed = staged->commit(); !committed)
    return std::unexpected(ImportFailure{wrap("committing zone file", committed.error()), {}});
  return {};
}

}  // namespace

std::string_view importStatusName(ImportStatus status) {
  switch (status) {
    case ImportStatus::New: return "new";
    case ImportStatus::Conflict: return "conflict";
    case ImportStatus::Invalid: return "invalid";
  }
  return "invalid";
}

// Works on the text alone and touches no file: "/srv/Example.COM..zone" loses the directory, then
// ".zone", then one dot, and ends as "example.com". A file called just ".zone" gives "", which
// Scan passes over.
std::string deriveZoneName(std::string_view path) {
  auto slash = path.rfind('/');
  std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (endsWithZoneSuffix(base)) base.remove_suffix(kZoneFileSuffix.size());
  if (!base.empty() && base.back() == '.') base.remove_suffix(1);
  std::string name(sys::trimSpace(base));
  std::ranges::transform(name, name.begin(), lowerAscii);
  return name;
}

std::string FormatRange(std::size_t total, std::size_t fresh, std::size_t conflict,
                        std::size_t invalid) {
  return fmt::format("{} total · {} new · {} conflict · {} invalid", total, fresh, conflict,
                     invalid);
}

CheckOutcome runCheckzone(std::string_view zone, const fs::path& file,
                          std::string_view checkNames) {
  auto ran = sys::run({.argv = {"named-checkzone", "-i", "local", "-k", std::string(checkNames),
                                std::string(zone), file.string()},
                       .capture = sys::Capture::Combined,
                       .timeLimit = sys::limits::kChecker});
  if (!ran) return {.output = {}, .error = ran.error()};
  // Tested before the exit status, and the partial output is dropped, so callers fall back to the
  // error's message.
  if (ran->timedOut)
    return {.output = {}, .error = Error{ran->exitErrorText(), ErrorKind::Unavailable}};
  CheckOutcome outcome{.output = std::string(sys::trimSpace(ran->output)), .error = {}};
  // The output is kept beside the error, since it holds the checker's own explanation, which
  // callers prefer to the exit text.
  if (!ran->ok()) outcome.error = Error{ran->exitErrorText()};
  return outcome;
}

// The name comes first because the text is then parsed under the name that validation returned. No
// value means the reader has no objection; BIND's checker has not been asked yet.
std::optional<std::string> importRefusal(std::string_view zone, std::string_view text) {
  auto name = validation::ZoneName(zone);
  if (!name) return "invalid zone name: " + name.error().message;
  ZoneParse parsed = parseZoneText(text, *name);
  if (parsed.error) return parsed.error->message;
  if (parsed.notRewritable) return notRewritableError(*parsed.notRewritable).message;
  return std::nullopt;
}

Result<ScanResponse> Scan(const fs::path& directory, const fs::path& mountPoint,
                          const ScanChecks& checks) {
  if (directory.empty()) return fail("directory is required");
  std::error_code ec;
  // fs::status follows links, so the start directory itself may be one, unlike the entries below
  // it.
  auto status = fs::status(directory, ec);
  if (ec) return fail(fmt::format("directory {}: {}", directory.string(), ec.message()));
  if (!fs::is_directory(status)) return fail(directory.string() + " is not a directory");

  auto found = findZoneFiles(directory);
  if (!found) return std::unexpected(found.error());

  ScanResponse response;
  std::set<std::string, std::less<>> seen;
  for (auto& [file, skipped] : candidates(std::move(*found))) {
    if (isCatalogFile(mountPoint, file)) continue;  // the service's own, no zone to import
    std::string name = deriveZoneName(file);
    // A name is taken even by a file that turns out invalid: with /a/x.zone broken and /b/x.zone
    // good, only the first is listed. Later ones appear in neither the list nor the counts.
    if (name.empty() || !seen.insert(name).second) continue;
    ScanResult result = skipped.empty() ? classify(file, std::move(name), mountPoint, checks)
                                        : ScanResult{.name = std::move(name),
                                                     .file = file,
                                                     .checkzoneOutput = std::move(skipped)};
    // Each listed file falls under exactly one status, so the three counts add up to the total.
    switch (result.status) {
      case ImportStatus::New: ++response.fresh; break;
      case ImportStatus::Conflict: ++response.conflicts; break;
      case ImportStatus::Invalid: ++response.invalid; break;
    }
    response.zones.push_back(std::move(result));
  }
  response.total = response.zones.size();
  return response;
}

std::expected<Imported, ImportFailure> ApplyText(std::string_view zone, std::string_view content,
                                                 const fs::path& mountPoint,
                                                 std::string_view checkNames) {
  // Refused here, before any directory is made, so bad text leaves the disk untouched.
  if (auto refused = importRefusal(zone, content))
    return std::unexpected(ImportFailure{Error{"invalid zone file"}, std::move(*refused)});
  auto location = ZonePath(mountPoint, zone);
  if (!location)
    return std::unexpected(ImportFailure{Error{"invalid zone file"}, "invalid zone name"});

  std::error_code ec;
  // Must be asked before makeDirs, after which the directory exists either way. The answer decides
  // whether a failure may take the directory away again.
  bool madeDir = !fs::exists(location->dir, ec);
  if (auto made = sys::makeDirs(location->dir, 0755); !made)
    return std::unexpected(ImportFailure{wrap("creating zone dir", made.error()), {}});
  // Must be read before storeChecked, whose rename puts a file there in any case.
  bool replaced = fs::exists(location->file, ec);
  auto stored = storeChecked(canonicalZoneName(zone), content, location->file, checkNames);
  // The staged file is already gone when storeChecked returns, so a directory made here is empty
  // again. fs::remove does not delete a directory that holds anything.
  if (!stored) {
    // A refused new zone leaves no empty directory behind.
    if (madeDir) fs::remove(location->dir, ec);
    return std::unexpected(std::move(stored.error()));
  }
  return Imported{.replaced = replaced,
                  .records = parseZoneText(content, canonicalZoneName(zone)).records.size()};
}

Result<Imported> ApplyOne(const fs::path& source, const fs::path& mountPoint, std::string_view zone,
                          std::string_view checkNames) {
  auto opened = readZoneCandidate(source);
  if (!opened) return failWrapped("reading zone file", opened.error());
  auto applied = ApplyText(zone, opened->text, mountPoint, checkNames);
  if (applied) return *applied;
  // A filled refusal means the text was at fault; without one, the error from storing goes out
  // unchanged.
  if (!applied.error().refusal.empty())
    return fail("validation failed: " + applied.error().refusal);
  return std::unexpected(applied.error().error);
}

}  // namespace quorvane::zones
