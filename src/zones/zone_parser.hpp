#pragma once
// Reads the master-file subset the writer produces (and hand-written files
// in the same style): one record per line, owner in the first field, SOA
// skipped, every other record kept in file order with its ID set.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "zones/model.hpp"

namespace quorvane::zones {

// A line together with its terminator must fit in this many bytes.
inline constexpr size_t kMaxZoneLine = 65536;
inline constexpr int64_t kFallbackTTL = 3600;

// Records read, and why reading stopped early if it did: the records before
// an over-long line or an I/O error are kept alongside the error.
struct ZoneParse {
  Records records;
  std::optional<Error> error;
};

// The whole file, or the error (open, read, over-long line).
Result<Records> ParseZoneFile(const std::filesystem::path& path);
ZoneParse parseZoneFileKeepingPartial(const std::filesystem::path& path);
// The same reader over text already in memory.
ZoneParse parseZoneText(std::string_view text);

struct ZoneSOA {
  std::string nameserver;  // MNAME without trailing dot
  std::string mailbox;     // RNAME in e-mail form, without trailing dot
  int64_t defaultTTL = kFallbackTTL;
};

// Only a read failure is an error; a file without an SOA gives empty texts.
Result<ZoneSOA> ParseZoneSOA(const std::filesystem::path& path);
ZoneSOA parseZoneSOAText(std::string_view text);

// The SOA serial as written, or empty text (also when unreadable).
std::string ParseCurrentSerial(const std::filesystem::path& path);
std::string parseCurrentSerialText(std::string_view text);

// Steps of the reader, exposed for their own tests.
std::string_view stripComment(std::string_view line);
std::optional<DNSRecord> parseRecord(std::string_view line, int64_t defaultTTL,
                                     std::string_view origin);
std::string parseTXTValue(std::string_view text);
std::string rnameToEmail(std::string_view rname);

}  // namespace quorvane::zones
