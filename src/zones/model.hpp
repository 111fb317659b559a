#pragma once
// The zone and record values that travel between the zone files and the API.
// Member order is the order of their JSON members (see model_json.hpp); a
// record's data fields come after its IDs.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/record_data.hpp"
#include "core/time_format.hpp"

namespace quorvane::zones {

// An absent timestamp is the zero time; it is still written out.
using OptionalTime = std::optional<Timestamp>;

struct Zone {
  std::string ID{};           // equal to Name
  std::string Name{};         // no trailing dot
  std::string Type{};         // "master"
  std::string Description{};  // kept outside the zone file
  std::string Status{};       // "active"
  std::string Nameserver{};   // SOA MNAME
  std::string AdminEmail{};   // SOA RNAME in e-mail form
  int64_t DefaultTTL = 0;     // $TTL; 0 means unset
  bool DNSSEC = false;
  OptionalTime CreatedAt{};
  OptionalTime UpdatedAt{};

  friend bool operator==(const Zone&, const Zone&) = default;
};

// How a record stood in the file it was read from. While the record is left
// untouched the writer puts this text back, under the origin it was read
// with, so BIND reads exactly what it read before. The views point into the
// text read, which `source` keeps alive for every record read from it.
struct ReadForm {
  std::shared_ptr<const void> source;
  std::string_view origin;  // no trailing dot; "" is the root
  // Relative to `origin` as written, or absolute with its trailing dot.
  std::string_view owner;
  std::string_view data;  // the data fields, joined by single blanks
};

// A record as the zone file holds it. Records read from a file carry no
// zone or times of their own: reading a zone of a million records builds a
// million of these, so they hold only what the file says.
struct DNSRecord : RecordData {
  std::string ID{};  // recordID of Name, Type, Value, TTL
  // Set by the reader only; a changed or new record has none.
  std::optional<ReadForm> Read{};

  // Equal as the API shows them; where they were read from does not count.
  friend bool operator==(const DNSRecord& a, const DNSRecord& b) {
    return a.ID == b.ID && a.data() == b.data();
  }
};

// A record as a change answers it: with its zone and when it was made.
struct StampedRecord : DNSRecord {
  std::string ZoneID{};
  OptionalTime CreatedAt{};
  OptionalTime UpdatedAt{};

  friend bool operator==(const StampedRecord&, const StampedRecord&) = default;
};

using Records = std::vector<DNSRecord>;
using StampedRecords = std::vector<StampedRecord>;

struct CreateZoneRequest {
  std::string Name{};  // required
  std::string Type{};  // empty means "master"
  std::string Description{};
  std::string Nameserver{};
  std::string AdminEmail{};
  int64_t DefaultTTL = 0;
  bool UseDefaults = false;
  std::string NameserverIP{};  // glue for a name server inside the new zone
};

struct UpdateZoneRequest {
  std::string Description{};
  std::string Nameserver{};
  std::string AdminEmail{};
  int64_t DefaultTTL = 0;
  bool UseDefaults = false;
};

struct CreateRecordRequest : RecordData {
  std::string ZoneID{};  // required, as are Name, Type and Value
};

// Name, Type and Value are required.
using UpdateRecordRequest = RecordData;

}  // namespace quorvane::zones
