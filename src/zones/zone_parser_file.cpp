// Reading a zone file whole: one read into memory, then the reader over it.

#include <fmt/format.h>

#include "sys/make_dirs.hpp"
#include "zones/zone_parser.hpp"

namespace quorvane::zones {
namespace fs = std::filesystem;

ZoneParse parseZoneFileKeepingPartial(const fs::path& path) {
  auto text = sys::readFile(path);
  if (!text) {
    ZoneParse failed;
    failed.error = text.error();
    return failed;
  }
  ZoneParse parsed = parseOwnedZoneText(std::move(*text), zoneOfFile(path));
  if (parsed.error) parsed.error = wrap(fmt::format("reading {}", path.string()), *parsed.error);
  return parsed;
}

Result<Records> ParseZoneFile(const fs::path& path) {
  auto parsed = parseZoneFileKeepingPartial(path);
  if (parsed.error) return std::unexpected(std::move(*parsed.error));
  return std::move(parsed.records);
}

}  // namespace quorvane::zones
