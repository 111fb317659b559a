// POST /api/v1/zones: writes the zone file, declares the zone to BIND (or
// removes the file again), then audits, announces and reloads.

#include <fmt/format.h>

#include <boost/json/object.hpp>

#include "bind/service_manager.hpp"
#include "bind/zone_check.hpp"

#include "api/admin/webhook_handlers.hpp"
#include "api/common/handler_context.hpp"
#include "api/common/json_response.hpp"
#include "api/zones/change_step.hpp"
#include "api/zones/initial_records.hpp"
#include "api/zones/zone_handlers.hpp"
#include "api/zones/zone_steps.hpp"
#include "core/json.hpp"
#include "zones/model_json.hpp"
#include "zones/validation.hpp"
#include "zones/zone_defaults.hpp"
#include "zones/zone_paths.hpp"
#include "zones/zone_writer.hpp"

namespace quorvane::api {
namespace {

Result<zones::CreateZoneRequest> bindCreate(std::string_view body) {
  auto value = json::parse(body);
  if (!value) return std::unexpected(value.error());
  return zones::createZoneRequestFromJson(*value);
}

// What the zone starts with: its SOA name server and mailbox, and the
// records written besides the SOA.
struct Start {
  std::string nameserver;
  std::string mailbox;
  zones::Records records;
  std::vector<std::string> warnings;
};

// With defaults: the first default name server, the default mailbox unless
// one was sent, an apex NS per default name server and their glue.
std::expected<Start, http::Response> startFromDefaults(const std::filesystem::path& mount,
                                                       const std::string& zone,
                                                       std::string mailbox) {
  auto defaults = zones::LoadZoneDefaults(mount);
  if (!defaults) {
    return std::unexpected(answer(500, errResp("failed to load zone defaults", defaults.error())));
  }
  if (defaults->Nameservers.empty()) return std::unexpected(noZoneDefaults());
  if (mailbox.empty()) mailbox = defaults->AdminEmail;
  return Start{defaults->Nameservers.front(),
               std::move(mailbox),
               initialRecordsFromDefaults(zone, defaults->Nameservers, defaults->AdminEmail,
                                          defaults->ServerIP),
               {}};
}

// Without defaults the writer emits the apex NS for the SOA name server;
// only its glue, if the name server lies in the zone, is written here.
void addGlueFor(H& h, Start& start, const std::string& zone) {
  if (start.nameserver.empty()) return;
  zones::Records ns{{{.Name = "@", .Type = "NS", .Value = start.nameserver, .TTL = 3600}}};
  auto [glued, warnings] = h.applyAutoGlue(std::move(ns), zone);
  for (auto& record : glued)
    if (record.Type == "A") start.records.push_back(std::move(record));
  start.warnings = std::move(warnings);
}

zones::Zone newZone(const zones::CreateZoneRequest& input, const std::string& name,
                    const Start& start) {
  return zones::Zone{.ID = name,
                     .Name = name,
                     .Type = input.Type,
                     .Description = input.Description,
                     .Status = "active",
                     .Nameserver = start.nameserver,
                     .AdminEmail = start.mailbox,
                     .DefaultTTL = input.DefaultTTL,
                     .DNSSEC = false,
                     .CreatedAt = Timestamp::nowLocal(),
                     .UpdatedAt = Timestamp::nowLocal()};
}

constexpr std::string_view kNameServerHint =
    "set a name server for the zone (\"nameserver\", one outside the zone or with an address), "
    "or zone defaults with name servers and a server IP";

}  // namespace

http::Response CreateZone(H& h, http::Request& request) {
  auto input = bindCreate(request.body);
  if (!input) return invalidRequest(input.error());
  if (input->Type.empty()) input->Type = "master";
  auto name = validation::ZoneName(input->Name);
  if (!name) return answer(400, errResp("invalid zone name", name.error(), "ZONE_INVALID_NAME"));
  if (auto ok = checkDefaultTTL(input->DefaultTTL); !ok) return invalidRequest(ok.error());

  auto storage = zones::ShareStorage();
  auto mount = h.mountPoint();
  std::expected<Start, http::Response> start = Start{input->Nameserver, input->AdminEmail, {}, {}};
  if (input->UseDefaults) start = startFromDefaults(mount, *name, input->AdminEmail);
  if (!start) return std::move(start.error());
  if (auto ok = checkSOAFields(start->nameserver, start->mailbox); !ok)
    return invalidRequest(ok.error());

  LockedZone locked{zones::LockZone(*name), {}};
  return answerHoldingLock(std::move(locked), [&](const LockedZone&) -> http::Response {
    if (zones::ZoneExists(mount, *name)) {
      return answer(409, errResp("zone already exists", *name, "ZONE_ALREADY_EXISTS"));
    }
    bind::DeclarationCheck declaration = h.checkDeclaration(mount, *name);
    if (declaration.existing) return zoneDeclaredByBind(*name, *declaration.existing);
    zones::Zone zone = newZone(*input, *name, *start);
    if (!input->UseDefaults) addGlueFor(h, *start, *name);

    zones::Zone written = zone;
    auto committed =
        commitZoneFile(mount, written, start->records, "failed to create zone", kNameServerHint);
    if (!committed) return std::move(committed.error());
    if (auto synced = h.syncZonesConf(mount); !synced) {
      h.Log.Error("CreateZone syncZonesConf: {} — rolling back zone file", synced.error().message);
      if (auto removed = zones::DeleteZone(mount, *name); !removed)
        h.Log.Error("CreateZone rollback: {}", removed.error().message);
      return answer(500, errResp("failed to update zones.conf (zone rolled back)", synced.error()));
    }
    ZoneEdit edit{.auditAction = "CREATE_ZONE",
                  .audit = {.zone = *name},
                  .event = webhooks::Event{.event = "zone.created"},
                  .warnings = std::move(start->warnings),
                  .answer = [&](const auto& warnings) {
                    boost::json::object body{{"zone", zones::toJson(zone)}};
                    addWarnings(body, warnings);
                    return answer(201, body);
                  }};
    ZoneScope scope = declaration.passed ? ZoneScope::CheckedDeclarations : ZoneScope::Declarations;
    return finishChange(h, request, *name, scope, "CreateZone", std::move(edit));
  });
}

}  // namespace quorvane::api
