/*
 * Guards and answers the metrics scrape. MetricsAccess tries the allow list first and credentials
 * second, and counts just its own address refusal; countingRefusals wraps another guard and counts
 * by the status it returned. The guards hold the counters by reference or pointer, so the counters
 * must outlive them.
 */
#include "api/meta/metrics_handler.hpp"

#include "access/ip_allow.hpp"
#include "api/common/json_response.hpp"
#include "api/guards/auth_guard.hpp"

namespace quorvane::api {

http::Guard MetricsAccess(const security::Store& settings,
                          std::shared_ptr<const Authenticator> auth, metrics::Counter& refused) {
  return [&settings, auth = std::move(auth),
          &refused](http::Request& request) -> std::optional<http::Response> {
    security::Settings current = settings.Get();
    const auto& scrapers = security::entries(current.metricsAllowedIPs);
    // IPAllowed lets everyone in on an empty list; here an empty list admits no one.
    if (!scrapers.empty() && access::IPAllowed(request.clientAddress, scrapers))
      return std::nullopt;
    bool credentials =
        !request.headers.get("Authorization").empty() || !request.headers.get("X-API-Key").empty();
    // With an empty list, a request without credentials also goes to the auth check, so it gets
    // that check's answer and not the 403 below.
    if (credentials || scrapers.empty()) return checkRequestAuth(*auth, request);
    refused.inc();
    return answerCode(403, "access denied from this IP address", "IP_RESTRICTED");
  };
}

http::Response MetricsScrape(const metrics::ServiceMetrics& metrics) {
  return http::Response::bytes(200, std::string(metrics::kContentType),
                               metrics::renderText(metrics));
}

http::Guard countingRefusals(http::Guard guard, metrics::Counter* rateLimited,
                             metrics::Counter* restricted) {
  return [guard = std::move(guard), rateLimited,
          restricted](http::Request& request) -> std::optional<http::Response> {
    auto stop = guard(request);
    // A null counter leaves its status uncounted; the refusal itself is passed on unchanged.
    if (stop && stop->status == 429 && rateLimited) rateLimited->inc();
    if (stop && stop->status == 403 && restricted) restricted->inc();
    return stop;
  };
}

}  // namespace quorvane::api
