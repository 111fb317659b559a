#pragma once
// The zone reader's state between entries: the zone, the current $ORIGIN and
// $TTL, the last owner and TTL, and what was read so far.

#include <memory>
#include <string>
#include <string_view>

#include "zones/zone_lexer.hpp"
#include "zones/zone_parser.hpp"
#include "zones/zone_read_source.hpp"

namespace quorvane::zones {

class ZoneReader {
 public:
  // Reads `source`'s text; the records keep views into it.
  ZoneReader(std::string_view zone, std::shared_ptr<ReadSource> source);
  std::string_view text() const { return source_->text(); }
  void entry(const ZoneEntry& entry);
  // Records the first reason the file cannot be rewritten.
  void refuse(size_t line, std::string what);
  void reserve(size_t records) { out_.records.reserve(records); }
  ZoneParse take() { return std::move(out_); }
  bool hasSOA() const { return out_.soa.has_value(); }

 private:
  void directive(const ZoneEntry& entry);
  void record(const ZoneEntry& entry);
  void soa(const ZoneEntry& entry, size_t dataFirst, int64_t ttl, bool explicitTTL);
  int64_t implicitTTL() const;
  void setOwner(std::string_view field);
  std::string_view ownerForm();
  std::string_view keptData(const ZoneEntry& entry, size_t first);

  std::shared_ptr<ReadSource> source_;
  std::string zone_;
  std::string_view origin_;  // kept in source_
  bool zoneFromOrigin_ = false;
  std::string owner_;             // absolute, no trailing dot
  std::string_view ownerField_;   // as written, in the text
  std::string_view ownerOrigin_;  // the origin it was written under
  std::string_view keptOwner_;    // owner_ with its trailing dot, kept in source_
  bool haveOwner_ = false;
  std::optional<int64_t> dollarTTL_;
  std::optional<int64_t> lastTTL_;
  ZoneParse out_;
};

// Reads all of the reader's text (a whole zone file); an over-long line is
// the returned error, other faults make the file not rewritable.
std::optional<Error> readZoneEntries(ZoneReader& reader);
// Reads only up to and including the SOA record.
void readUntilSOA(ZoneReader& reader);

}  // namespace quorvane::zones
