/*
 * Answers requests that list a zone's stored versions, show one, compare two or put one back, and
 * requests that read or change how much history is kept. The reading handlers go through historyOf
 * first, so a missing zone is answered before a bad version number, and take their texts from
 * versionText. These helpers return either a value or a finished http::Response that the handler
 * passes on as it is. RevertZoneVersion hands the change to service.revert, then loads the history
 * again to name the new version.
 */
#include "api/zones/history_handlers.hpp"

#include <fmt/format.h>

#include <boost/json/array.hpp>
#include <charconv>

#include "api/common/audit_step.hpp"
#include "api/common/json_response.hpp"
#include "api/common/request_body.hpp"
#include "api/records/record_steps.hpp"
#include "api/zones/zone_answers.hpp"
#include "api/zones/zone_service.hpp"
#include "api/zones/zone_steps.hpp"
#include "store/config_store.hpp"
#include "zones/zone_diff.hpp"
#include "zones/zone_history.hpp"
#include "zones/zone_history_bounds.hpp"
#include "zones/zone_history_json.hpp"
#include "zones/zone_paths.hpp"

namespace quorvane::api {
namespace {

// The whole text must be digits that fit 64 bits: "12" gives 12, while "", "12a", "-1", "+1" and a
// number too large give nothing. Comparing end with the end of the text is what refuses "12a",
// since from_chars stops at the first non-digit without an error.
std::optional<std::uint64_t> versionNumber(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

http::Response versionNotFound(std::string_view version) {
  return errorAnswer("version not found", Error{std::string(version), ErrorKind::NotFound});
}

// The zone's history, or the answer why not: a zone that does not exist
// has none to show.
std::expected<zones::ZoneHistory, http::Response> historyOf(ZoneService& service,
                                                            const std::string& zone) {
  auto mount = service.mountPoint();
  if (!zones::ZoneExists(mount, zone)) return std::unexpected(zoneNotFound(zone));
  auto history = zones::loadHistory(mount, zone);
  if (!history) return std::unexpected(faultAnswer("read history failed", history.error()));
  return std::move(*history);
}

// The text of one stored version; version 0 is the empty zone.
std::expected<std::string, http::Response> versionText(ZoneService& service,
                                                       const std::string& zone,
                                                       std::uint64_t version) {
  // No file is read for version 0, so the oldest version can be compared with an empty text.
  if (version == 0) return std::string();
  auto text = zones::readVersionText(service.mountPoint(), zone, version);
  if (text) return std::move(*text);
  // A version the history lists may still have no text to read. That is answered as not found, any
  // other failure as a fault.
  if (text.error().kind == ErrorKind::NotFound)
    return std::unexpected(versionNotFound(fmt::format("{}", version)));
  return std::unexpected(faultAnswer("read history failed", text.error()));
}

// The version stored before `version`, 0 when it is the oldest kept.
std::uint64_t versionBefore(const zones::ZoneHistory& history, std::uint64_t version) {
  // Relies on the versions standing oldest first, since the last smaller one wins: with 3, 5 and 9
  // kept, 9 gives 5 and 3 gives 0.
  std::uint64_t before = 0;
  for (const auto& v : history.versions)
    if (v.version < version) before = v.version;
  return before;
}

}  // namespace

http::Response ListZoneHistory(ZoneService& service, const http::Request& request) {
  std::string zone = request.param("id");
  auto history = historyOf(service, zone);
  if (!history) return std::move(history.error());
  boost::json::array list;
  for (auto v = history->versions.rbegin(); v != history->versions.rend(); ++v)
    list.push_back(zones::toJson(*v));
  return answerValue(200, list);
}

http::Response GetZoneVersion(ZoneService& service, const http::Request& request) {
  std::string zone = request.param("id");
  std::string asked = request.param("version");
  auto history = historyOf(service, zone);
  if (!history) return std::move(history.error());
  auto number = versionNumber(asked);
  // Text that is no number and a number the history lacks both end as a null pointer, so both get
  // the same answer.
  const zones::ZoneVersion* found = number ? history->find(*number) : nullptr;
  if (found == nullptr) return versionNotFound(asked);
  auto text = versionText(service, zone, *number);
  if (!text) return std::move(text.error());
  boost::json::object out = zones::toJson(*found);
  out["content"] = std::move(*text);
  return answerValue(200, out);
}

http::Response DiffZoneVersions(ZoneService& service, const http::Request& request) {
  std::string zone = request.param("id");
  std::string asked = request.param("version");
  auto history = historyOf(service, zone);
  if (!history) return std::move(history.error());
  auto number = versionNumber(asked);
  if (!number || history->find(*number) == nullptr) return versionNotFound(asked);
  std::string againstText = request.queryValue("against");
  // With versions 3 and 5 kept and against empty, 5 is compared with 3, and 3 with 0. A number the
  // client gives is not looked up in the history here; versionText answers if it has no text.
  std::optional<std::uint64_t> against = againstText.empty()
                                             ? std::optional(versionBefore(*history, *number))
                                             : versionNumber(againstText);
  if (!against)
    return invalidAnswer("invalid request",
                         Error{"against must be a version number", ErrorKind::Invalid});
  auto after = versionText(service, zone, *number);
  if (!after) return std::move(after.error());
  auto before = versionText(service, zone, *against);
  if (!before) return std::move(before.error());
  std::string canonical = zones::canonicalZoneName(zone);
  // The older side goes first: added is what the asked version has and against lacks, removed the
  // reverse.
  zones::ZoneDiff diff = zones::diffZoneTexts(*before, *after, canonical);
  boost::json::object out;
  out["version"] = *number;
  out["against"] = *against;
  out["added"] = zones::toJson(diff.added);
  out["removed"] = zones::toJson(diff.removed);
  return answerValue(200, out);
}

http::Response RevertZoneVersion(ZoneService& service, const http::Request& request) {
  std::string zone = request.param("id");
  std::string asked = request.param("version");
  auto number = versionNumber(asked);
  auto mount = service.mountPoint();
  // service.revert needs a number, so other text is settled here. The zone is checked first to
  // keep the order of answers the reading handlers have.
  if (!number) {
    if (!zones::ZoneExists(mount, zone)) return zoneNotFound(zone);
    return versionNotFound(asked);
  }
  auto outcome = service.revert(actorOf(request), zone, *number);
  return answerOutcome(std::move(outcome), [&](const auto& warnings) {
    boost::json::object out{{"message", "zone reverted"}, {"reverted_to", *number}};
    // The zone's lock is still held: the newest version is this revert's.
    if (auto history = zones::loadHistory(mount, zone); history && !history->versions.empty()) {
      // Both members are extras: if the history cannot be read or is empty, the answer still
      // reports the revert, only without them.
      out["version"] = history->versions.back().version;
      out["serial"] = history->versions.back().serial;
    }
    return answerWithWarnings(200, std::move(out), warnings);
  });
}

http::Response GetHistorySettings(config::Store& config, const http::Request&) {
  zones::HistoryBounds bounds = zones::historyBoundsOf(config);
  return answer(200, {{"max_versions", bounds.maxVersions}, {"max_bytes", bounds.maxBytes}});
}

http::Response UpdateHistorySettings(config::Store& config, const http::Request& request) {
  auto body = RequestBody::parse(request.body);
  if (!body) return invalidAnswer("invalid request", body.error());
  std::vector<std::pair<std::string, std::string>> values;
  using Parse = Result<std::uint64_t> (*)(std::string_view);
  // Both members are checked before anything is stored, so a good max_versions beside a bad
  // max_bytes saves neither. The Parse casts give the two tuples one type, which the braced list
  // needs.
  for (auto [member, key, parse] :
       {std::tuple{"max_versions", zones::kHistoryMaxVersionsKey,
                   Parse(zones::parseHistoryMaxVersions)},
        std::tuple{"max_bytes", zones::kHistoryMaxBytesKey, Parse(zones::parseHistoryMaxBytes)}}) {
    auto value = body->integer(member);
    if (!value) return invalidAnswer("invalid request", value.error());
    // A member left out keeps its stored value. With neither sent, nothing is saved and the
    // current bounds are answered.
    if (!*value) continue;
    std::string text = **value < 0 ? "-" : fmt::format("{}", **value);
    if (auto ok = parse(text); !ok)
      return invalidAnswer("invalid request", wrap(member, ok.error()));
    values.emplace_back(std::string(key), std::move(text));
  }
  if (!values.empty()) {
    if (auto saved = config.SetMany(values); !saved)
      return faultAnswer("save failed", saved.error());
  }
  // Answered from the store and not from the request, so a member that was not sent also appears,
  // with its present bound.
  return GetHistorySettings(config, request);
}

}  // namespace quorvane::api
