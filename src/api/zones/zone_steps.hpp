#pragma once
// Steps the zone handlers share: the common refusals and checks, and
// warnings in an answer.

#include <boost/json/object.hpp>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/zones/zone_service.hpp"
#include "core/error.hpp"
#include "http/response.hpp"

namespace quorvane::api {

// 404 {"error": "zone not found", "detail": id, "code": "ZONE_NOT_FOUND"}.
http::Response zoneNotFound(std::string_view id);
// 400 {"error": "invalid request", "detail": why}.
http::Response invalidRequest(const Error& why);
// 400 when the SOA name server or mailbox could break the zone file.
Result<void> checkSOAFields(std::string_view nameserver, std::string_view mailbox);

// 400 text for a default TTL BIND cannot hold (outside 0..2^31-1).
Result<void> checkDefaultTTL(int64_t ttl);

// Why a zone BIND's own configuration declares cannot be added:
// "<zone> is already declared in BIND's configuration at <where>".
std::string declaredByBindText(std::string_view zone, std::string_view where);

// One warning as "warning", several as "warnings" in order, none as nothing.
void addWarnings(boost::json::object& body, const std::vector<std::string>& warnings);

// "no zone defaults configured", when zone creation or update asks for
// defaults that name no server.
Refusal noDefaults();

}  // namespace quorvane::api
