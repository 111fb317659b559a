/*
 * Reports free space and copies zone storage to another directory. copyZoneData copies the zone
 * directories one by one and the loose files at the top last, stopping at the first failure. What
 * was copied by then stays in the target; since existing files are overwritten, the copy can be
 * run again over it.
 */
#include "zones/storage.hpp"

#include <system_error>

#include "sys/process.hpp"
#include "sys/text.hpp"
#include "zones/zone_paths.hpp"

namespace quorvane::zones {
namespace fs = std::filesystem;

std::string diskFree(const fs::path& path) {
  auto ran = sys::run(
      {.argv = {"df", "-h", "--output=avail", path.string()}, .timeLimit = sys::limits::kQuery});
  if (!ran || !ran->ok()) return "unknown";
  std::string_view text = sys::trimSpace(ran->output);
  // df prints a heading first, so the figure is on the second line; output without a second line
  // counts as unknown.
  size_t newline = text.find('\n');
  if (newline == std::string_view::npos) return "unknown";
  std::string_view second = text.substr(newline + 1);
  return std::string(sys::trimSpace(second.substr(0, second.find('\n'))));
}

namespace {

Result<void> copyTree(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  // fs::copy makes the last directory of the path but not its missing parents.
  fs::create_directories(to, ec);
  if (!ec)
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  if (ec) return fail("copy " + from.string() + " to " + to.string() + ": " + ec.message());
  return {};
}

Result<void> copyStorageFiles(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  // A directory that cannot be opened yields an empty loop, and its error is picked up after it.
  for (const auto& entry : fs::directory_iterator(from, ec)) {
    if (!entry.is_regular_file() || entry.path().filename() == "zones.conf") continue;
    fs::copy_file(entry.path(), to / entry.path().filename(), fs::copy_options::overwrite_existing,
                  ec);
    if (ec) return fail("copy " + entry.path().string() + ": " + ec.message());
  }
  if (ec) return fail("read " + from.string() + ": " + ec.message());
  return {};
}

}  // namespace

std::expected<std::size_t, CopyFailure> copyZoneData(const fs::path& from, const fs::path& to,
                                                     const std::vector<std::string>& zones) {
  std::size_t copied = 0;
  for (const auto& zone : zones) {
    auto source = ZoneDirPath(from, zone);
    auto target = ZoneDirPath(to, zone);
    if (!source || !target) return std::unexpected(CopyFailure{zone, Error{"invalid zone name"}});
    if (auto done = copyTree(*source, *target); !done)
      return std::unexpected(CopyFailure{zone, done.error()});
    ++copied;
  }
  if (auto done = copyStorageFiles(from, to); !done)
    return std::unexpected(CopyFailure{"the zone metadata", done.error()});
  // Counts the zones, not the loose files.
  return copied;
}

}  // namespace quorvane::zones
