#pragma once
// The seven data fields of a DNS record, in the one form they travel in:
// a zone's records, the record request bodies, trash entries and webhook
// payloads all carry them as their base, so they move as one value.

#include <cstdint>
#include <optional>
#include <string>

namespace quorvane {

struct RecordData {
  std::string Name{};  // "@" or relative to the zone
  std::string Type{};  // upper case once validated
  std::string Value{};
  int64_t TTL = 0;
  // Absent differs from 0: the writer supplies defaults only when absent.
  std::optional<int64_t> Priority{};
  std::optional<int64_t> Weight{};
  std::optional<int64_t> Port{};

  // The fields alone, out of a type that carries them.
  const RecordData& data() const { return *this; }

  friend bool operator==(const RecordData&, const RecordData&) = default;
};

}  // namespace quorvane
