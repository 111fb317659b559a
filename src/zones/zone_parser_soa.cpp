// The SOA facts other steps need from the raw text: name server, mailbox,
// $TTL and the current serial.

#include "sys/make_dirs.hpp"
#include "zones/zone_parser.hpp"
#include "zones/zone_text.hpp"

namespace quorvane::zones {
namespace fs = std::filesystem;
namespace {

using text::dropTrailingDot;
using text::FieldCursor;
using text::trim;

// The text after the first " SOA " where line feeds count as spaces.
std::optional<std::string_view> afterSOA(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\n'; };
  for (size_t at = text.find("SOA"); at != std::string_view::npos; at = text.find("SOA", at + 1)) {
    if (at > 0 && at + 3 < text.size() && blank(text[at - 1]) && blank(text[at + 3])) {
      return text.substr(at + 4);
    }
  }
  return std::nullopt;
}

// The last "$TTL N" line with N > 0, comments cut at the first ";".
int64_t lastPositiveTTL(std::string_view text) {
  int64_t ttl = kFallbackTTL;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    line = trim(line.substr(0, line.find(';')));
    if (!line.starts_with("$TTL")) continue;
    FieldCursor cursor(line);
    cursor.next();
    auto second = cursor.next();
    auto value = second ? text::parseDecimal(*second) : std::nullopt;
    if (value && *value > 0) ttl = *value;
  }
  return ttl;
}

}  // namespace

std::string rnameToEmail(std::string_view rname) {
  if (rname.empty() || rname.find('@') != std::string_view::npos) return std::string(rname);
  for (size_t i = 0; i < rname.size(); ++i) {
    if (rname[i] == '\\') {
      ++i;
    } else if (rname[i] == '.') {
      std::string local;
      std::string_view before = rname.substr(0, i);
      for (size_t j = 0; j < before.size(); ++j) {
        if (before[j] == '\\' && j + 1 < before.size() && before[j + 1] == '.') ++j;
        local += before[j];
      }
      return local + "@" + std::string(rname.substr(i + 1));
    }
  }
  return std::string(rname);
}

ZoneSOA parseZoneSOAText(std::string_view text) {
  ZoneSOA soa;
  soa.defaultTTL = lastPositiveTTL(text);
  auto rest = afterSOA(text);
  if (!rest) return soa;
  FieldCursor cursor(*rest);
  auto mname = cursor.next();
  auto rname = cursor.next();
  if (!mname || !rname) return soa;
  soa.nameserver = dropTrailingDot(*mname);
  soa.mailbox = rnameToEmail(dropTrailingDot(*rname));
  return soa;
}

Result<ZoneSOA> ParseZoneSOA(const fs::path& path) {
  auto text = sys::readFile(path);
  if (!text) return std::unexpected(text.error());
  return parseZoneSOAText(*text);
}

std::string parseCurrentSerialText(std::string_view text) {
  auto rest = afterSOA(text);
  if (!rest) return {};
  FieldCursor cursor(*rest);
  std::optional<std::string_view> third;
  size_t index = 0;
  while (auto field = cursor.next()) {
    if (index++ == 2) third = field;
    if (*field == "(") {
      if (auto serial = cursor.next()) return std::string(*serial);
      break;
    }
  }
  return third ? std::string(*third) : std::string();
}

std::string ParseCurrentSerial(const fs::path& path) {
  auto text = sys::readFile(path);
  return text ? parseCurrentSerialText(*text) : std::string();
}

}  // namespace quorvane::zones
