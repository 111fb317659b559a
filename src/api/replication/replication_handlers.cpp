// GET and PUT /api/v1/replication/settings, a secondary's configuration
// snippets, and one zone's serials at every secondary.

#include "api/replication/replication_handlers.hpp"

#include <boost/json/array.hpp>

#include <algorithm>

#include "api/common/audit_step.hpp"
#include "api/common/json_response.hpp"
#include "api/common/request_body.hpp"
#include "api/replication/replication_json.hpp"
#include "api/zones/zone_answers.hpp"
#include "api/zones/zone_service.hpp"
#include "api/zones/zone_steps.hpp"
#include "replication/checks.hpp"
#include "replication/replication.hpp"
#include "replication/snippets.hpp"
#include "zones/zone_paths.hpp"

namespace quorvane::api {
namespace js = boost::json;
namespace rep = quorvane::replication;
namespace {

// Builds a complete Settings, not a patch: the caller saves the result over the stored one, so an
// address missing from the request is dropped. Malformed fields come back as Invalid, and nothing
// is stored here.
Result<rep::Settings> bindSettings(std::string_view text) {
  auto body = RequestBody::parse(text);
  if (!body) return std::unexpected(asKind(ErrorKind::Invalid, body.error()));
  auto catalog = body->text("catalog_zone");
  if (!catalog) return std::unexpected(asKind(ErrorKind::Invalid, catalog.error()));
  auto addresses = body->textList("primary_addresses");
  if (!addresses) return std::unexpected(asKind(ErrorKind::Invalid, addresses.error()));
  rep::Settings settings;
  // An empty name skips the name check and leaves catalogZone as constructed.
  if (!catalog->empty()) {
    auto name = rep::catalogZoneName(*catalog);
    if (!name) return std::unexpected(name.error());
    settings.catalogZone = *name;
  }
  for (const auto& address : *addresses) {
    auto canonical = rep::canonicalAddress(address);
    if (!canonical) return std::unexpected(canonical.error());
    // The comparison uses the canonical form, so two spellings of one address are kept once.
    // First-seen order is preserved: A, B, A becomes A, B.
    if (std::ranges::find(settings.primaryAddresses, *canonical) == settings.primaryAddresses.end())
      settings.primaryAddresses.push_back(*canonical);
  }
  return settings;
}

}  // namespace

http::Response GetReplicationSettings(ReplicationHandlers& r, const http::Request&) {
  return answerValue(200, settingsJson(r.replication.store().settings()));
}

http::Response UpdateReplicationSettings(ReplicationHandlers& r, const http::Request& request) {
  auto next = bindSettings(request.body);
  if (!next) return invalidAnswer("invalid request", next.error());
  // Checked before the save, so a name conflict leaves both the store and BIND's configuration as
  // they were.
  if (zones::ZoneExists(r.zones.mountPoint(), next->catalogZone))
    return errorAnswer("catalog zone name taken", Error{"a zone named " + next->catalogZone +
                                                            " exists; the catalog zone "
                                                            "needs a name of its own",
                                                        ErrorKind::Conflict});
  // Copied before the save overwrites it: the copy decides below whether zones must be redeclared,
  // and it is what a refusal restores.
  rep::Settings previous = r.replication.store().settings();
  if (auto saved = r.replication.store().saveSettings(*next); !saved)
    return faultAnswer("failed to save replication settings", saved.error());
  std::vector<std::string> warnings;
  // Only a new catalog name needs a redeclare. A change of addresses alone is just saved, because
  // GetSecondaryConfig reads them from the store when it builds the snippets.
  if (previous.catalogZone != next->catalogZone) {
    auto declared = r.zones.redeclare("UpdateReplicationSettings");
    // On refusal the old settings go back into the store first and the zones configuration is
    // synced after that. The client gets the error from redeclare.
    if (!declared) {
      (void)r.replication.store().saveSettings(previous);
      (void)r.zones.syncZonesConf(r.zones.mountPoint());
      return refusalAnswer(declared.error());
    }
    warnings = std::move(*declared);
  }
  auditRequest(r.audit, request, "REPLICATION_SETTINGS_UPDATE",
               {.detail = "catalog " + next->catalogZone});
  // The answer shows the bound values, so the client sees canonical, deduplicated addresses, not
  // its own spelling.
  js::object body = settingsJson(*next);
  addWarnings(body, warnings);
  return answerValue(200, body);
}

http::Response GetSecondaryConfig(ReplicationHandlers& r, const http::Request& request) {
  std::string id(request.param("id"));
  auto secondary = r.replication.store().find(id);
  if (!secondary) return errorAnswer("secondary not found", Error{id, ErrorKind::NotFound});
  rep::Settings settings = r.replication.store().settings();
  if (settings.primaryAddresses.empty())
    return errorAnswer("primary addresses are not set",
                       Error{"set primary_addresses in the replication settings: the addresses "
                             "secondaries reach this server at",
                             ErrorKind::Conflict});
  // The path is derived from the key name exactly as in CreateSecondary, so this reads the file
  // written there; changing one side alone would lose the key.
  auto key = rep::readKeyFile(rep::keyFile(r.replication.paths().keyDir, secondary->keyName));
  if (!key) return faultAnswer("failed to read the TSIG key", key.error());
  auto bind = rep::bindSnippet(settings, *key);
  // A read, yet audited, because the snippets are built from the TSIG key. It comes after the key
  // has been read, so requests that failed earlier leave no view entry.
  auditRequest(r.audit, request, "SECONDARY_CONFIG_VIEW", {.detail = secondary->name});
  js::object body{{"bind", js::object{{"options", bind.options}, {"statements", bind.statements}}},
                  {"knot", rep::knotSnippet(settings, *key)}};
  return answerValue(200, body);
}

// Joins two sources: the store says which secondaries exist, the board holds what the last round
// saw. A secondary without a status is still listed.
http::Response GetZoneReplication(ReplicationHandlers& r, const http::Request& request) {
  std::string zone = zones::canonicalZoneName(request.param("id"));
  if (!zones::ZoneExists(r.zones.mountPoint(), zone))
    return errorAnswer("zone not found", Error{zone, ErrorKind::NotFound}, "ZONE_NOT_FOUND");
  js::array list;
  for (const auto& s : r.replication.store().secondaries()) {
    // found will point into status->zones, so status has to stay in scope until the entry is
    // filled.
    auto status = r.replication.board().get(s.id);
    const rep::ZoneSerials* found = nullptr;
    if (status) {
      for (const auto& z : status->zones)
        if (z.zone == zone) found = &z;
    }
    js::object entry{{"id", s.id}, {"name", s.name}};
    if (found) {
      js::object serials = zoneSerialsJson(*found);
      entry["primary_serial"] = serials["primary_serial"];
      entry["secondary_serial"] = serials["secondary_serial"];
      entry["state"] = serials["state"];
    } else {
      // No row for this zone: the keys are still written, with null serials, so that entries have
      // the same shape.
      entry["primary_serial"] = nullptr;
      entry["secondary_serial"] = nullptr;
      entry["state"] = rep::kUnknown;
    }
    // Must come after the zone's own state is set, since it overrides it: a row reached in an
    // earlier check keeps its serials but reads as unreachable.
    if (status && status->state == rep::kUnreachable) entry["state"] = rep::kUnreachable;
    list.push_back(std::move(entry));
  }
  return answerValue(200, js::object{{"zone", zone}, {"secondaries", std::move(list)}});
}

}  // namespace quorvane::api
