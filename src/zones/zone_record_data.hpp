#pragma once
// Reading one record entry after its owner: TTL and class in either order,
// the type, and the data turned into the record's value fields.

#include <optional>
#include <string>
#include <string_view>

#include "zones/model.hpp"
#include "zones/zone_lexer.hpp"

namespace quorvane::zones {

struct RecordHead {
  std::optional<int64_t> ttl;
  std::string_view cls;  // empty when not written
  bool isIN = true;
  std::string type;  // upper case
  size_t dataFirst = 0;
};

// TTL and class (either order, each optional) and the type, from field
// `first` on; nothing when no type follows.
std::optional<RecordHead> readRecordHead(const ZoneEntry& entry, size_t first);

// Fills Value (and MX/SRV numbers) from the data fields, relative names
// read under `origin`; false when the type's data is missing.
bool fillRecordData(DNSRecord& record, const ZoneEntry& entry, size_t dataFirst,
                    std::string_view origin, std::string_view zone);

// The data fields as written, joined by single blanks.
std::string joinedData(const ZoneEntry& entry, size_t dataFirst);

// The text of TXT character strings: quotes removed, escapes decoded,
// strings joined with nothing between them.
std::string txtText(const ZoneEntry& entry, size_t dataFirst);

}  // namespace quorvane::zones
