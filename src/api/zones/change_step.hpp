#pragma once
// The one step every zone-changing handler goes through: lock, read, change,
// render, check with BIND, commit, reload, audit, dispatch, answer. A handler
// states only its change. Handler files only; it brings in Boost.JSON.

#include <boost/json/object.hpp>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/records/record_steps.hpp"
#include "http/request.hpp"
#include "http/response.hpp"
#include "observe/audit.hpp"
#include "observe/webhook.hpp"
#include "zones/model.hpp"

namespace quorvane::api {

struct H;

// What a change touched in BIND's view: one zone's file, the set of
// declared zones (zones.conf) as well (perhaps with the added declaration
// already passed by named-checkconf), or the files of several zones and perhaps the
// declarations (BIND reloads them all). The reload follows from it.
enum class ZoneScope { File, Declarations, CheckedDeclarations, Everything };

// The failure texts and reload label of one handler.
struct ChangeTexts {
  std::string_view caller{};  // "CreateRecord", names the reload in logs
  std::string_view readFailed = "read zone failed";
  std::string_view writeFailed = "write zone failed";
  MissingFile missing = MissingFile::IsError;
};

// What a handler's change made of the zone, and what to tell afterwards.
struct ZoneEdit {
  zones::Records records{};
  zones::Zone settings{};  // SOA settings to write; empty ones keep the file's
  std::string auditAction{};
  audit::Entry audit{};
  std::optional<webhooks::Event> event{};  // zone, actor and time filled by the step
  std::vector<std::string> warnings{};     // the change's own, before the check's and reload's
  std::function<void()> afterCommit{};     // e.g. the trash of a deletion
  std::function<void()> ifNotCommitted{};  // undoes what the change did outside the file
  std::function<http::Response(const std::vector<std::string>& warnings)> answer{};
};

// The records as read; the change may refuse with an answer of its own.
using ZoneChangeFn = std::function<std::expected<ZoneEdit, http::Response>(zones::Records)>;

// Lock and read the existing zone `id`, apply the change, then write, check,
// commit and tell. A file the reader cannot keep answers 409
// "ZONE_NOT_REWRITABLE"; one BIND refuses 400 "ZONE_REJECTED" with the file
// unchanged (unless the file on disk already failed, then it is committed
// with the warning).
http::Response changeExistingZone(H& h, const http::Request& request, std::string_view id,
                                  const ChangeTexts& texts, const ZoneChangeFn& change);

// Render, check and commit the zone's file. The answer on refusal (`hint`,
// when given, follows a rejection that names a missing address); on success
// the warning (empty when none) of a file that already failed. `read`, when
// given, is the file as read under the zone's lock, so it is not read again.
std::expected<std::string, http::Response> commitZoneFile(const std::filesystem::path& mount,
                                                          zones::Zone& settings,
                                                          const zones::Records& records,
                                                          std::string_view writeFailed,
                                                          std::string_view hint = {},
                                                          const zones::ZoneParse* read = nullptr);

// Reload, audit, dispatch and answer after a committed change.
http::Response finishChange(H& h, const http::Request& request, std::string_view zone,
                            ZoneScope scope, std::string_view caller, ZoneEdit edit);

// 409 for a zone file that is not rewritten, naming the line.
http::Response notRewritable(std::string_view detail);

}  // namespace quorvane::api
