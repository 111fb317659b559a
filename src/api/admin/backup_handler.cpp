// GET /api/v1/admin/backup: the zone data and BIND's configuration as one
// gzip-compressed tar, built before the first byte is sent.

#include <fmt/format.h>

#include <filesystem>
#include <system_error>

#include "api/admin/backup_archive.hpp"
#include "api/admin/storage_handlers.hpp"
#include "api/common/handler_context.hpp"
#include "api/common/json_response.hpp"

namespace quorvane::api {
namespace {

std::string localStamp() {
  auto t = localDateTime(Timestamp::nowUTC().instant);
  return fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}", t.year, t.month, t.day, t.hour, t.minute,
                     t.second);
}

std::string relativeToRoot(std::string path) {
  if (path.starts_with('/')) path.erase(0, 1);
  return path;
}

std::filesystem::path tempDir() {
  std::error_code ec;
  auto dir = std::filesystem::temp_directory_path(ec);
  return ec ? std::filesystem::path("/tmp") : dir;
}

}  // namespace

http::Response Backup(H& h, const http::Request& request) {
  auto archive =
      buildArchive({relativeToRoot(h.mountPoint().string()), relativeToRoot(bindConfDir(h))},
                   tempDir(), request.cancel);
  if (!archive) {
    h.Log.Error("Backup failed: {}", archive.error().message);
    return faultAnswer("backup failed", archive.error());
  }
  http::Response response;
  response.header("Content-Disposition",
                  "attachment; filename=quorvane-dns-manager-backup-" + localStamp() + ".tar.gz");
  response.header("Content-Type", "application/gzip");
  response.stream =
      [&h, built = std::make_shared<Archive>(std::move(*archive))](http::StreamWriter& writer) {
        if (auto sent = sendArchive(*built, writer); !sent)
          h.Log.Error("Backup failed: {}", sent.error().message);
      };
  return response;
}

}  // namespace quorvane::api
