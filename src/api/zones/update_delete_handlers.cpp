// PUT and DELETE /api/v1/zones/:id. Both hold the zone's lock from before
// the existence check until the answer is built.

#include <boost/json/object.hpp>

#include "api/common/json_response.hpp"
#include "api/zones/zone_answers.hpp"
#include "api/zones/zone_handlers.hpp"
#include "api/zones/zone_service.hpp"
#include "api/zones/zone_steps.hpp"
#include "core/json.hpp"
#include "zones/metadata.hpp"
#include "zones/model_json.hpp"
#include "zones/zone_defaults.hpp"
#include "zones/zone_locks.hpp"
#include "zones/zone_parser.hpp"
#include "zones/zone_paths.hpp"
#include "zones/zone_writer.hpp"
#include "zones/zones_conf.hpp"

namespace quorvane::api {
namespace {

// Errors from parsing and from the field mapping come back unchanged; UpdateZone wraps them with
// invalidInput.
Result<zones::UpdateZoneRequest> bindUpdate(std::string_view body) {
  auto value = json::parse(body);
  if (!value) return std::unexpected(value.error());
  return zones::updateZoneRequestFromJson(*value);
}

// Drops one dot at most: "ns1.example.net." becomes "ns1.example.net", and a name without a final
// dot is returned as it is.
std::string withoutTrailingDot(std::string name) {
  if (name.ends_with('.')) name.pop_back();
  return name;
}

// Apex records are those named "@" or with an empty name. NS records under other names, such as a
// delegation of "sub", stay.
void stripApexNS(zones::Records& records) {
  std::erase_if(records, [](const zones::DNSRecord& record) {
    return record.Type == "NS" && (record.Name == "@" || record.Name.empty());
  });
}

// use_defaults: the default name servers replace the apex NS records and
// the first becomes the SOA primary; the default mailbox fills an empty one.
std::optional<Refusal> applyDefaults(const std::filesystem::path& mount,
                                     zones::UpdateZoneRequest& input, zones::Records& records) {
  auto defaults = zones::LoadZoneDefaults(mount);
  if (!defaults) return fault("failed to load zone defaults", defaults.error());
  // Refused before anything is changed, so the apex NS records are not removed when there is
  // nothing to put in their place. It also guarantees that front() below has an element.
  if (defaults->Nameservers.empty()) return noDefaults();
  // Overwrites a name server sent by the client, whereas the mailbox on the next line is filled in
  // just when the client left it empty.
  input.Nameserver = defaults->Nameservers.front();
  if (input.AdminEmail.empty()) input.AdminEmail = defaults->AdminEmail;
  // Has to come before the loop below, which adds records named "@" that this call would otherwise
  // remove again.
  stripApexNS(records);
  // With defaults "ns1.example.net." and "ns2.example.net." the zone gains two "@" NS records
  // without the final dots, each with a TTL of 3600.
  for (const auto& ns : defaults->Nameservers)
    records.push_back({{.Name = "@", .Type = "NS", .Value = withoutTrailingDot(ns), .TTL = 3600}});
  return std::nullopt;
}

}  // namespace

// The edit is computed in the callback given to service.change, which runs it with the zone locked
// and its file parsed. The callback captures by reference and changes input in place, so input and
// mount have to live until change returns.
http::Response UpdateZone(ZoneService& service, http::Request& request) {
  auto mount = service.mountPoint();
  std::string id = request.param("id");
  // Bound before the lock is worth taking; a missing zone still answers 404 first.
  auto input = bindUpdate(request.body);
  ChangeTexts texts{.caller = "UpdateZone",
                    .readFailed = "failed to update zone",
                    .writeFailed = "failed to update zone"};
  using ChangeResult = std::expected<ZoneEdit, Refusal>;
  auto outcome =
      service.change(actorOf(request), id, texts, [&](zones::Records records) -> ChangeResult {
        // A body that could not be bound is reported here because change calls back only after it
        // has found the zone.
        if (!input) return std::unexpected(invalidInput(input.error()));
        if (auto ok = checkDefaultTTL(input->DefaultTTL); !ok)
          return std::unexpected(invalidInput(ok.error()));
        if (input->UseDefaults) {
          if (auto refused = applyDefaults(mount, *input, records))
            return std::unexpected(*refused);
        }
        // Comes after applyDefaults so that the values checked are the ones that will be written,
        // whether they came from the client or from the defaults.
        if (auto ok = checkSOAFields(input->Nameserver, input->AdminEmail); !ok)
          return std::unexpected(invalidInput(ok.error()));
        std::string name = zones::canonicalZoneName(id);
        // Glue is worked out last, so it also covers the NS records that applyDefaults has just
        // added. The settings carry no Name or Type, since change fills those in before writing.
        return ZoneEdit{.records = service.applyAutoGlue(std::move(records), name).first,
                        .settings = {.Description = input->Description,
                                     .Nameserver = input->Nameserver,
                                     .AdminEmail = input->AdminEmail,
                                     .DefaultTTL = input->DefaultTTL},
                        .auditAction = "UPDATE_ZONE",
                        .audit = {.zone = id}};
      });
  // A refusal is answered by answerOutcome without calling this lambda. For a committed change,
  // the zone's lock moves into the response after the lambda has built the body.
  return answerOutcome(std::move(outcome), [](const auto& warnings) {
    boost::json::object body{{"message", "zone updated"}};
    addWarnings(body, warnings);
    return answer(200, body);
  });
}

// The removal itself is the service's work. Problems that did not stop it arrive as warnings
// inside a 200 answer, as in UpdateZone.
http::Response DeleteZone(ZoneService& service, http::Request& request) {
  auto outcome = service.remove(actorOf(request), request.param("id"));
  return answerOutcome(std::move(outcome), [](const auto& warnings) {
    boost::json::object body{{"message", "zone deleted"}};
    addWarnings(body, warnings);
    return answer(200, body);
  });
}

}  // namespace quorvane::api
