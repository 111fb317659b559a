// The text exposition format 0.0.4: HELP and TYPE once per family, then its
// samples; histograms as cumulative buckets, sum and count.

#include <fmt/format.h>

#include <iterator>

#include "metrics/service_metrics.hpp"

namespace quorvane::metrics {
namespace {

using Out = std::back_insert_iterator<std::string>;

void family(Out out, std::string_view name, std::string_view type, std::string_view help) {
  fmt::format_to(out, "# HELP {} {}\n# TYPE {} {}\n", name, help, name, type);
}

void sample(Out out, std::string_view name, std::string_view labels, std::int64_t value) {
  if (labels.empty())
    fmt::format_to(out, "{} {}\n", name, value);
  else
    fmt::format_to(out, "{}{{{}}} {}\n", name, labels, value);
}

// Bounds are short decimals; {} prints the shortest exact form (0.0025, 1, 30).
void histogram(Out out, std::string_view name, std::string_view labels, const Histogram& h) {
  auto snap = h.snapshot();
  std::string_view comma = labels.empty() ? "" : ",";
  for (std::size_t i = 0; i < snap.bounds.size(); ++i)
    fmt::format_to(out, "{}_bucket{{{}{}le=\"{}\"}} {}\n", name, labels, comma, snap.bounds[i],
                   snap.cumulative[i]);
  fmt::format_to(out, "{}_bucket{{{}{}le=\"+Inf\"}} {}\n", name, labels, comma, snap.count);
  std::string braces = labels.empty() ? "" : fmt::format("{{{}}}", labels);
  fmt::format_to(out, "{}_sum{} {}\n", name, braces, snap.sumSeconds);
  fmt::format_to(out, "{}_count{} {}\n", name, braces, snap.count);
}

void requests(Out out, const RequestMetrics& requests) {
  constexpr auto kGroups = static_cast<int>(RouteGroup::Count);
  family(out, "quorvane_http_requests_total", "counter",
         "HTTP requests answered, by route group and status code.");
  for (int g = 0; g < kGroups; ++g) {
    auto group = static_cast<RouteGroup>(g);
    for (int status = RequestMetrics::kFirstStatus;
         status < RequestMetrics::kFirstStatus + RequestMetrics::kStatuses; ++status)
      if (auto n = requests.count(group, status))
        sample(out, "quorvane_http_requests_total",
               fmt::format("group=\"{}\",status=\"{}\"", nameOf(group), status),
               static_cast<std::int64_t>(n));
  }
  family(out, "quorvane_http_request_duration_seconds", "histogram",
         "Time from routing a request to its answer (streams: until the stream starts).");
  for (int g = 0; g < kGroups; ++g) {
    auto group = static_cast<RouteGroup>(g);
    if (requests.durations(group).snapshot().count == 0) continue;
    histogram(out, "quorvane_http_request_duration_seconds",
              fmt::format("group=\"{}\"", nameOf(group)), requests.durations(group));
  }
}

void server(Out out, const ServiceMetrics& m) {
  family(out, "quorvane_http_open_connections", "gauge", "Client connections open now.");
  sample(out, "quorvane_http_open_connections", "", m.openConnections.value());
  family(out, "quorvane_http_connection_refusals_total", "counter",
         "Connections refused over the total or per-client cap.");
  sample(out, "quorvane_http_connection_refusals_total", "",
         static_cast<std::int64_t>(m.connectionRefusals.value()));
  family(out, "quorvane_handler_pool_threads", "gauge", "Threads of the request handler pools.");
  sample(out, "quorvane_handler_pool_threads", "", m.handlerThreads.value());
  family(out, "quorvane_handler_pool_busy_threads", "gauge",
         "Handler threads running a request now.");
  sample(out, "quorvane_handler_pool_busy_threads", "", m.handlersBusy.value());
  family(out, "quorvane_handler_pool_refusals_total", "counter",
         "Requests refused with 503 because the handler or stream pool was full.");
  sample(out, "quorvane_handler_pool_refusals_total", "",
         static_cast<std::int64_t>(m.handlerRefusals.value()));
}

void zones(Out out, const ServiceMetrics& m) {
  family(out, "quorvane_zone_change_phase_duration_seconds", "histogram",
         "Duration of each phase of a zone change.");
  for (int p = 0; p < static_cast<int>(ZonePhase::Count); ++p) {
    auto phase = static_cast<ZonePhase>(p);
    histogram(out, "quorvane_zone_change_phase_duration_seconds",
              fmt::format("phase=\"{}\"", nameOf(phase)), m.zonePhases.at(phase));
  }
  family(out, "quorvane_bind_reload_failures_total", "counter",
         "BIND reloads (rndc or the service manager) that failed after a change.");
  sample(out, "quorvane_bind_reload_failures_total", "",
         static_cast<std::int64_t>(m.bindReloadFailures.value()));
  family(out, "quorvane_bind_check_failures_total", "counter",
         "Changes BIND's checkers refused: named-checkzone (zone) or named-checkconf (config).");
  sample(out, "quorvane_bind_check_failures_total", "check=\"zone\"",
         static_cast<std::int64_t>(m.bindCheckFailures[0].value()));
  sample(out, "quorvane_bind_check_failures_total", "check=\"config\"",
         static_cast<std::int64_t>(m.bindCheckFailures[1].value()));
  family(out, "quorvane_zones", "gauge", "Zones in the storage directory as last counted.");
  sample(out, "quorvane_zones", "", m.tally.zones());
  family(out, "quorvane_records", "gauge",
         "Records of the counted zones, each as of the service's last write of it.");
  sample(out, "quorvane_records", "", m.tally.records());
  family(out, "quorvane_zones_uncounted", "gauge",
         "Zones whose records have not been counted since start.");
  sample(out, "quorvane_zones_uncounted", "", m.tally.uncounted());
}

void refusals(Out out, const ServiceMetrics& m) {
  family(out, "quorvane_webhook_deliveries_total", "counter", "Webhook deliveries attempted.");
  sample(out, "quorvane_webhook_deliveries_total", "",
         static_cast<std::int64_t>(m.webhookDeliveries.value()));
  family(out, "quorvane_webhook_delivery_failures_total", "counter",
         "Webhook deliveries without an answer, or answered with a status of 400 or above.");
  sample(out, "quorvane_webhook_delivery_failures_total", "",
         static_cast<std::int64_t>(m.webhookFailures.value()));
  family(out, "quorvane_rate_limit_refusals_total", "counter",
         "Requests refused with 429 by a rate limit.");
  constexpr std::array<std::string_view, 2> kLimits{"login", "api"};
  for (std::size_t i = 0; i < kLimits.size(); ++i)
    sample(out, "quorvane_rate_limit_refusals_total", fmt::format("limit=\"{}\"", kLimits[i]),
           static_cast<std::int64_t>(m.rateLimitRefusals[i].value()));
  family(out, "quorvane_allow_list_refusals_total", "counter",
         "Requests refused with 403 by an address allow list.");
  constexpr std::array<std::string_view, 3> kLists{"admin_login", "api_key", "metrics"};
  for (std::size_t i = 0; i < kLists.size(); ++i)
    sample(out, "quorvane_allow_list_refusals_total", fmt::format("list=\"{}\"", kLists[i]),
           static_cast<std::int64_t>(m.allowListRefusals[i].value()));
  family(out, "quorvane_audit_write_failures_total", "counter",
         "Audit entries that could not be written.");
  sample(out, "quorvane_audit_write_failures_total", "",
         static_cast<std::int64_t>(m.auditWriteFailures ? m.auditWriteFailures() : 0));
}

}  // namespace

std::string renderText(const ServiceMetrics& m) {
  std::string text;
  text.reserve(16 << 10);
  Out out(text);
  family(out, "quorvane_build_info", "gauge", "The running build; the value is always 1.");
  sample(out, "quorvane_build_info", fmt::format("build=\"{}\",version=\"{}\"", m.build, m.version),
         1);
  requests(out, m.requests);
  server(out, m);
  zones(out, m);
  refusals(out, m);
  return text;
}

}  // namespace quorvane::metrics
