/*
 * Builds the BIND configuration text that lets secondaries transfer zones and be notified of
 * changes. replicationClauses includes each secondary's key file, makes one set of clauses shared
 * by the zones, and declares the catalog zone with that same set. The clauses name the keys that
 * the included files are there to supply.
 */
#include "replication/declarations.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "replication/tsig_keys.hpp"
#include "sys/text.hpp"

namespace quorvane::replication {
namespace {

std::string transferClause(const std::vector<Secondary>& secondaries, const ServerWide& options) {
  std::string clause = "allow-transfer {";
  for (const auto& s : secondaries) clause += fmt::format(" key \"{}\";", s.keyName);
  for (const auto& element : options.allowTransfer) {
    std::string trimmed(sys::trimSpace(element));
    // A blank entry would leave a bare ";" in the clause, which BIND does not accept; " any " is
    // written as "any;".
    if (!trimmed.empty()) clause += " " + trimmed + ";";
  }
  return clause + " };";
}

std::string notifyTargets(const std::vector<Secondary>& secondaries) {
  std::string clause = "also-notify {";
  for (const auto& s : secondaries)
    clause += fmt::format(" {} port {} key \"{}\";", s.address, s.port, s.keyName);
  return clause + " };";
}

}  // namespace

zones::ReplicationClauses replicationClauses(const Settings& settings,
                                             const std::vector<Secondary>& secondaries,
                                             const ServerWide& options,
                                             const std::filesystem::path& keyDir,
                                             const std::filesystem::path& catalogFile,
                                             const std::vector<std::string>& userZones) {
  zones::ReplicationClauses out;
  // Without secondaries everything stays empty: no includes, no clauses and no catalog zone.
  if (secondaries.empty()) return out;
  for (const auto& s : secondaries)
    out.statements.push_back(fmt::format("include \"{}\";", keyFile(keyDir, s.keyName).string()));
  // "explicit" tells only the secondaries when the options say no NOTIFY
  // to the name servers the zone lists.
  out.zoneClauses = {transferClause(secondaries, options), notifyTargets(secondaries),
                     options.notifySecondaries ? "notify yes;" : "notify explicit;"};
  // A user zone of the same name takes precedence, so the name is not declared twice. The
  // comparison is exact, so both sides need the same canonical form. The catalog copies
  // zoneClauses, which must be filled before this point.
  if (std::ranges::find(userZones, settings.catalogZone) == userZones.end())
    out.zones.push_back({settings.catalogZone, catalogFile, out.zoneClauses});
  return out;
}

}  // namespace quorvane::replication
