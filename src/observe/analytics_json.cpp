/*
 * Turns the analytics records into Boost.JSON values member by member, with times written through
 * formatRFC3339. A single record becomes an object and a vector becomes an array in the order
 * given, so an empty vector gives an empty array.
 */
#include "observe/analytics_json.hpp"

namespace quorvane::analytics {

boost::json::object toJson(const QueryEvent& event) {
  return {{"time", formatRFC3339(event.time)},
          {"client", event.client},
          {"name", event.name},
          {"type", event.type}};
}

boost::json::object toJson(const TimeSeries& series) {
  boost::json::array buckets;
  buckets.reserve(series.buckets.size());
  for (const auto& bucket : series.buckets) {
    buckets.push_back(boost::json::object{{"start", formatRFC3339(bucket.start)},
                                          {"end", formatRFC3339(bucket.end)},
                                          {"count", bucket.count}});
  }
  // The finished array is moved into the object, so the buckets are not copied once more.
  return {{"buckets", std::move(buckets)},
          {"total", series.total},
          {"range", series.range},
          {"path", series.path}};
}

boost::json::array toJson(const std::vector<TypeCount>& counts) {
  boost::json::array out;
  out.reserve(counts.size());
  for (const auto& count : counts)
    out.push_back(boost::json::object{{"type", count.type}, {"count", count.count}});
  return out;
}

// Keeps the order it is given, which is newest first when the list comes from JournalEvents. An
// event without a time is still written.
boost::json::array toJson(const std::vector<Event>& events) {
  boost::json::array out;
  out.reserve(events.size());
  for (const auto& event : events) {
    out.push_back(boost::json::object{{"time", formatRFC3339(event.time)},
                                      {"priority", event.priority},
                                      {"tone", event.tone},
                                      {"message", event.message}});
  }
  return out;
}

}  // namespace quorvane::analytics
