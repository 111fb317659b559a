#pragma once
// The dashboard's reads: query histogram, record types, the live query
// stream and BIND's journal.

#include <filesystem>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "http/request.hpp"
#include "http/response.hpp"
#include "observe/record_types.hpp"

namespace quorvane::api {

struct H;

// Record counts by type over every zone at the mount point, cached 30
// seconds; a zone whose file does not parse is left out.
Result<std::vector<analytics::TypeCount>> CountRecordTypes(analytics::TypeCountCache& cache,
                                                           const std::filesystem::path& mount);

// GET /api/v1/analytics/types
http::Response AnalyticsTypes(H& h, const http::Request& request);
// GET /api/v1/analytics/queries?range=&buckets=&zone=
http::Response AnalyticsQueries(H& h, const http::Request& request);
// GET /api/v1/analytics/tail: server-sent events, one per query.
http::Response AnalyticsTail(H& h, const http::Request& request);
// GET /api/v1/system/events?n=
http::Response SystemEvents(H& h, const http::Request& request);

// "buckets": 1 to 1440; missing, unreadable or not positive: 24.
int bucketCount(const http::Request& request);

}  // namespace quorvane::api
