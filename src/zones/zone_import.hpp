#pragma once
// Taking over existing BIND zone files: a scan of a host directory that says
// what each file would become, and storing a checked file byte for byte as a
// zone (from a file or from pasted text). Files are never re-rendered here;
// a file the zone reader could not keep exactly is refused, so a later change
// cannot damage it.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace quorvane::zones {

enum class ImportStatus { New, Conflict, Invalid };
std::string_view importStatusName(ImportStatus status);

// One candidate file of a scan.
struct ScanResult {
  std::string name{};  // derived from the file name
  std::string file{};  // full path
  std::size_t recordCount = 0;
  std::string serial{};  // as written, "" when none
  ImportStatus status = ImportStatus::Invalid;
  std::string currentSerial{};    // Conflict: the stored zone's serial
  std::string checkzoneOutput{};  // Invalid: why, trimmed
};

struct ScanResponse {
  std::vector<ScanResult> zones;  // by file path
  std::size_t total = 0, fresh = 0, conflicts = 0, invalid = 0;
};

// What a scan asks beyond the file itself: why BIND's own configuration
// forbids declaring a zone (nothing when it does not).
struct ScanChecks {
  std::function<std::optional<std::string>(std::string_view zone)> declaredByBind{};
  // named's check-names policy for primary zones: what named will load.
  std::string checkNames = "fail";
};

// The zone name a file name stands for ("" when none): the last path
// element without a ".zone" suffix (any case) and one dot before it,
// trimmed and lower-cased.
std::string deriveZoneName(std::string_view path);

// "T total · N new · C conflict · I invalid".
std::string FormatRange(std::size_t total, std::size_t fresh, std::size_t conflict,
                        std::size_t invalid);

// named-checkzone as named loads the zone ("-i local": no outside lookups),
// stdout and stderr together. A checker that cannot start fails the check.
struct CheckOutcome {
  std::string output;          // trimmed
  std::optional<Error> error;  // empty when the zone loads
};
CheckOutcome runCheckzone(std::string_view zone, const std::filesystem::path& file,
                          std::string_view checkNames);

// Why a zone file cannot be imported as `zone`, before BIND's checker is
// asked: an unusable name, or text the zone reader cannot keep exactly.
std::optional<std::string> importRefusal(std::string_view zone, std::string_view text);

// Walks `directory` (symbolic links never followed, bounded as WalkLimits
// says) for entries ending in ".zone" and classifies each; the first entry
// in path order wins a name. Entries that are no regular file, or too large,
// are listed invalid with the reason and never read. Errors for the
// directory itself and for a tree over a limit (Invalid).
Result<ScanResponse> Scan(const std::filesystem::path& directory,
                          const std::filesystem::path& mountPoint, const ScanChecks& checks = {});

// A stored import: whether it replaced a zone and how many records it holds.
struct Imported {
  bool replaced = false;
  std::size_t records = 0;
};

// Why an import failed: the text refused (checker, reader or name), or
// storing it failed.
struct ImportFailure {
  Error error;
  std::string refusal;  // why the text itself was refused; empty for other failures
};

// Stores `content` as the zone file of `zone`: staged beside the zone file,
// refused unless the reader keeps it and BIND's checker loads it, then
// renamed over any stored file. The caller holds the zone's lock.
// `checkNames` is named's check-names policy for primary zones.
std::expected<Imported, ImportFailure> ApplyText(std::string_view zone, std::string_view content,
                                                 const std::filesystem::path& mountPoint,
                                                 std::string_view checkNames);

// ApplyText with the bytes of `source`; a refusal reads
// "validation failed: ...".
Result<Imported> ApplyOne(const std::filesystem::path& source,
                          const std::filesystem::path& mountPoint, std::string_view zone,
                          std::string_view checkNames);

}  // namespace quorvane::zones
