/*
 * Turns the lexed entries of a zone text into records and SOA facts. The two functions at the end
 * feed entries to entry(), which sends each to the directive or the record path. Both paths share
 * the origin, zone, last owner and TTLs, so entries must arrive in file order. An entry the
 * service could not write back is noted through refuse(), and reading goes on with the next one.
 * take() then moves the result out.
 */
#include "zones/zone_reader.hpp"

#include <fmt/format.h>

#include "zones/record_id.hpp"
#include "zones/zone_names.hpp"
#include "zones/zone_record_data.hpp"

namespace quorvane::zones {

namespace {

// The absolute name a field means under the origin, into `out`.
void assignAbsolute(std::string& out, std::string_view field, std::string_view origin) {
  out.clear();
  if (field == "@") {
    out.append(origin);
  } else if (names::isAbsolute(field)) {
    out.append(field.substr(0, field.size() - 1));
  } else {
    out.append(field);
    if (!origin.empty()) {
      out += '.';
      out.append(origin);
    }
  }
}

}  // namespace

// Members are initialized in declaration order, so source_ must stay declared before origin_,
// whose bytes it keeps.
ZoneReader::ZoneReader(std::string_view zone, std::shared_ptr<ReadSource> source)
    : source_(std::move(source)),
      zone_(zone),
      origin_(source_->keep(zone)),
      zoneFromOrigin_(zone.empty()) {}

void ZoneReader::setOwner(std::string_view field) {
  assignAbsolute(owner_, field, origin_);
  haveOwner_ = true;
  ownerField_ = field;
  ownerOrigin_ = origin_;
  // Clearing this makes ownerForm() build the absolute form anew; otherwise a new owner could go
  // out under the previous one's name.
  keptOwner_ = {};
}

// The owner as the writer puts it back under the current origin: the field
// as written while the origin it was written under holds, else the absolute
// name (kept once for the records that continue it).
std::string_view ZoneReader::ownerForm() {
  if (ownerOrigin_ == origin_) return ownerField_;
  if (keptOwner_.empty()) keptOwner_ = source_->keep(owner_ + '.');
  return keptOwner_;
}

// The data fields as one view: into the text when single blanks separate
// them there, else a joined copy kept in the source.
std::string_view ZoneReader::keptData(const ZoneEntry& entry, size_t first) {
  const auto& fields = entry.fields;
  if (first >= fields.size()) return {};
  for (size_t i = first; i + 1 < fields.size(); ++i) {
    std::string_view here = fields[i].text;
    const char* end = here.data() + here.size();
    // The address test comes first, so *end is read only when the next field starts right behind
    // it. A tab, a line break or a second blank leads to the joined copy.
    if (fields[i + 1].text.data() != end + 1 || *end != ' ')
      return source_->keep(joinedData(entry, first));
  }
  const char* begin = fields[first].text.data();
  std::string_view last = fields.back().text;
  return {begin, size_t(last.data() + last.size() - begin)};
}

void ZoneReader::refuse(size_t line, std::string what) {
  if (!out_.notRewritable) out_.notRewritable = NotRewritable{line, std::move(what)};
}

// $TTL wins over the last explicit TTL, and kFallbackTTL applies when neither has been seen.
int64_t ZoneReader::implicitTTL() const {
  if (dollarTTL_) return *dollarTTL_;
  return lastTTL_.value_or(kFallbackTTL);
}

void ZoneReader::entry(const ZoneEntry& entry) {
  // A blank-owner entry is a record even if its first field starts with "$". The entry needs at
  // least one field, as front() is undefined on an empty list.
  if (!entry.blankOwner && entry.fields.front().text.starts_with('$'))
    directive(entry);
  else
    record(entry);
}

void ZoneReader::directive(const ZoneEntry& entry) {
  std::string name = names::upperAscii(entry.fields.front().text);
  std::string_view arg = entry.fields.size() > 1 ? entry.fields[1].text : std::string_view{};
  if (entry.fields.size() > 1 && entry.fields[1].quoted)
    return refuse(entry.line, fmt::format("{} with a quoted argument", name));
  if (name == "$TTL") {
    auto ttl = names::parseTTL(arg);
    if (!ttl) return refuse(entry.line, fmt::format("$TTL \"{}\" is not a TTL", arg));
    dollarTTL_ = *ttl;
    // `$TTL 0` applies to the records that follow, but leaves out_.defaultTTL as it was.
    if (*ttl > 0) out_.defaultTTL = *ttl;
  } else if (name == "$ORIGIN") {
    if (arg.empty()) return refuse(entry.line, "$ORIGIN without a name");
    // The resolved name needs lasting storage because origin_ is only a view. Earlier origins stay
    // in the source as well, since records already read refer to them.
    origin_ = source_->keep(names::absolute(arg, origin_));
    // Text read without a zone: its first $ORIGIN names the zone.
    if (zoneFromOrigin_) zone_ = origin_;
    zoneFromOrigin_ = false;
  } else {
    refuse(entry.line, fmt::format("{} is not kept by this service's writer", name));
  }
}

void ZoneReader::record(const ZoneEntry& entry) {
  // Once a record entry has been seen, a later $ORIGIN moves the origin but no longer the zone.
  zoneFromOrigin_ = false;
  size_t next = 0;
  if (!entry.blankOwner) {
    // Set before the rest is checked, so a blank-owner entry after a refused one still continues
    // the owner written there.
    setOwner(entry.fields[0].text);
    next = 1;
  } else if (!haveOwner_) {
    return refuse(entry.line, "a record without an owner name");
  }
  auto head = readRecordHead(entry, next);
  if (!head) return refuse(entry.line, "a record without a type");
  if (!head->isIN) return refuse(entry.line, fmt::format("class {} is not IN", head->cls));
  int64_t ttl = head->ttl.value_or(implicitTTL());
  // Only an explicit TTL is remembered here; an implicit one must not pass for one that was
  // written.
  if (head->ttl) lastTTL_ = *head->ttl;
  // By now `ttl` may hold a fallback, so soa() is told separately whether the entry had its own.
  if (head->type == "SOA") return soa(entry, head->dataFirst, ttl, head->ttl.has_value());

  DNSRecord r;
  r.Name = names::relativeToZone(owner_, zone_);
  r.Type = std::move(head->type);
  r.TTL = ttl;
  if (!fillRecordData(r, entry, head->dataFirst, origin_, zone_))
    return refuse(entry.line, fmt::format("{} record without its data", r.Type));
  // The ID is built from these four fields, so it comes after fillRecordData() has set Value.
  r.ID = recordID(r.Name, r.Type, r.Value, r.TTL);
  // Sharing source_ keeps the views beside it valid after the reader is gone.
  r.Read = ReadForm{source_, origin_, ownerForm(), keptData(entry, head->dataFirst)};
  out_.records.push_back(std::move(r));
}

void ZoneReader::soa(const ZoneEntry& entry, size_t first, int64_t ttl, bool explicitTTL) {
  if (out_.soa) return refuse(entry.line, "a second SOA record");
  if (!names::sameName(owner_, zone_)) return refuse(entry.line, "an SOA record below the apex");
  SOAFacts facts;
  auto field = [&](size_t i) {
    return first + i < entry.fields.size() ? entry.fields[first + i].text : std::string_view{};
  };
  if (!field(0).empty()) facts.nameserver = names::hostValue(field(0), origin_, "\x01");
  if (!field(1).empty()) facts.rname = names::absolute(field(1), origin_);
  facts.serial = field(2);
  int64_t* timers[] = {&facts.refresh, &facts.retry, &facts.expire, &facts.minimum};
  for (size_t i = 0; i < 4; ++i) {
    auto value = names::parseTTL(field(3 + i));
    // A timer that does not parse keeps its SOAFacts default. The entry is refused for rewriting,
    // but its facts are still stored.
    if (value) *timers[i] = *value;
    if (!value || facts.serial.empty())
      refuse(entry.line, "an SOA record without its seven fields");
  }
  // Without $TTL, BIND takes an SOA without a TTL of its own as setting
  // the default: its minimum.
  if (!explicitTTL && !dollarTTL_ && !lastTTL_) {
    // With a minimum of 300, this SOA and later records without a TTL get 300 instead of
    // kFallbackTTL. out_.defaultTTL stays untouched, as no $TTL was written.
    ttl = facts.minimum;
    dollarTTL_ = facts.minimum;
  }
  facts.ttl = ttl;
  if (!lastTTL_) lastTTL_ = ttl;
  out_.soa = std::move(facts);
}

// A refused SOA does not set hasSOA(), so reading goes on to a later one or to the end of the
// text.
void readUntilSOA(ZoneReader& reader) {
  ZoneLexer lexer(reader.text());
  ZoneEntry entry;
  while (!reader.hasSOA() && lexer.next(entry)) reader.entry(entry);
  if (!reader.hasSOA() && lexer.partial()) reader.entry(entry);
}

std::optional<Error> readZoneEntries(ZoneReader& reader) {
  ZoneLexer lexer(reader.text());
  ZoneEntry entry;
  while (lexer.next(entry)) reader.entry(entry);
  // Handled before the error check, so the last entry reaches the result even when an error is
  // returned.
  if (lexer.partial()) reader.entry(entry);
  if (const auto& fault = lexer.error()) {
    if (fault->stopsReading) return Error{fault->what};
    reader.refuse(fault->line, fault->what);
  }
  return std::nullopt;
}

}  // namespace quorvane::zones
