#pragma once
// Two versions of a zone compared record by record as BIND reads them:
// owner names and host names in the data absolute, TTLs resolved, the
// serial left out of the SOA (every version has its own). Records are a set
// here as they are in BIND: an exact copy counts once.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/record_data.hpp"
#include "zones/zone_parser.hpp"

namespace quorvane::zones {

// A record as BIND reads it: Name absolute with its trailing dot.
using ReadRecord = RecordData;

// Every record of a parsed file, the SOA included, in file order.
std::vector<ReadRecord> recordsAsRead(const ZoneParse& parsed, std::string_view zone);

// What identifies a record to the comparison: the owner in lower case, the
// type, the TTL and the data (for the SOA without its serial).
std::string comparisonKey(const ReadRecord& record);

struct ZoneDiff {
  std::vector<ReadRecord> added;    // in `after`, not in `before`
  std::vector<ReadRecord> removed;  // in `before`, not in `after`
};

// Both lists in owner, type, data order.
ZoneDiff diffRecords(const std::vector<ReadRecord>& before, const std::vector<ReadRecord>& after);
ZoneDiff diffZoneTexts(std::string_view before, std::string_view after, std::string_view zone);

// The hashed keys of a file's records, sorted and unique: enough to count
// a diff, and small enough to keep for a large zone.
std::vector<std::uint64_t> comparisonHashes(std::string_view text, std::string_view zone);

struct DiffCount {
  std::size_t added = 0, removed = 0;
};
DiffCount countDiff(const std::vector<std::uint64_t>& before,
                    const std::vector<std::uint64_t>& after);

}  // namespace quorvane::zones
