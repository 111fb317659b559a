/*
 * Decides whether a scoped token may make a change, by comparing the zone's records before and
 * after it. ZoneService::change calls scopeRefusal once the edit is known and before anything is
 * written. Edits that also set zone settings have to pass the stricter zoneWideRefusal as well. An
 * actor without a scope passes both checks.
 */
#include "api/zones/zone_scope_check.hpp"

#include <fmt/format.h>

#include <string>
#include <unordered_map>

#include "access/token_scope.hpp"
#include "api/guards/scope_guard.hpp"

namespace quorvane::api {
namespace {

Refusal outOfScope(std::string detail) {
  return refusal("token scope does not allow this", Error{std::move(detail), ErrorKind::Forbidden},
                 kTokenScopeCode);
}

// Two records are the same when all seven fields agree. A missing number is written as -1, so a
// missing priority differs from a priority of 0.
std::string recordKey(const RecordData& r) {
  return fmt::format("{}\n{}\n{}\n{}\n{}\n{}\n{}", r.Name, r.Type, r.Value, r.TTL,
                     r.Priority.value_or(-1), r.Weight.value_or(-1), r.Port.value_or(-1));
}

// The records only one side holds, counting duplicates.
std::vector<const zones::DNSRecord*> changedRecords(const zones::Records& before,
                                                    const zones::Records& after) {
  // Copies after the change minus copies before it. With A, A before and A, B after, A stands at
  // -1 and B at +1, so one A and one B are returned.
  std::unordered_map<std::string, long> balance;
  for (const auto& r : before) --balance[recordKey(r)];
  for (const auto& r : after) ++balance[recordKey(r)];
  std::vector<const zones::DNSRecord*> changed;
  for (const auto* side : {&before, &after}) {
    for (const auto& r : *side) {
      // The key is present for certain, since the loops above entered the records of both sides.
      auto it = balance.find(recordKey(r));
      if (it->second == 0) continue;
      // Each surplus record once, from the side that has it.
      bool removedSide = side == &before;
      if ((removedSide && it->second < 0) || (!removedSide && it->second > 0)) {
        changed.push_back(&r);
        // Moves the count towards zero, so further copies of the same record are not reported
        // beyond the real difference.
        it->second += removedSide ? 1 : -1;
      }
    }
  }
  return changed;
}

bool setsZoneSettings(const zones::Zone& settings) {
  return !settings.Nameserver.empty() || !settings.AdminEmail.empty() || settings.DefaultTTL != 0 ||
         !settings.Description.empty();
}

}  // namespace

// Tests run from general to particular: the access level, the zone, its settings, then each
// changed record. The first failure gives the answer.
std::optional<Refusal> scopeRefusal(const Actor& actor, std::string_view zone,
                                    const zones::Records& before, const ZoneEdit& edit) {
  if (!actor.scope) return std::nullopt;
  const TokenScope& scope = *actor.scope;
  if (!access::allows(scope, ScopeAccess::Records))
    return outOfScope("this token's access is read; changing records needs records");
  if (!access::coversZone(scope, zone))
    return outOfScope(fmt::format("this token's scope does not cover zone {}", zone));
  if (setsZoneSettings(edit.settings)) {
    if (auto refused = zoneWideRefusal(actor, zone)) return refused;
  }
  // An edited record shows up twice, in its old and its new form, so a token cannot rename a
  // record out of or into a name it does not cover.
  for (const auto* r : changedRecords(before, edit.records)) {
    if (!access::coversRecord(scope, zone, r->Name, r->Type))
      return outOfScope(fmt::format("this token's scope does not cover the {} record {} in zone {}",
                                    r->Type, r->Name, zone));
  }
  return std::nullopt;
}

std::optional<Refusal> zoneWideRefusal(const Actor& actor, std::string_view zone) {
  if (!actor.scope) return std::nullopt;
  const TokenScope& scope = *actor.scope;
  if (!access::allows(scope, ScopeAccess::Zones))
    return outOfScope(fmt::format("this token's access is {}; changing a zone needs zones",
                                  access::accessName(scope.access)));
  if (!access::coversWholeZone(scope, zone))
    return outOfScope(
        fmt::format("this token's scope does not cover every record of zone {}", zone));
  return std::nullopt;
}

}  // namespace quorvane::api
