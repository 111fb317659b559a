/*
 * Lists, creates and deletes the keys that may send dynamic updates to a zone. Create and delete
 * take the zone's lock and then the key mutex, load the present state, change a copy of it and
 * hand both to commitKeys, which writes the new state or goes back to the old one. BIND is told to
 * reconfigure only after that commit, and a failure there becomes a warning because the files are
 * already in place. Secrets live in BIND's key file, apart from the key list, so the two have to
 * change together.
 */
#include "api/zones/update_key_handlers.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <boost/json/array.hpp>
#include <mutex>

#include "api/common/handler_context.hpp"
#include "api/common/json_response.hpp"
#include "api/common/request_body.hpp"
#include "api/zones/dynamic_zone_step.hpp"
#include "api/zones/zone_service.hpp"
#include "api/zones/zone_steps.hpp"
#include "bind/dynamic_zone.hpp"
#include "bind/tsig_keys.hpp"
#include "core/json.hpp"
#include "sys/dir_access.hpp"
#include "zones/update_policy.hpp"
#include "zones/zone_paths.hpp"

namespace quorvane::api {
namespace {

// Both halves of what is stored about keys: the secrets by key name, and the list with zones and
// grants. A key belongs in both, so code that adds or removes one has to touch both.
struct KeyState {
  std::map<std::string, std::string> secrets;
  zones::UpdateKeys keys;
};

// Holds no secret, so the listing can use it as it is; CreateUpdateKey adds the secret to its own
// answer.
boost::json::object keyJson(const zones::UpdateKey& key) {
  boost::json::array grants;
  for (const auto& g : key.grants)
    grants.push_back(
        boost::json::object{{"name", g.name},
                            {"match", g.match},
                            {"types", boost::json::array(g.types.begin(), g.types.end())}});
  boost::json::object out{{"key_name", key.keyName},
                          {"algorithm", bind::kTSIGAlgorithm},
                          {"zone", key.zone},
                          {"created_at", formatRFC3339(key.createdAt)}};
  out["grants"] = std::move(grants);
  return out;
}

// Builds a key from the request without touching stored state, so a bad body is refused before
// files are read or written. Whether the name is already taken is left to CreateUpdateKey, which
// can look under the mutex.
Result<zones::UpdateKey> bindKey(const std::string& zone, std::string_view text) {
  auto body = RequestBody::parse(text);
  if (!body) return std::unexpected(body.error());
  auto name = body->text("name", Need::Required);
  if (!name) return std::unexpected(asKind(ErrorKind::Invalid, name.error()));
  if (auto ok = zones::checkKeyName(*name); !ok) return std::unexpected(ok.error());
  zones::UpdateKey key{
      .keyName = *name, .zone = zone, .grants = {}, .createdAt = Timestamp::nowUTC()};
  // Points into body, which therefore has to stay alive through the loop.
  const auto* grants = body->raw("grants");
  if (!grants || !grants->is_array() || grants->as_array().empty())
    return fail(ErrorKind::Invalid, "grants must be a non-empty array");
  for (size_t i = 0; i < grants->as_array().size(); ++i) {
    const auto& item = grants->as_array()[i];
    auto where = fmt::format("grants[{}]", i);
    if (!item.is_object()) return fail(ErrorKind::Invalid, where + " must be an object");
    // The item is turned back into text and parsed again so that the field readers of RequestBody,
    // with their type checks, serve for nested objects too.
    auto grant = RequestBody::parse(json::serialize(item));
    // If the item did not parse, all three results carry its error, so the one test below covers a
    // bad item as well as a bad field. A second grant without a match answers "grants[1]: name and
    // match are required, types is a list".
    auto gname = grant ? grant->text("name", Need::Required) : std::unexpected(grant.error());
    auto match = grant ? grant->text("match", Need::Required) : std::unexpected(grant.error());
    auto types = grant ? grant->textList("types") : std::unexpected(grant.error());
    if (!gname || !match || !types)
      return fail(ErrorKind::Invalid, where + ": name and match are required, types is a list");
    // The grant returned by the check is the one stored, not the one sent.
    auto checked = zones::checkedGrant(zone, zones::UpdateGrant{*gname, *match, *types});
    if (!checked) return failWrapped(where, checked.error());
    key.grants.push_back(std::move(*checked));
  }
  return key;
}

// Writes the key file, the key list and zones.conf, then has BIND's
// configuration checked. Any failure puts the previous state back.
std::optional<http::Response> commitKeys(H& h, const std::filesystem::path& mount,
                                         const KeyState& before, const KeyState& after) {
  // Rewrites all three files whichever step failed, since a failed write may have left its file
  // half changed. Errors are dropped here so that the answer names the failure that started the
  // rollback.
  auto restore = [&] {
    (void)bind::writeKeyFile(after.keys.keyFile, bind::renderKeyFile(before.secrets),
                             h.Bind.profile().BindUser);
    (void)zones::SaveUpdateKeys(mount, before.keys);
    (void)h.Zones.syncZonesConf(mount);
  };
  if (auto ok = bind::writeKeyFile(after.keys.keyFile, bind::renderKeyFile(after.secrets),
                                   h.Bind.profile().BindUser);
      !ok) {
    restore();
    return faultAnswer("writing the key file failed", ok.error());
  }
  if (auto ok = zones::SaveUpdateKeys(mount, after.keys); !ok) {
    restore();
    return faultAnswer("saving update keys failed", ok.error());
  }
  if (auto ok = h.Zones.syncZonesConf(mount); !ok) {
    restore();
    return faultAnswer("failed to update zones.conf", ok.error());
  }
  // Comes last because the check reads the files on disk, so the new state has to be there in
  // full. BIND has not been asked to load it yet, which leaves time to put the old files back.
  if (auto ok = bind::CheckConf(h.Bind.profile(), h.Bind.confPath()); !ok) {
    restore();
    // The kind is set to RefusedByBind whatever kind the check reported.
    return errorAnswer("BIND's configuration check failed",
                       Error{ok.error().message, ErrorKind::RefusedByBind},
                       "BIND_CHECKCONF_FAILED");
  }
  // An empty result means the new state is on disk and has passed the check.
  return std::nullopt;
}

// Both callers hold updateKeysMutex here and keep it through the commit; otherwise another request
// could change the files after they were read and have its change overwritten.
Result<KeyState> loadState(H& h, const std::filesystem::path& mount) {
  auto keys = zones::LoadUpdateKeys(mount);
  if (!keys) return std::unexpected(keys.error());
  // The path is worked out from the current configuration directory on each load, and commitKeys
  // writes to this same path.
  keys->keyFile = std::filesystem::path(h.Bind.confPath()) / bind::kUpdateKeyFileName;
  auto secrets = bind::readKeyFile(keys->keyFile);
  if (!secrets) return std::unexpected(secrets.error());
  return KeyState{std::move(*secrets), std::move(*keys)};
}

// Meant for after commitKeys, whose successful check is why a second one is skipped. Returns one
// warning or an empty list.
std::vector<std::string> reconfigured(H& h) {
  if (auto ok = h.Bind.Reconfigure(bind::Manager::ConfCheck::AlreadyPassed); !ok)
    return {"saved, but BIND did not take the new configuration: " + ok.error().message};
  return {};
}

}  // namespace

// Reads without taking the zone's lock or the key mutex. A zone without keys gives an empty array,
// not an error.
http::Response ListUpdateKeys(H& h, http::Request& request) {
  auto mount = h.Zones.mountPoint();
  std::string id = request.param("id");
  if (!zones::ZoneFilePath(mount, id) || !zones::ZoneExists(mount, id)) return zoneNotFound(id);
  auto keys = zones::LoadUpdateKeys(mount);
  if (!keys) return faultAnswer("reading update keys failed", keys.error());
  // Keys are stored under the canonical zone name, so the id from the path is converted before
  // comparing.
  std::string zone = zones::canonicalZoneName(id);
  boost::json::array list;
  for (const auto& key : keys->keys)
    if (key.zone == zone) list.push_back(keyJson(key));
  return answerValue(200, list);
}

http::Response CreateUpdateKey(H& h, http::Request& request) {
  auto mount = h.Zones.mountPoint();
  std::string id = request.param("id");
  std::string zone = zones::canonicalZoneName(id);
  // The zone's lock comes first and the key mutex second, here and in DeleteUpdateKey. Taking them
  // in the opposite order in one place could leave two requests waiting for each other.
  auto locked = lockExistingZone(mount, id);
  if (!locked) return zoneNotFound(id);
  auto key = bindKey(zone, request.body);
  if (!key) return invalidAnswer("invalid request", key.error());
  // The key list and key file are shared by all zones, so the zone's lock is not enough. The mutex
  // covers the search for a duplicate name and the write, so two requests cannot both find the
  // same name free.
  std::lock_guard lock(updateKeysMutex());
  auto before = loadState(h, mount);
  if (!before) return faultAnswer("reading update keys failed", before.error());
  // BIND's key names are global: one name, one key.
  if (before->secrets.contains(key->keyName) ||
      std::ranges::any_of(before->keys.keys,
                          [&](const zones::UpdateKey& k) { return k.keyName == key->keyName; }))
    return errorAnswer("update key exists", Error{key->keyName, ErrorKind::Conflict});
  auto secret = bind::generateTSIGSecret(key->keyName);
  if (!secret) return errorAnswer("creating the key failed", secret.error());
  // The change is made on a copy, because commitKeys needs the untouched state for its rollback.
  KeyState after = *before;
  after.secrets[key->keyName] = *secret;
  after.keys.keys.push_back(*key);
  if (auto refused = commitKeys(h, mount, *before, after)) return std::move(*refused);
  std::vector<std::string> warnings;
  // BIND writes the journal, and the file on freeze and sync, beside the zone file.
  if (auto let = sys::letUserWriteDir(h.Bind.profile().BindUser, locked->file.parent_path()); !let)
    warnings.push_back("BIND may not be able to write the zone's journal: " + let.error().message);
  // The key is already committed, so trouble from here on is reported beside it and the client
  // still receives the secret.
  for (auto& w : reconfigured(h)) warnings.push_back(std::move(w));
  h.audit(request, "UPDATE_KEY_CREATE", {.zone = zone, .detail = key->keyName});
  boost::json::object body = keyJson(*key);
  // The listing leaves the secret out, so the client has to keep it from this answer.
  body["secret"] = *secret;
  addWarnings(body, warnings);
  return answer(201, body);
}

http::Response DeleteUpdateKey(H& h, http::Request& request) {
  auto mount = h.Zones.mountPoint();
  std::string id = request.param("id");
  std::string zone = zones::canonicalZoneName(id);
  std::string name = request.param("key");
  auto locked = lockExistingZone(mount, id);
  if (!locked) return zoneNotFound(id);
  std::lock_guard lock(updateKeysMutex());
  auto before = loadState(h, mount);
  if (!before) return faultAnswer("reading update keys failed", before.error());
  KeyState after = *before;
  // Zone and name both have to match. A key of another zone is answered as not found, and its
  // secret is not reached by the erase below, which goes by name alone.
  if (std::erase_if(after.keys.keys, [&](const zones::UpdateKey& k) {
        return k.zone == zone && k.keyName == name;
      }) == 0)
    return errorAnswer("update key not found", Error{name, ErrorKind::NotFound});
  after.secrets.erase(name);
  // The zone's last key: BIND's journal goes into the file first, so the
  // zone loads as a static zone with every update in it.
  bool lastKey = !zones::isDynamicZone(after.keys, zone);
  // Done before commitKeys, while BIND still has the zone as a dynamic one. If the flush fails,
  // the key and all three files are as they were. Without a journal there is nothing to flush.
  if (lastKey && std::filesystem::exists(bind::journalOf(locked->file))) {
    if (auto flushed = bind::flushJournal(zone); !flushed)
      return errorAnswer("BIND could not write the zone's journal into its file", flushed.error());
  }
  if (auto refused = commitKeys(h, mount, *before, after)) return std::move(*refused);
  std::vector<std::string> warnings = reconfigured(h);
  h.audit(request, "UPDATE_KEY_DELETE", {.zone = zone, .detail = name});
  boost::json::object body{{"message", "update key deleted"}};
  addWarnings(body, warnings);
  return answer(200, body);
}

}  // namespace quorvane::api
