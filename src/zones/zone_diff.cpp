/*
 * Compares two versions of a zone by turning each record into a normalised text key. Zone text is
 * parsed, recordsAsRead spells its names out in full, and comparisonKey joins the fields that
 * identify a record. From there one path matches the keys in maps and returns the differing
 * records, while the other keeps only sorted hashes and counts the differences by a merge. Both
 * paths use the same key, so a change to it affects lists and counts alike.
 */
#include "zones/zone_diff.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <map>

#include "zones/zone_names.hpp"

namespace quorvane::zones {
namespace {

bool holdsHostName(std::string_view type) {
  return type == "NS" || type == "CNAME" || type == "PTR" || type == "MX" || type == "SRV";
}

// A host name of the record's data as the reader keeps it ("@", a name
// relative to the zone, or one with a dot) spelled out absolute.
std::string absoluteHost(std::string_view value, std::string_view zone) {
  if (value == "@") return std::string(zone) + ".";
  if (value.ends_with('.')) return std::string(value);
  if (value.find('.') == std::string_view::npos) return fmt::format("{}.{}.", value, zone);
  return std::string(value) + ".";
}

std::string absoluteOwner(const DNSRecord& record, std::string_view zone) {
  // What the parser noted about the owner and its origin goes before Name, because the origin in
  // force at that record may differ from the zone.
  if (record.Read) return names::absolute(record.Read->owner, record.Read->origin) + ".";
  if (record.Name == "@" || record.Name.empty()) return std::string(zone) + ".";
  return absoluteHost(record.Name, zone);
}

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

ReadRecord soaAsRead(const SOAFacts& soa, std::string_view zone) {
  ReadRecord r;
  r.Name = std::string(zone) + ".";
  r.Type = "SOA";
  r.TTL = soa.ttl;
  // Single blanks and this field order are what soaWithoutSerial relies on to find the serial.
  r.Value = fmt::format("{}. {}. {} {} {} {} {}", soa.nameserver, soa.rname, soa.serial,
                        soa.refresh, soa.retry, soa.expire, soa.minimum);
  return r;
}

// The SOA's data without its serial, the third field.
std::string soaWithoutSerial(std::string_view value) {
  std::size_t first = value.find(' ');
  // Passing npos on avoids searching from npos + 1, which wraps to 0. For "a. b. 5 60 10 90 30"
  // the blanks are at 2, 5 and 7, which leaves "a. b. 60 10 90 30". Text with fewer than three
  // blanks stays whole.
  std::size_t second = first == std::string_view::npos ? first : value.find(' ', first + 1);
  std::size_t third = second == std::string_view::npos ? second : value.find(' ', second + 1);
  if (third == std::string_view::npos) return std::string(value);
  return fmt::format("{} {}", value.substr(0, second), value.substr(third + 1));
}

bool byOwnerTypeData(const ReadRecord& a, const ReadRecord& b) {
  // An absent number sorts before any present one. The TTL comes last, so it only orders records
  // that are otherwise equal.
  return std::tie(a.Name, a.Type, a.Priority, a.Weight, a.Port, a.Value, a.TTL) <
         std::tie(b.Name, b.Type, b.Priority, b.Weight, b.Port, b.Value, b.TTL);
}

// The records of one side whose keys the other side lacks.
std::vector<ReadRecord> missingFrom(const std::map<std::string, const ReadRecord*>& side,
                                    const std::map<std::string, const ReadRecord*>& other) {
  std::vector<ReadRecord> out;
  for (const auto& [key, record] : side)
    if (!other.contains(key)) out.push_back(*record);
  // The map runs in key order, where numbers compare as text and the TTL precedes the data, so the
  // result is sorted again.
  std::ranges::sort(out, byOwnerTypeData);
  return out;
}

std::map<std::string, const ReadRecord*> keyed(const std::vector<ReadRecord>& records) {
  std::map<std::string, const ReadRecord*> out;
  // The first of several equal records wins. The map points into `records`, which must outlive it
  // and stay unchanged.
  for (const auto& r : records) out.emplace(comparisonKey(r), &r);
  return out;
}

}  // namespace

std::vector<ReadRecord> recordsAsRead(const ZoneParse& parsed, std::string_view zone) {
  std::vector<ReadRecord> out;
  out.reserve(parsed.records.size() + 1);
  if (parsed.soa) out.push_back(soaAsRead(*parsed.soa, zone));
  for (const auto& record : parsed.records) {
    ReadRecord r = record.data();
    r.Name = absoluteOwner(record, zone);
    if (holdsHostName(r.Type)) r.Value = absoluteHost(r.Value, zone);
    out.push_back(std::move(r));
  }
  return out;
}

std::string comparisonKey(const ReadRecord& r) {
  std::string data = r.Type == "SOA" ? soaWithoutSerial(r.Value) : r.Value;
  auto number = [](const std::optional<int64_t>& n) {
    // "-" keeps an absent number apart from a 0 that was given.
    return n ? fmt::format("{}", *n) : std::string("-");
  };
  return fmt::format("{}\t{}\t{}\t{} {} {}\t{}", lowerAscii(r.Name), r.Type, r.TTL,
                     number(r.Priority), number(r.Weight), number(r.Port), data);
}

ZoneDiff diffRecords(const std::vector<ReadRecord>& before, const std::vector<ReadRecord>& after) {
  auto was = keyed(before);
  auto now = keyed(after);
  // A record whose TTL or data changed has a new key, so it shows up once as removed and once as
  // added.
  return ZoneDiff{.added = missingFrom(now, was), .removed = missingFrom(was, now)};
}

ZoneDiff diffZoneTexts(std::string_view before, std::string_view after, std::string_view zone) {
  return diffRecords(recordsAsRead(parseZoneText(before, zone), zone),
                     recordsAsRead(parseZoneText(after, zone), zone));
}

std::vector<std::uint64_t> comparisonHashes(std::string_view text, std::string_view zone) {
  std::vector<std::uint64_t> keys;
  for (const auto& r : recordsAsRead(parseZoneText(text, zone), zone))
    keys.push_back(std::hash<std::string>{}(comparisonKey(r)));
  std::ranges::sort(keys);
  auto [first, last] = std::ranges::unique(keys);
  keys.erase(first, last);
  return keys;
}

DiffCount countDiff(const std::vector<std::uint64_t>& before,
                    const std::vector<std::uint64_t>& after) {
  DiffCount count;
  auto b = before.begin();
  auto a = after.begin();
  while (b != before.end() || a != after.end()) {
    // Both lists must be ascending and free of duplicates. With before {1, 3, 5} and after {3, 4},
    // 1 is removed, 3 matches, 4 is added and 5 is removed: one added, two removed. Testing for
    // the end first keeps either iterator from being read past its list.
    if (a == after.end() || (b != before.end() && *b < *a)) {
      ++count.removed;
      ++b;
    } else if (b == before.end() || *a < *b) {
      ++count.added;
      ++a;
    } else {
      ++a;
      ++b;
    }
  }
  return count;
}

}  // namespace quorvane::zones
