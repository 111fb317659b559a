// POST /api/v1/zones: the request checked and the zone's start settled
// here; the zone service writes, declares, reloads, audits and announces.

#include <fmt/format.h>

#include <boost/json/object.hpp>

#include "api/common/json_response.hpp"
#include "api/zones/initial_records.hpp"
#include "api/zones/zone_answers.hpp"
#include "api/zones/zone_handlers.hpp"
#include "api/zones/zone_service.hpp"
#include "api/zones/zone_steps.hpp"
#include "core/json.hpp"
#include "zones/address_glue.hpp"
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
};

// With defaults: the first default name server, the default mailbox unless
// one was sent, an apex NS per default name server and their glue.
std::expected<Start, Refusal> startFromDefaults(const std::filesystem::path& mount,
                                                const std::string& zone, std::string mailbox) {
  auto defaults = zones::LoadZoneDefaults(mount);
  if (!defaults) return std::unexpected(fault("failed to load zone defaults", defaults.error()));
  if (defaults->Nameservers.empty()) return std::unexpected(noDefaults());
  if (mailbox.empty()) mailbox = defaults->AdminEmail;
  return Start{defaults->Nameservers.front(), std::move(mailbox),
               initialRecordsFromDefaults(zone, defaults->Nameservers, defaults->AdminEmail,
                                          defaults->ServerIP)};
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

}  // namespace

http::Response CreateZone(ZoneService& service, http::Request& request) {
  auto input = bindCreate(request.body);
  if (!input) return invalidRequest(input.error());
  if (input->Type.empty()) input->Type = "master";
  auto name = validation::ZoneName(input->Name);
  if (!name)
    return errorAnswer("invalid zone name", asKind(ErrorKind::Invalid, name.error()),
                       "ZONE_INVALID_NAME");
  if (auto ok = checkDefaultTTL(input->DefaultTTL); !ok) return invalidRequest(ok.error());

  std::expected<Start, Refusal> start = Start{input->Nameserver, input->AdminEmail, {}};
  if (input->UseDefaults) start = startFromDefaults(service.mountPoint(), *name, input->AdminEmail);
  if (!start) return refusalAnswer(start.error());
  if (auto ok = checkSOAFields(start->nameserver, start->mailbox); !ok)
    return invalidRequest(ok.error());

  if (!input->NameserverIP.empty()) {
    // The address the form gives for a name server inside the zone.
    auto glued = zones::addNameserverAddress(std::move(start->records), *name, start->nameserver,
                                             input->NameserverIP);
    if (!glued) return invalidRequest(glued.error());
    start->records = std::move(*glued);
  }
  zones::Zone zone = newZone(*input, *name, *start);
  auto outcome = service.create(actorOf(request), NewZone{.zone = zone,
                                                          .records = std::move(start->records),
                                                          .useDefaults = input->UseDefaults});
  return answerOutcome(std::move(outcome), [&](const auto& warnings) {
    boost::json::object body{{"zone", zones::toJson(zone)}};
    addWarnings(body, warnings);
    return answer(201, body);
  });
}

}  // namespace quorvane::api
