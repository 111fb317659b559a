#pragma once
// Reads a zone's records the way BIND reads a master file: entries over
// several lines in parentheses, blank owners continuing the previous one,
// $ORIGIN and $TTL anywhere, TTL and class in either order, TTL units,
// escapes, quoted strings and generic data. The SOA is read for its facts
// and not listed; every other record is kept in file order with its ID and
// the form it was written in.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "zones/model.hpp"
#include "zones/zone_lexer.hpp"

namespace quorvane::zones {

inline constexpr int64_t kFallbackTTL = 3600;

// The SOA as the file states it.
struct SOAFacts {
  std::string nameserver;  // MNAME, absolute, without trailing dot
  std::string rname;       // RNAME in mailbox form, absolute, without trailing dot
  std::string serial;      // as written
  int64_t refresh = 3600, retry = 900, expire = 604800, minimum = 300;
  int64_t ttl = kFallbackTTL;
};

// Why the writer may not replace the file: rewriting would lose or change
// what BIND reads from it.
struct NotRewritable {
  size_t line = 0;
  std::string what;
};

// Records read, and why reading stopped early if it did: the records before
// an over-long line or an I/O error are kept alongside the error.
struct ZoneParse {
  Records records;
  std::optional<Error> error;
  std::optional<SOAFacts> soa;
  int64_t defaultTTL = kFallbackTTL;  // the last $TTL; the fallback without one
  std::optional<NotRewritable> notRewritable;
};

// The zone a file belongs to, from its name (ZONE.zone); relative names are
// read against it until a $ORIGIN says otherwise.
std::string zoneOfFile(const std::filesystem::path& path);

// The whole file, or the error (open, read, over-long line).
Result<Records> ParseZoneFile(const std::filesystem::path& path);
ZoneParse parseZoneFileKeepingPartial(const std::filesystem::path& path);
// The same reader over text already in memory; `zone` without trailing dot.
// Without a zone, the first $ORIGIN names it.
// The records keep a copy of the text alive and point into it.
ZoneParse parseZoneText(std::string_view text, std::string_view zone = "");
// The same without the copy.
ZoneParse parseOwnedZoneText(std::string text, std::string_view zone = "");

struct ZoneSOA {
  std::string nameserver;  // MNAME without trailing dot
  std::string mailbox;     // RNAME in e-mail form, without trailing dot
  int64_t defaultTTL = kFallbackTTL;
};

// Only a read failure is an error; a file without an SOA gives empty texts.
Result<ZoneSOA> ParseZoneSOA(const std::filesystem::path& path);
ZoneSOA parseZoneSOAText(std::string_view text, std::string_view zone = "");
ZoneSOA soaOf(const ZoneParse& parsed);

// The SOA serial as written, or empty text (also when unreadable).
std::string ParseCurrentSerial(const std::filesystem::path& path);
std::string parseCurrentSerialText(std::string_view text);

// Steps of the reader, exposed for their own tests.
std::string_view stripComment(std::string_view line);
// One record line on its own, its owner in the first field; nothing for a
// line that holds no record.
std::optional<DNSRecord> parseRecord(std::string_view line, int64_t defaultTTL,
                                     std::string_view origin);
std::string parseTXTValue(std::string_view text);
std::string rnameToEmail(std::string_view rname);

}  // namespace quorvane::zones
