// GET /api/v1/admin/backup: the zone data, BIND's named.conf* files, the
// signed zones' DNSSEC keys and the service's settings without secrets as
// one gzip-compressed tar, built before the first byte is sent.

#include <fmt/format.h>

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "api/admin/backup_archive.hpp"
#include "api/admin/backup_keys.hpp"
#include "api/admin/storage_handlers.hpp"
#include "api/common/handler_context.hpp"
#include "api/common/json_response.hpp"
#include "sys/errno_text.hpp"

namespace quorvane::api {
namespace {

// Fixed-width, zero-padded local time: five seconds past 9:07 in the morning ends in 090705, and
// file names sort by time while the local clock runs forward.
std::string localStamp() {
  auto t = localDateTime(Timestamp::nowUTC().instant);
  return fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}", t.year, t.month, t.day, t.hour, t.minute,
                     t.second);
}

std::filesystem::path tempDir() {
  std::error_code ec;
  auto dir = std::filesystem::temp_directory_path(ec);
  return ec ? std::filesystem::path("/tmp") : dir;
}

// A scratch directory for the settings' copies, gone when the build ends.
struct Stage {
  // Stays empty until mkdtemp has succeeded, so a failed creation leaves nothing for the
  // destructor to remove.
  std::filesystem::path dir;
  Stage() = default;
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;
  ~Stage() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
};

// Collects the four parts first and runs tar last; the first part that fails ends the build. stage
// is declared before everything else and lives until buildArchive has returned, because tar reads
// the settings' copies from it.
Result<Archive> buildBackup(H& h, const http::Request& request) {
  Stage stage;
  std::string pattern = (tempDir() / "quorvane-backup-stage-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr)
    return failWrapped("backup", sys::errnoError("create", pattern, errno));
  stage.dir = pattern;
  auto zones = zoneDataPart(h.mountPoint());
  if (!zones) return failWrapped("backup", zones.error());
  auto bind = bindConfPart(bindConfDir(h));
  if (!bind) return failWrapped("backup", bind.error());
  auto settings = stageSettings(h.paths, h.Config.Path(), stage.dir);
  if (!settings) return failWrapped("backup", settings.error());
  // An empty BIND_KEY_DIR falls back to the host's key directory.
  std::string keyDir = h.Config.Get("BIND_KEY_DIR");
  auto keys = dnssecKeysPart(h.mountPoint(),
                             keyDir.empty() ? h.paths.bindKeyDir : std::filesystem::path(keyDir));
  if (!keys) return failWrapped("backup", keys.error());
  return buildArchive({*zones, *bind, *settings, *keys}, tempDir(), request.cancel);
}

}  // namespace

http::Response Backup(H& h, const http::Request& request) {
  auto archive = buildBackup(h, request);
  if (!archive) {
    h.Log.Error("Backup failed: {}", archive.error().message);
    return faultAnswer("backup failed", archive.error());
  }
  http::Response response;
  response.header("Content-Disposition",
                  "attachment; filename=quorvane-dns-manager-backup-" + localStamp() + ".tar.gz");
  response.header("Content-Type", "application/gzip");
  // The callback runs after this function has returned. It shares ownership of the archive, which
  // keeps the descriptor of the already unlinked file open, and it holds h by reference, so h must
  // outlive the transfer. A failure at this stage is only logged, as the choice between archive
  // and error answer has been made.
  response.stream =
      [&h, built = std::make_shared<Archive>(std::move(*archive))](http::StreamWriter& writer) {
        if (auto sent = sendArchive(*built, writer); !sent)
          h.Log.Error("Backup failed: {}", sent.error().message);
      };
  return response;
}

}  // namespace quorvane::api
