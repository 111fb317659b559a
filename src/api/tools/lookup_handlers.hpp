#pragma once
// The DNS lookup tool: runs dig against a server and returns its text.

#include <chrono>
#include <cstddef>

#include "http/request.hpp"
#include "http/response.hpp"

namespace quorvane::api {

class SlotLimit;

// Lookups running at once; more wait for no handler thread but get 503.
inline constexpr std::size_t kLookupsAtOnce = 4;
// The whole dig run, whatever dig's own tries take.
inline constexpr std::chrono::milliseconds kLookupTimeLimit = std::chrono::seconds(5);

// POST /api/v1/admin/lookup: one of the lookup slots, or 503 with Retry-After.
http::Response Lookup(SlotLimit& lookups, const http::Request& request,
                      std::chrono::milliseconds limit = kLookupTimeLimit);

}  // namespace quorvane::api
