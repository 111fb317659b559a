/*
 * Turns zone text into records, whole or one line at a time. A whole text moves into a shared
 * source, is read through a ZoneReader and has its record IDs settled at the end. parseRecord runs
 * the lexer on a single line instead and takes its origin as the zone too.
 */
#include "zones/zone_parser.hpp"

#include <algorithm>

#include "zones/record_id.hpp"
#include "zones/zone_names.hpp"
#include "zones/zone_reader.hpp"
#include "zones/zone_record_data.hpp"
#include "zones/zone_text.hpp"

namespace quorvane::zones {

using text::trim;

std::string_view stripComment(std::string_view line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quoted) {
      // The byte after a backslash is skipped, so \" does not close the string and a later
      // semicolon in it is still text.
      if (c == '\\')
        ++i;
      else if (c == '"')
        quoted = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ';') {
      return trim(line.substr(0, i));
    }
  }
  return trim(line);
}

std::optional<DNSRecord> parseRecord(std::string_view line, int64_t defaultTTL,
                                     std::string_view origin) {
  ZoneLexer lexer(text::trim(line));
  ZoneEntry entry, rest;
  // Exactly one entry is accepted: the second next() must find nothing, and error() then tells the
  // plain end of the line from a fault.
  if (!lexer.next(entry) || lexer.next(rest) || lexer.error() || entry.fields.size() < 2)
    return std::nullopt;
  entry.blankOwner = false;
  auto head = readRecordHead(entry, 1);
  if (!head || !head->isIN) return std::nullopt;
  DNSRecord r;
  std::string owner = names::absolute(entry.fields[0].text, origin);
  r.Name = names::relativeToZone(owner, origin);
  r.Type = std::move(head->type);
  r.TTL = head->ttl.value_or(defaultTTL);
  if (!fillRecordData(r, entry, head->dataFirst, origin, origin)) return std::nullopt;
  return r;
}

std::string parseTXTValue(std::string_view raw) {
  std::string_view t = trim(raw);
  // Text that does not start with a quote is returned as it stands, its escapes not decoded.
  if (t.empty() || t.front() != '"') return std::string(t);
  // The strings are joined without a gap: "ab" "c\"d" becomes abc"d.
  std::string out;
  out.reserve(t.size());
  bool quoted = false;
  for (size_t i = 0; i < t.size();) {
    char c = t[i];
    if (!quoted) {
      quoted = c == '"';  // anything between strings is dropped
      ++i;
    } else if (c == '\\') {
      auto escaped = names::unescapeAt(t, i);
      out += escaped.byte;
      i += escaped.length;
    } else if (c == '"') {
      quoted = false;
      ++i;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// Example.COM.zone gives example.com; the suffix goes first, so a dot left at the end by its
// removal is dropped too.
std::string zoneOfFile(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  if (name.ends_with(".zone")) name.resize(name.size() - 5);
  if (name.ends_with('.')) name.pop_back();
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return name;
}

ZoneParse parseZoneText(std::string_view text, std::string_view zone) {
  return parseOwnedZoneText(std::string(text), zone);
}

ZoneParse parseOwnedZoneText(std::string text, std::string_view zone) {
  auto source = std::make_shared<ReadSource>(std::move(text));
  // A record per line at most: one allocation, no moves as the list grows.
  std::string_view all = source->text();
  size_t lines = size_t(std::count(all.begin(), all.end(), '\n')) + 1;
  ZoneReader reader(zone, std::move(source));
  reader.reserve(lines);
  auto error = readZoneEntries(reader);
  ZoneParse out = reader.take();
  out.error = std::move(error);
  // Runs over the full list once reading has ended, also when it stopped early with an error.
  disambiguateIDs(out.records);
  return out;
}

}  // namespace quorvane::zones
