#pragma once
// Steps the zone-changing handlers share: the zone lock with its existence
// check, the common error answers, and warnings in an answer.

#include <boost/json/object.hpp>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "http/response.hpp"
#include "zones/zone_locks.hpp"

namespace quorvane::api {

// 404 {"error": "zone not found", "detail": id, "code": "ZONE_NOT_FOUND"}.
http::Response zoneNotFound(std::string_view id);
// 400 {"error": "invalid request", "detail": why}.
http::Response invalidRequest(const Error& why);
// 400 when the SOA name server or mailbox could break the zone file.
Result<void> checkSOAFields(std::string_view nameserver, std::string_view mailbox);

// 400 text for a default TTL BIND cannot hold (outside 0..2^31-1).
Result<void> checkDefaultTTL(int64_t ttl);

// The zone's lock, taken before its existence is checked.
struct LockedZone {
  zones::ZoneLockGuard guard;
  std::filesystem::path file;
};

// Runs the locked part of a handler; the lock then goes with its answer and
// is let go only once the answer is on the wire, so no other change of the
// zone can slip in before the client has seen this one.
template <class LockedPart>
http::Response answerHoldingLock(LockedZone locked, LockedPart lockedPart) {
  http::Response response = lockedPart(std::as_const(locked));
  response.heldUntilWritten.push_back(
      std::make_shared<zones::ZoneLockGuard>(std::move(locked.guard)));
  return response;
}

// The locked zone, or the 404 answer (no lock kept) when it does not exist.
// A name that could leave the mount point names no zone and takes no lock.
std::expected<LockedZone, http::Response> lockExistingZone(const std::filesystem::path& mount,
                                                           std::string_view id);

// Why a zone BIND's own configuration declares cannot be added:
// "<zone> is already declared in BIND's configuration at <where>".
std::string declaredByBindText(std::string_view zone, std::string_view where);
// 409 "zone already exists" with that text and the code "ZONE_EXISTS".
http::Response zoneDeclaredByBind(std::string_view zone, std::string_view where);

// One warning as "warning", several as "warnings" in order, none as nothing.
void addWarnings(boost::json::object& body, const std::vector<std::string>& warnings);

// "no zone defaults configured", when zone creation or update asks for
// defaults that name no server.
http::Response noZoneDefaults();

}  // namespace quorvane::api
