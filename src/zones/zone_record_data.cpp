/*
 * Splits a record entry into its head and its data. readRecordHead() takes TTL, class and type and
 * gives the index of the first data field; the caller passes that index to fillRecordData(), which
 * chooses by type how the remaining fields become the record's value. Types without a rule of
 * their own keep their fields as joined text.
 */
#include "zones/zone_record_data.hpp"

#include "zones/zone_names.hpp"
#include "zones/zone_parser.hpp"
#include "zones/zone_text.hpp"

namespace quorvane::zones {
namespace {

bool isClass(std::string_view field) {
  for (std::string_view known : {"IN", "CH", "HS", "CS", "NONE", "ANY"})
    if (names::sameName(field, known)) return true;
  // `CLASS32` counts as a class; a bare `CLASS` or `CLASSX` does not, and readRecordHead() then
  // takes it as the type.
  if (field.size() > 5 && names::sameName(field.substr(0, 5), "CLASS"))
    return text::parseUnsigned(field.substr(5)).has_value();
  return false;
}

// Escapes decoded; quotes of a quoted field dropped.
void appendDecoded(std::string& out, const ZoneField& field) {
  std::string_view t = field.text;
  // Relies on a quoted field's text including both quote marks, so that its size is at least 2.
  if (field.quoted) t = t.substr(1, t.size() - 2);
  for (size_t i = 0; i < t.size();) {
    if (t[i] != '\\') {
      out += t[i++];
      continue;
    }
    auto escaped = names::unescapeAt(t, i);
    out += escaped.byte;
    // An escape can span several characters; its length must be at least 1 or the loop would not
    // advance.
    i += escaped.length;
  }
}

// Text that is not a decimal number gives 0, so an MX with preference "x" is still a record, with
// Priority 0.
int64_t numberOrZero(std::string_view field) {
  return text::parseDecimal(field).value_or(0);
}

}  // namespace

std::optional<RecordHead> readRecordHead(const ZoneEntry& entry, size_t first) {
  RecordHead head;
  size_t i = first;
  // Two rounds accept `300 IN A` and `IN 300 A`, each part at most once. In `300 600 A` the second
  // number is neither a second TTL nor a class, so "600" becomes the type.
  for (int round = 0; round < 2 && i < entry.fields.size(); ++round) {
    std::string_view field = entry.fields[i].text;
    if (!head.ttl) {
      if (auto ttl = names::parseTTL(field)) {
        head.ttl = *ttl;
        ++i;
        continue;
      }
    }
    if (head.cls.empty() && isClass(field)) {
      head.cls = field;
      head.isIN = names::sameName(field, "IN");
      ++i;
      continue;
    }
    break;
  }
  if (i >= entry.fields.size() || entry.fields[i].quoted) return std::nullopt;
  head.type = names::upperAscii(entry.fields[i].text);
  // This may equal the field count when nothing follows the type; fillRecordData() then finds no
  // data and returns false.
  head.dataFirst = i + 1;
  return head;
}

std::string txtText(const ZoneEntry& entry, size_t first) {
  std::string out;
  for (size_t i = first; i < entry.fields.size(); ++i) appendDecoded(out, entry.fields[i]);
  return out;
}

bool fillRecordData(DNSRecord& r, const ZoneEntry& entry, size_t first, std::string_view origin,
                    std::string_view zone) {
  // Compared before subtracting, because size_t would wrap around to a huge count.
  size_t count = entry.fields.size() > first ? entry.fields.size() - first : 0;
  auto data = [&](size_t i) { return entry.fields[first + i].text; };
  auto host = [&](size_t i) { return names::hostValue(data(i), origin, zone); };
  if (count == 0) return false;
  if (r.Type == "MX") {
    if (count < 2) return false;
    r.Priority = numberOrZero(data(0));
    r.Value = host(1);
  } else if (r.Type == "SRV") {
    if (count < 4) return false;
    r.Priority = numberOrZero(data(0));
    r.Weight = numberOrZero(data(1));
    r.Port = numberOrZero(data(2));
    r.Value = host(3);
  } else if ((r.Type == "NS" || r.Type == "CNAME" || r.Type == "PTR") && count == 1) {
    // With more than one data field these types fall through to the joined text, so no field is
    // dropped.
    r.Value = host(0);
  } else if (r.Type == "TXT") {
    r.Value = txtText(entry, first);
  } else {
    r.Value = joinedData(entry, first);
  }
  return true;
}

std::string joinedData(const ZoneEntry& entry, size_t first) {
  size_t size = 0;
  // Counts one blank per field, one more than needed, so the string is allocated at most once.
  for (size_t i = first; i < entry.fields.size(); ++i) size += entry.fields[i].text.size() + 1;
  std::string out;
  out.reserve(size);
  for (size_t i = first; i < entry.fields.size(); ++i) {
    if (i != first) out += ' ';
    out += entry.fields[i].text;
  }
  return out;
}

}  // namespace quorvane::zones
