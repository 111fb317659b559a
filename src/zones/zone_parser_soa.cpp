// The SOA facts other steps need, read from the SOA record itself: name
// server, mailbox, $TTL and the current serial.

#include "sys/make_dirs.hpp"
#include "zones/zone_parser.hpp"
#include "zones/zone_reader.hpp"

namespace quorvane::zones {
namespace fs = std::filesystem;

std::string rnameToEmail(std::string_view rname) {
  if (rname.empty() || rname.find('@') != std::string_view::npos) return std::string(rname);
  for (size_t i = 0; i < rname.size(); ++i) {
    if (rname[i] == '\\') {
      ++i;
    } else if (rname[i] == '.') {
      std::string local;
      std::string_view before = rname.substr(0, i);
      for (size_t j = 0; j < before.size(); ++j) {
        // Only `\.` is undone here; other escapes keep their backslash in the local part.
        if (before[j] == '\\' && j + 1 < before.size() && before[j + 1] == '.') ++j;
        local += before[j];
      }
      return local + "@" + std::string(rname.substr(i + 1));
    }
  }
  return std::string(rname);
}

ZoneSOA soaOf(const ZoneParse& parsed) {
  ZoneSOA soa;
  // The default TTL comes from $TTL, so it is filled even when no SOA was read.
  soa.defaultTTL = parsed.defaultTTL;
  if (!parsed.soa) return soa;
  soa.nameserver = parsed.soa->nameserver;
  soa.mailbox = rnameToEmail(parsed.soa->rname);
  return soa;
}

ZoneSOA parseZoneSOAText(std::string_view text, std::string_view zone) {
  return soaOf(parseZoneText(text, zone));
}

Result<ZoneSOA> ParseZoneSOA(const fs::path& path) {
  auto parsed = parseZoneFileKeepingPartial(path);
  // A partial read still answers if it gave a record or an SOA; the error is returned only when it
  // gave neither.
  if (parsed.error && parsed.records.empty() && !parsed.soa)
    return std::unexpected(std::move(*parsed.error));
  return soaOf(parsed);
}

namespace {

std::string currentSerial(std::string text) {
  // With an empty zone name, a $ORIGIN ahead of the first record names the zone, so the caller
  // need not know it.
  ZoneReader reader("", std::make_shared<ReadSource>(std::move(text)));
  readUntilSOA(reader);
  auto parsed = reader.take();
  return parsed.soa ? parsed.soa->serial : std::string();
}

}  // namespace

std::string parseCurrentSerialText(std::string_view text) {
  return currentSerial(std::string(text));
}

std::string ParseCurrentSerial(const fs::path& path) {
  auto text = sys::readFile(path);
  // An unreadable file and a file without an SOA both give an empty string.
  return text ? currentSerial(std::move(*text)) : std::string();
}

}  // namespace quorvane::zones
