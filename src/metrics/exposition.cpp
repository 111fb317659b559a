// The text exposition format 0.0.4: HELP and TYPE once per family, then its
// samples; histograms as cumulative buckets, sum and count.

#include <fmt/format.h>

#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "metrics/service_metrics.hpp"

namespace quorvane::metrics {
namespace {

// Starts a metric family, so it must be called before the family's first sample and once per name.
// The help text goes in unescaped: it must hold no backslash or line break, which the format would
// want escaped.
void family(std::string& text, std::string_view name, std::string_view type,
            std::string_view help) {
  fmt::format_to(std::back_inserter(text), "# HELP {} {}\n# TYPE {} {}\n", name, help, name, type);
}

// Writes one sample line. The labels arrive as the finished inside of the braces, quotes included:
// check="zone" with value 3 becomes name{check="zone"} 3, while empty labels leave the braces out.
// The value is signed because gauges may go down; callers cast their unsigned counters.
void sample(std::string& text, std::string_view name, std::string_view labels, std::int64_t value) {
  text += name;
  if (!labels.empty()) {
    text += '{';
    text += labels;
    text += '}';
  }
  text += ' ';
  fmt::format_to(std::back_inserter(text), "{}\n", value);
}

// Bucket bounds as the exposition writes them, formatted once per set of bounds.
const std::vector<std::string>& boundTexts(std::span<const double> bounds) {
  // Formatting a double with plain {} gives the shortest text that reads back as the same value,
  // so 0.0025 stays 0.0025. That text becomes the le label, and a different spelling would start a
  // new series.
  static const auto format = [](std::span<const double> b) {
    std::vector<std::string> texts;
    for (double bound : b) texts.push_back(fmt::format("{}", bound));
    return texts;
  };
  // Both lists are built on the first call, under the language's guard for static locals, and only
  // read afterwards, so concurrent scrapes can share them.
  static const std::vector<std::string> request = format(kRequestBounds);
  static const std::vector<std::string> phase = format(kPhaseBounds);
  // The set is recognised by address, not by content, which works because an inline constexpr
  // array has one address in the whole program. Other spans get the request texts, so a third set
  // of bounds needs its own list and case here, or histogram() would pair its counts with the
  // wrong texts.
  return bounds.data() == kPhaseBounds.data() ? phase : request;
}

void histogram(std::string& text, std::string_view name, std::string_view labels,
               const Histogram& h) {
  // One snapshot feeds every line below, so the +Inf bucket and _count agree even while other
  // threads keep observing.
  auto snap = h.snapshot();
  const auto& bounds = boundTexts(snap.bounds);
  // Appends le after the caller's labels, with a comma only when there are some: group="zones" and
  // bound 0.005 give {group="zones",le="0.005"}.
  auto bucket = [&](std::string_view le, std::uint64_t count) {
    text += name;
    text += "_bucket{";
    text += labels;
    text += labels.empty() ? "le=\"" : ",le=\"";
    text += le;
    text += "\"} ";
    fmt::format_to(std::back_inserter(text), "{}\n", count);
  };
  // The cumulative array has room for kMaxBuckets entries, but only as many as there are bounds
  // are filled, so the loop stops at the bounds.
  for (std::size_t i = 0; i < snap.bounds.size(); ++i) bucket(bounds[i], snap.cumulative[i]);
  // An observation above the last bound shows up here alone: a request of 12 s, with 10 as the
  // highest bound, is in no finite bucket.
  bucket("+Inf", snap.count);
  // Doubled braces are literal ones in a format string, so phase="parse" becomes {phase="parse"}.
  std::string braces = labels.empty() ? "" : fmt::format("{{{}}}", labels);
  fmt::format_to(std::back_inserter(text), "{}_sum{} {}\n", name, braces, snap.sumSeconds);
  fmt::format_to(std::back_inserter(text), "{}_count{} {}\n", name, braces, snap.count);
}

// There are 18 groups with 500 statuses each, 9000 counters in all, so only those above zero are
// written. A series therefore first appears with its first request.
void requests(std::string& text, const RequestMetrics& requests) {
  constexpr auto kGroups = static_cast<int>(RouteGroup::Count);
  family(text, "quorvane_http_requests_total", "counter",
         "HTTP requests answered, by route group and status code.");
  for (int g = 0; g < kGroups; ++g) {
    auto group = static_cast<RouteGroup>(g);
    for (int status = RequestMetrics::kFirstStatus;
         status < RequestMetrics::kFirstStatus + RequestMetrics::kStatuses; ++status)
      if (auto n = requests.count(group, status)) {
        text += "quorvane_http_requests_total{group=\"";
        text += nameOf(group);
        // The closing brace is doubled because this part is a format string; the opening one was
        // appended as plain text above.
        fmt::format_to(std::back_inserter(text), "\",status=\"{}\"}} {}\n", status, n);
      }
  }
  family(text, "quorvane_http_request_duration_seconds", "histogram",
         "Time from routing a request to its answer (streams: until the stream starts).");
  // A second pass over the groups, because the format wants all samples of one family together,
  // not mixed with those of the counter.
  for (int g = 0; g < kGroups; ++g) {
    auto group = static_cast<RouteGroup>(g);
    // A group without requests would still cost 16 lines: 13 finite buckets, +Inf, sum and count.
    // histogram() takes a later snapshot of its own, whose count can only have grown.
    if (requests.durations(group).snapshot().count == 0) continue;
    histogram(text, "quorvane_http_request_duration_seconds",
              fmt::format("group=\"{}\"", nameOf(group)), requests.durations(group));
  }
}

void server(std::string& text, const ServiceMetrics& m) {
  family(text, "quorvane_http_open_connections", "gauge", "Client connections open now.");
  sample(text, "quorvane_http_open_connections", "", m.openConnections.value());
  family(text, "quorvane_http_connection_refusals_total", "counter",
         "Connections refused over the total or per-client cap.");
  sample(text, "quorvane_http_connection_refusals_total", "",
         static_cast<std::int64_t>(m.connectionRefusals.value()));
  family(text, "quorvane_handler_pool_threads", "gauge", "Threads of the request handler pools.");
  sample(text, "quorvane_handler_pool_threads", "", m.handlerThreads.value());
  family(text, "quorvane_handler_pool_busy_threads", "gauge",
         "Handler threads running a request now.");
  sample(text, "quorvane_handler_pool_busy_threads", "", m.handlersBusy.value());
  family(text, "quorvane_handler_pool_refusals_total", "counter",
         "Requests refused with 503 because the handler or stream pool was full.");
  sample(text, "quorvane_handler_pool_refusals_total", "",
         static_cast<std::int64_t>(m.handlerRefusals.value()));
}

void zones(std::string& text, const ServiceMetrics& m) {
  family(text, "quorvane_zone_change_phase_duration_seconds", "histogram",
         "Duration of each phase of a zone change.");
  // Unlike the request groups, phases without observations are written too, so all six series
  // exist from the first scrape.
  for (int p = 0; p < static_cast<int>(ZonePhase::Count); ++p) {
    auto phase = static_cast<ZonePhase>(p);
    histogram(text, "quorvane_zone_change_phase_duration_seconds",
              fmt::format("phase=\"{}\"", nameOf(phase)), m.zonePhases.at(phase));
  }
  family(text, "quorvane_bind_reload_failures_total", "counter",
         "BIND reloads (rndc or the service manager) that failed after a change.");
  sample(text, "quorvane_bind_reload_failures_total", "",
         static_cast<std::int64_t>(m.bindReloadFailures.value()));
  family(text, "quorvane_bind_check_failures_total", "counter",
         "Changes BIND's checkers refused: named-checkzone (zone) or named-checkconf (config).");
  // Index 0 is BindCheck::Zone and index 1 is BindCheck::Config; the label texts here must follow
  // the order of that enum.
  sample(text, "quorvane_bind_check_failures_total", "check=\"zone\"",
         static_cast<std::int64_t>(m.bindCheckFailures[0].value()));
  sample(text, "quorvane_bind_check_failures_total", "check=\"config\"",
         static_cast<std::int64_t>(m.bindCheckFailures[1].value()));
  family(text, "quorvane_zones", "gauge", "Zones in the storage directory as last counted.");
  // The three tally gauges are read one by one without the tally's lock, so a change during the
  // scrape may show in one and not yet in another.
  sample(text, "quorvane_zones", "", m.tally.zones());
  family(text, "quorvane_records", "gauge",
         "Records of the counted zones, each as of the service's last write of it.");
  // Zones not counted yet add nothing here, so the total is short for as long as
  // quorvane_zones_uncounted is above zero.
  sample(text, "quorvane_records", "", m.tally.records());
  family(text, "quorvane_zones_uncounted", "gauge",
         "Zones whose records have not been counted since start.");
  sample(text, "quorvane_zones_uncounted", "", m.tally.uncounted());
}

void refusals(std::string& text, const ServiceMetrics& m) {
  family(text, "quorvane_webhook_deliveries_total", "counter", "Webhook deliveries attempted.");
  sample(text, "quorvane_webhook_deliveries_total", "",
         static_cast<std::int64_t>(m.webhookDeliveries.value()));
  family(text, "quorvane_webhook_delivery_failures_total", "counter",
         "Webhook deliveries without an answer, or answered with a status of 400 or above.");
  sample(text, "quorvane_webhook_delivery_failures_total", "",
         static_cast<std::int64_t>(m.webhookFailures.value()));
  family(text, "quorvane_rate_limit_refusals_total", "counter",
         "Requests refused with 429 by a rate limit.");
  // Label and counter are paired by index, so these names must keep the order of RateLimit, and a
  // new limit needs its name added here to be exported.
  constexpr std::array<std::string_view, 2> kLimits{"login", "api"};
  for (std::size_t i = 0; i < kLimits.size(); ++i)
    sample(text, "quorvane_rate_limit_refusals_total", fmt::format("limit=\"{}\"", kLimits[i]),
           static_cast<std::int64_t>(m.rateLimitRefusals[i].value()));
  family(text, "quorvane_allow_list_refusals_total", "counter",
         "Requests refused with 403 by an address allow list.");
  // Same pairing by index, here with the order of AllowList.
  constexpr std::array<std::string_view, 3> kLists{"admin_login", "api_key", "metrics"};
  for (std::size_t i = 0; i < kLists.size(); ++i)
    sample(text, "quorvane_allow_list_refusals_total", fmt::format("list=\"{}\"", kLists[i]),
           static_cast<std::int64_t>(m.allowListRefusals[i].value()));
  family(text, "quorvane_audit_write_failures_total", "counter",
         "Audit entries that could not be written.");
  // The function may never have been set, and calling an empty std::function throws, so that case
  // reports 0.
  sample(text, "quorvane_audit_write_failures_total", "",
         static_cast<std::int64_t>(m.auditWriteFailures ? m.auditWriteFailures() : 0));
}

}  // namespace

// Builds the whole answer in one string that each section appends to. Values are loaded as their
// section is reached, so the text is no single moment's picture.
std::string renderText(const ServiceMetrics& m) {
  std::string text;
  // Room for 16384 bytes up front spares most of the early regrowth; a longer text still grows as
  // needed.
  text.reserve(16 << 10);
  family(text, "quorvane_build_info", "gauge", "The running build; the value is always 1.");
  // Version and build travel as labels on a constant sample. They are inserted unescaped, so
  // neither may contain a quote, a backslash or a line break.
  sample(text, "quorvane_build_info",
         fmt::format("build=\"{}\",version=\"{}\"", m.build, m.version), 1);
  requests(text, m.requests);
  server(text, m);
  zones(text, m);
  refusals(text, m);
  return text;
}

}  // namespace quorvane::metrics
