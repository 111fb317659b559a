#pragma once
// GET /metrics: the Prometheus scrape, for an admin login, an API token, or
// a scraper on the metrics allow list.

#include <memory>

#include "access/security_settings.hpp"
#include "http/request.hpp"
#include "http/response.hpp"
#include "http/router.hpp"
#include "metrics/service_metrics.hpp"

namespace quorvane::api {

struct Authenticator;

// A client on the allow list passes without credentials; any other needs
// them (401). With a non-empty list, a client neither on it nor sending
// credentials is refused 403 and counted.
http::Guard MetricsAccess(const security::Store& settings,
                          std::shared_ptr<const Authenticator> auth, metrics::Counter& refused);

http::Response MetricsScrape(const metrics::ServiceMetrics& metrics);

// Counts the guard's refusals: 429 into rateLimited, 403 into restricted.
http::Guard countingRefusals(http::Guard guard, metrics::Counter* rateLimited,
                             metrics::Counter* restricted);

}  // namespace quorvane::api
