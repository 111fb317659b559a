#include "zones/zone_parser.hpp"

#include <boost/container/small_vector.hpp>

#include "zones/record_id.hpp"
#include "zones/zone_line_reader.hpp"
#include "zones/zone_text.hpp"

namespace quorvane::zones {
namespace {

using text::dropTrailingDot;
using text::parseDecimal;
using text::trim;
using Fields = boost::container::small_vector<std::string_view, 16>;

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = char(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return out;
}

// "@" for the origin itself; the origin's suffix cut from names below it.
std::string ownerName(std::string_view field, std::string_view origin) {
  bool isOrigin =
      field.size() == origin.size() + 1 && field.starts_with(origin) && field.back() == '.';
  if (isOrigin || field == "@") return "@";
  size_t suffix = origin.size() + 2;  // "." origin "."
  if (field.size() >= suffix && field.back() == '.' && field[field.size() - suffix] == '.' &&
      field.substr(field.size() - suffix + 1, origin.size()) == origin) {
    field.remove_suffix(suffix);
  }
  return std::string(dropTrailingDot(field));
}

std::string joined(const std::string_view* first, const std::string_view* last) {
  std::string out;
  for (auto it = first; it != last; ++it) {
    if (it != first) out += ' ';
    out += *it;
  }
  return out;
}

int64_t numberOrZero(std::string_view field) {
  return parseDecimal(field).value_or(0);
}

// Fills Value (and the MX/SRV numbers) from the data fields; false when the
// type needs more fields than the line has.
bool readValue(DNSRecord& r, const Fields& fields, size_t first, std::string_view line) {
  const std::string_view* data = fields.data() + first;
  size_t count = fields.size() - first;
  if (r.Type == "MX") {
    if (count < 2) return false;
    r.Priority = numberOrZero(data[0]);
    r.Value = dropTrailingDot(data[1]);
  } else if (r.Type == "SRV") {
    if (count < 4) return false;
    r.Priority = numberOrZero(data[0]);
    r.Weight = numberOrZero(data[1]);
    r.Port = numberOrZero(data[2]);
    r.Value = dropTrailingDot(data[3]);
  } else if (r.Type == "NS" || r.Type == "CNAME" || r.Type == "PTR") {
    r.Value = joined(data, data + count);
    if (!r.Value.empty() && r.Value.back() == '.') r.Value.pop_back();
  } else if (r.Type == "TXT") {
    // From the first data field to the end, so blanks inside quotes survive.
    r.Value = parseTXTValue(line.substr(size_t(data[0].data() - line.data())));
  } else {
    r.Value = joined(data, data + count);
  }
  return true;
}

}  // namespace

std::string_view stripComment(std::string_view line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quoted) {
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
  Fields fields;
  text::FieldCursor cursor(line);
  while (auto field = cursor.next()) fields.push_back(*field);
  if (fields.size() < 3) return std::nullopt;

  DNSRecord r;
  r.Name = ownerName(fields[0], origin);
  size_t next = 1;
  if (auto ttl = parseDecimal(fields[1])) {
    r.TTL = *ttl;
    next = 2;
  } else {
    r.TTL = defaultTTL;
  }
  if (equalsIgnoringCase(fields[next], "IN")) ++next;
  if (next + 1 >= fields.size()) return std::nullopt;
  r.Type = upper(fields[next]);
  if (!readValue(r, fields, next + 1, line)) return std::nullopt;
  if (r.Value.empty() || r.Type.empty()) return std::nullopt;
  return r;
}

std::string parseTXTValue(std::string_view raw) {
  std::string_view t = trim(raw);
  if (t.empty() || t.front() != '"') return std::string(t);
  std::string out;
  out.reserve(t.size());
  bool quoted = false;
  for (size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (!quoted) {
      quoted = c == '"';  // anything between strings is dropped
    } else if (c == '\\') {
      if (i + 1 < t.size()) ++i;
      out += t[i];
    } else if (c == '"') {
      quoted = false;
    } else {
      out += c;
    }
  }
  return out;
}

void ZoneLineReader::line(std::string_view raw) {
  std::string_view s = trim(raw);
  if (s.empty() || s.front() == ';') return;
  if (s.starts_with("$TTL")) {
    text::FieldCursor cursor(s);
    cursor.next();
    if (auto second = cursor.next()) {
      if (auto ttl = parseDecimal(*second)) defaultTTL_ = *ttl;
    }
    return;
  }
  if (s.starts_with("$ORIGIN")) {
    text::FieldCursor cursor(s);
    cursor.next();
    if (auto second = cursor.next()) origin_ = dropTrailingDot(*second);
    return;
  }
  std::string_view body = stripComment(s);
  if (body.empty()) return;
  auto record = parseRecord(body, defaultTTL_, origin_);
  if (!record || record->Type == "SOA") return;
  record->ID = recordID(record->Name, record->Type, record->Value, record->TTL);
  records_.push_back(std::move(*record));
}

}  // namespace quorvane::zones
