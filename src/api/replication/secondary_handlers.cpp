// POST, GET and DELETE /api/v1/secondaries: a secondary is its TSIG key in
// BIND's configuration plus its place in every zone's transfer and notify
// clauses. A change is checked by named-checkconf before BIND sees it; a
// refused one is taken back whole.

#include <boost/json/array.hpp>

#include <filesystem>

#include "api/common/audit_step.hpp"
#include "api/common/json_response.hpp"
#include "api/common/request_body.hpp"
#include "api/replication/replication_handlers.hpp"
#include "api/replication/replication_json.hpp"
#include "api/zones/zone_answers.hpp"
#include "api/zones/zone_service.hpp"
#include "api/zones/zone_steps.hpp"
#include "core/time_format.hpp"
#include "replication/checks.hpp"
#include "replication/replication.hpp"
#include "replication/tsig_keys.hpp"

namespace quorvane::api {
namespace js = boost::json;
namespace rep = quorvane::replication;
namespace {

// Makes a full record from the request, with a new id, key name and creation time, but stores
// nothing. Parse and type errors are all turned into Invalid.
Result<rep::Secondary> bindSecondary(std::string_view text) {
  auto body = RequestBody::parse(text);
  if (!body) return std::unexpected(asKind(ErrorKind::Invalid, body.error()));
  auto name = body->text("name", Need::Required);
  if (!name) return std::unexpected(asKind(ErrorKind::Invalid, name.error()));
  auto address = body->text("address", Need::Required);
  if (!address) return std::unexpected(asKind(ErrorKind::Invalid, address.error()));
  auto port = body->integer("port");
  if (!port) return std::unexpected(asKind(ErrorKind::Invalid, port.error()));
  if (auto ok = rep::checkSecondaryName(*name); !ok) return std::unexpected(ok.error());
  auto canonical = rep::canonicalAddress(*address);
  if (!canonical) return std::unexpected(canonical.error());
  // A missing port means 53. The range is checked on the 64-bit number before the cast below,
  // which would otherwise wrap: 65589 would become 53.
  std::int64_t number = port->value_or(53);
  if (number < 1 || number > 65535) return fail(ErrorKind::Invalid, "port must be 1 to 65535");
  return rep::Secondary{.id = rep::newSecondaryId(),
                        .name = *name,
                        .address = *canonical,
                        .port = static_cast<std::uint16_t>(number),
                        .keyName = rep::keyNameFor(*name),
                        .createdAt = formatRFC3339(Timestamp::nowUTC())};
}

// Compares name and address but not port, so a second secondary at the same address conflicts even
// on another port. The fresh address is already canonical, so spelling does not hide a match.
std::optional<Error> taken(const rep::Store& store, const rep::Secondary& fresh) {
  for (const auto& s : store.secondaries()) {
    if (s.name == fresh.name)
      return Error{"a secondary named " + s.name + " exists already", ErrorKind::Conflict};
    if (s.address == fresh.address)
      return Error{"a secondary at " + s.address + " exists already", ErrorKind::Conflict};
  }
  return std::nullopt;
}

// The error_code overload does not throw on a filesystem error, and a file that is already gone
// counts as no error.
void removeKey(const std::filesystem::path& file) {
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
}

}  // namespace

http::Response ListSecondaries(ReplicationHandlers& r, const http::Request&) {
  js::array list;
  for (const auto& s : r.replication.store().secondaries()) {
    // The status may be null before the first round; secondaryJson then reports the state as
    // unknown.
    auto status = r.replication.board().get(s.id);
    list.push_back(secondaryJson(s, status.get()));
  }
  return answerValue(200, list);
}

// Works outwards in steps: check, key, key file, store, BIND. A refusal by BIND undoes the store
// entry and the key file, so the order of the steps matters.
http::Response CreateSecondary(ReplicationHandlers& r, const http::Request& request) {
  auto fresh = bindSecondary(request.body);
  if (!fresh) return invalidAnswer("invalid request", fresh.error());
  // Has to precede writing the key: the file path follows from the key name, which follows from
  // the secondary's name, so a duplicate name would lead to an existing key's file.
  if (auto conflict = taken(r.replication.store(), *fresh))
    return errorAnswer("secondary already exists", *conflict);
  auto key = rep::generateKey(fresh->keyName);
  if (!key) return faultAnswer("failed to make the TSIG key", key.error());
  auto file = rep::keyFile(r.replication.paths().keyDir, fresh->keyName);
  // The file is in place before redeclare, since BIND reads the key from it.
  if (auto written = rep::writeKeyFile(file, *key, r.bindUser); !written)
    return faultAnswer("failed to write the TSIG key", written.error());
  if (auto added = r.replication.store().add(*fresh); !added) {
    removeKey(file);
    if (added.error().kind == ErrorKind::Conflict)
      return errorAnswer("secondary already exists", added.error());
    return faultAnswer("failed to save the secondary", added.error());
  }
  auto declared = r.zones.redeclare("CreateSecondary");
  // Undone in reverse: the record leaves the store, the zones configuration is synced, and the key
  // file goes last, once the configuration should no longer need it.
  if (!declared) {
    (void)r.replication.store().remove(fresh->id);
    (void)r.zones.syncZonesConf(r.zones.mountPoint());
    removeKey(file);
    return refusalAnswer(declared.error());
  }
  auditRequest(r.audit, request, "SECONDARY_CREATE",
               {.detail = fresh->name + " " + fresh->address});
  // Reached only after redeclare has succeeded, so a refused secondary does not cause a wake.
  r.replication.wake();
  js::object body = secondaryJson(*fresh, nullptr);
  // secondaryJson leaves the secret out, so the create answer adds it itself.
  body["key_secret"] = key->secret;
  addWarnings(body, *declared);
  return answerValue(201, body);
}

// Removal from the store decides the outcome. Failures up to there are answered as errors; a
// failed redeclare afterwards only adds a warning.
http::Response DeleteSecondary(ReplicationHandlers& r, const http::Request& request) {
  std::string id(request.param("id"));
  // remove hands back the removed record, whose name, address and key name are still needed below
  // when the store no longer has it.
  auto gone = r.replication.store().remove(id);
  if (!gone) {
    if (gone.error().kind == ErrorKind::NotFound)
      return errorAnswer("secondary not found", gone.error());
    return faultAnswer("failed to remove the secondary", gone.error());
  }
  std::vector<std::string> warnings;
  // BIND stops reading the key before its file goes.
  if (auto declared = r.zones.redeclare("DeleteSecondary"); declared) {
    warnings = std::move(*declared);
  } else {
    // Unlike creation, deletion is not rolled back here: the answer stays 200 and carries the
    // cause.
    warnings.push_back("the secondary is removed, but BIND's configuration was not reloaded: " +
                       declared.error().cause.message);
  }
  removeKey(rep::keyFile(r.replication.paths().keyDir, gone->keyName));
  // Drops the status kept under this id, which no stored secondary has any more.
  r.replication.board().forget(id);
  auditRequest(r.audit, request, "SECONDARY_DELETE", {.detail = gone->name + " " + gone->address});
  js::object body{{"message", "secondary removed"}};
  addWarnings(body, warnings);
  return answer(200, body);
}

// The same summary fields as in the list, plus the serials of each zone the last round recorded.
http::Response GetSecondaryStatus(ReplicationHandlers& r, const http::Request& request) {
  std::string id(request.param("id"));
  auto secondary = r.replication.store().find(id);
  if (!secondary) return errorAnswer("secondary not found", Error{id, ErrorKind::NotFound});
  auto status = r.replication.board().get(id);
  js::array zones;
  // Without a status the loop is skipped and zones is an empty array, not a missing key.
  if (status) {
    zones.reserve(status->zones.size());
    for (const auto& zone : status->zones) zones.push_back(zoneSerialsJson(zone));
  }
  js::object body = secondaryJson(*secondary, status.get());
  body["zones"] = std::move(zones);
  return answerValue(200, body);
}

}  // namespace quorvane::api
