/*
 * Turns key and DS records into JSON objects, passing each key timing through utc so that it
 * becomes a string.
 */
#include "bind/dnssec_json.hpp"

#include <boost/json/object.hpp>

namespace quorvane::bind {

namespace {

// Key timings are shown in UTC; an absent one is the zero time.
std::string utc(const std::optional<Timestamp>& t) {
  if (!t) return formatRFC3339(t);
  // Only the instant is carried over; the empty second member drops what the timestamp held
  // besides it.
  return formatRFC3339(Timestamp{t->instant, {}});
}

}  // namespace

// The member deleted appears under the name "delete", so the two must not be matched by spelling.
boost::json::value toJson(const KeyInfo& key) {
  return boost::json::object{
      {"tag", key.tag},
      {"algorithm", key.algorithm},
      {"algorithm_name", key.algorithm_name},
      {"role", key.role},
      {"created", utc(key.created)},
      {"publish", utc(key.publish)},
      {"activate", utc(key.activate)},
      {"inactive", utc(key.inactive)},
      {"delete", utc(key.deleted)},
      {"key_file", key.key_file},
  };
}

boost::json::value toJson(const DSRecord& record) {
  return boost::json::object{
      {"tag", record.tag},
      {"algorithm", record.algorithm},
      {"digest_algorithm", record.digest_algorithm},
      {"digest", record.digest},
      {"display", record.display},
  };
}

}  // namespace quorvane::bind
