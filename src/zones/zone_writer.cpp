#include "zones/zone_writer.hpp"

#include <unistd.h>

#include <fmt/format.h>
#include <algorithm>
#include <cerrno>
#include <system_error>

#include "sys/atomic_file.hpp"
#include "sys/make_dirs.hpp"
#include "zones/zone_format.hpp"
#include "zones/zone_names.hpp"
#include "zones/zone_parser.hpp"
#include "zones/zone_paths.hpp"

namespace quorvane::zones {
namespace fs = std::filesystem;
namespace {

// Bytes that would end a line or confuse BIND's lexer; tab is ordinary
// white space inside quoted TXT data that hand-written files may hold.
bool hasControl(std::string_view s) {
  for (unsigned char c : s) {
    if ((c < 0x20 && c != '\t') || c == 0x7f) return true;
  }
  return false;
}

// Quoted TXT data may hold any byte but those that end a line: BIND reads
// other control bytes there as data, and a hand-written file may have them.
bool breaksQuotedText(std::string_view s) {
  return s.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos;
}

bool hasApexNS(const Records& records) {
  for (const auto& r : records) {
    if (r.Type == "NS" && r.Name == "@") return true;
  }
  return false;
}

// A hand-written SOA may name the apex as "@" or a host relative to it; the
// rendered SOA spells every name out, so those are qualified first.
std::string qualifiedInZone(std::string name, std::string_view zone) {
  std::string_view origin = zone.ends_with('.') ? zone.substr(0, zone.size() - 1) : zone;
  if (name == "@") return std::string(origin);
  if (!name.empty() && name.find('.') == std::string::npos) return name + "." + std::string(origin);
  return name;
}

// What a rewrite keeps of the existing file: the SOA settings callers that
// know only the records leave empty, the SOA timers and TTL, the serial.
struct Existing {
  SOAKeep soa;
  std::string serial;
  std::optional<NotRewritable> notRewritable;
};

Existing fillFromExisting(Zone& zone, const ZoneParse& parsed) {
  Existing kept;
  if (parsed.error && !parsed.soa) return kept;
  kept.notRewritable = parsed.notRewritable;
  ZoneSOA soa = soaOf(parsed);
  if (zone.Nameserver.empty()) zone.Nameserver = qualifiedInZone(soa.nameserver, zone.Name);
  if (zone.AdminEmail.empty()) zone.AdminEmail = qualifiedInZone(soa.mailbox, zone.Name);
  if (zone.DefaultTTL == 0) zone.DefaultTTL = soa.defaultTTL;
  if (parsed.soa) {
    const SOAFacts& f = *parsed.soa;
    kept.soa = SOAKeep{f.refresh, f.retry, f.expire, f.minimum, std::nullopt};
    // An SOA TTL of its own stays; one that followed $TTL follows it still.
    if (f.ttl != parsed.defaultTTL) kept.soa.ttl = f.ttl;
    kept.serial = f.serial;
  }
  return kept;
}

void chownToRoot(const fs::path& dir) {
  while (::chown(dir.c_str(), 0, 0) != 0 && errno == EINTR) {
  }
}

}  // namespace

Result<void> checkRenderable(const Zone& zone, const Records& records) {
  for (std::string_view field : {std::string_view(zone.Name), std::string_view(zone.Nameserver),
                                 std::string_view(zone.AdminEmail)}) {
    if (hasControl(field))
      return fail("zone name, name server or admin e-mail holds a control character");
  }
  for (const auto& r : records) {
    if (r.Read) {
      // Written back as it was read; still no byte that breaks the line.
      const ReadForm& read = *r.Read;
      bool badData = r.Type == "TXT" ? breaksQuotedText(read.data) : hasControl(read.data);
      if (hasControl(read.owner) || badData)
        return fail(
            fmt::format("record {} {} holds a line break or control character", r.Name, r.Type));
      continue;
    }
    bool badValue = r.Type == "TXT" ? breaksQuotedText(r.Value) : hasControl(r.Value);
    if (hasControl(r.Name) || hasControl(r.Type) || badValue) {
      return fail(
          fmt::format("record {} {} holds a line break or control character", r.Name, r.Type));
    }
  }
  return {};
}

namespace {

void appendSOA(std::string& out, std::string_view ns, std::string_view rname,
               std::string_view serial, int64_t defaultTTL, const SOAKeep& soa) {
  out += "@ ";
  if (soa.ttl && *soa.ttl != defaultTTL) {
    appendNumber(out, *soa.ttl);
    out += ' ';
  }
  out += fmt::format("IN SOA {} {} (\n", ns, rname);
  out += fmt::format("    {} ; serial\n", serial);
  out += fmt::format("    {:<11}; refresh\n", soa.refresh);
  out += fmt::format("    {:<11}; retry\n", soa.retry);
  out += fmt::format("    {:<11}; expire\n", soa.expire);
  out += fmt::format("    {:<11}; minimum TTL\n\n", fmt::format("{} )", soa.minimum));
}

void appendOrigin(std::string& out, std::string_view origin) {
  out += "$ORIGIN ";
  out += origin;
  out += ".\n";
}

// Data read over several lines may be too long for one: it goes back in
// parentheses, broken between fields (never inside a quoted string).
void appendKeptData(std::string& out, std::string_view data) {
  constexpr size_t kPiece = 16384;
  if (data.size() <= kPiece) {
    out += data;
    return;
  }
  out += "(";
  while (!data.empty()) {
    size_t cut = data.size();
    bool quoted = false;
    size_t lastBlank = std::string_view::npos;
    for (size_t i = 0; i < data.size(); ++i) {
      bool fieldStart = i == 0 || data[i - 1] == ' ';
      if (data[i] == '\\') {
        ++i;
      } else if (data[i] == '"' && (quoted || fieldStart)) {
        quoted = !quoted;
      } else if (data[i] == ' ' && !quoted) {
        if (i > kPiece && lastBlank != std::string_view::npos) break;
        lastBlank = i;
      }
    }
    if (data.size() > kPiece && lastBlank != std::string_view::npos) cut = lastBlank;
    out += "\n    ";
    out += data.substr(0, cut);
    data.remove_prefix(std::min(cut + 1, data.size()));
  }
  out += " )";
}

// A read owner under the origin it was read with: a relative one goes back
// as written.
void appendReadOwner(std::string& out, std::string_view owner, std::string_view origin) {
  if (names::isAbsolute(owner))
    names::appendOwnerField(out, owner.substr(0, owner.size() - 1), origin);
  else
    out += owner;
}

// One record line; `origin` tracks the $ORIGIN in force in the output.
void appendRecord(std::string& out, const DNSRecord& r, std::string& origin,
                  std::string_view zoneOrigin) {
  std::string_view wanted = r.Read ? r.Read->origin : zoneOrigin;
  if (wanted != origin) {
    origin.assign(wanted);
    appendOrigin(out, origin);
  }
  if (r.Read)
    appendReadOwner(out, r.Read->owner, origin);
  else
    out += r.Name;
  out += ' ';
  appendNumber(out, r.TTL);
  out += " IN ";
  out += r.Type;
  out += ' ';
  if (r.Read)
    appendKeptData(out, r.Read->data);
  else
    appendValue(out, r);
  out += '\n';
}

}  // namespace

std::string renderZoneFile(const Zone& zone, const Records& records, std::string_view currentSerial,
                           CalendarDate today, const SOAKeep& soa) {
  std::string_view name = zone.Name;
  if (name.ends_with('.')) name.remove_suffix(1);
  std::string origin = std::string(name) + ".";
  std::string ns = zone.Nameserver.empty() ? "ns1." + origin : zone.Nameserver;
  if (!ns.ends_with('.')) ns += '.';
  std::string rname = zone.AdminEmail.empty() ? "hostmaster." + origin : soaRname(zone.AdminEmail);
  int64_t ttl = zone.DefaultTTL > 0 ? zone.DefaultTTL : 3600;

  std::string out;
  out.reserve(512 + records.size() * 48);
  out += "; Zone file for " + zone.Name + "\n";
  out += "; Managed by Quorvane DNS Manager - do not edit manually\n";
  out += "$TTL ";
  appendNumber(out, ttl);
  out += "\n$ORIGIN " + origin + "\n\n";
  appendSOA(out, ns, rname, nextSerial(currentSerial, today), ttl, soa);
  if (!hasApexNS(records)) out += "@ IN NS " + ns + "\n\n";
  std::string current(name);
  for (const auto& r : records) appendRecord(out, r, current, name);
  return out;
}

namespace {

Result<StagedZone> stageOver(const fs::path& mountPoint, Zone& zone, const Records& records,
                             const ZoneParse* read, CalendarDate today) {
  auto location = ZonePath(mountPoint, zone.Name);
  if (!location) return fail(fmt::format("invalid zone name \"{}\"", zone.Name));
  Existing existing =
      fillFromExisting(zone, read ? *read : parseZoneFileKeepingPartial(location->file));
  if (existing.notRewritable) return std::unexpected(notRewritableError(*existing.notRewritable));
  if (auto ok = checkRenderable(zone, records); !ok) return std::unexpected(ok.error());
  if (auto made = sys::makeDirs(location->dir, 0755); !made) {
    return failWrapped(fmt::format("creating zone dir {}", location->dir.string()), made.error());
  }
  chownToRoot(location->dir);
  std::string text = renderZoneFile(zone, records, existing.serial, today, existing.soa);
  auto staged = sys::StagedFile::write(location->file, text, 0644);
  if (!staged) return failWrapped("writing temp zone file", staged.error());
  return StagedZone{std::move(*staged), location->file};
}

}  // namespace

Result<StagedZone> stageZone(const fs::path& mountPoint, Zone& zone, const Records& records,
                             CalendarDate today) {
  return stageOver(mountPoint, zone, records, nullptr, today);
}

Result<StagedZone> stageZone(const fs::path& mountPoint, Zone& zone, const Records& records,
                             const ZoneParse& read, CalendarDate today) {
  return stageOver(mountPoint, zone, records, &read, today);
}

Result<void> StagedZone::commit() {
  if (auto committed = file.commit(); !committed)
    return failWrapped("committing zone file", committed.error());
  return {};
}

Result<void> WriteZone(const fs::path& mountPoint, Zone& zone, const Records& records,
                       CalendarDate today) {
  auto staged = stageZone(mountPoint, zone, records, today);
  if (!staged) return std::unexpected(staged.error());
  return staged->commit();
}

Error notRewritableError(const NotRewritable& why) {
  return Error{fmt::format(
      "line {}: {}; the service would lose or change it by rewriting the file. Edit the zone "
      "file by hand (expand $INCLUDE and $GENERATE into plain records) to manage it here",
      why.line, why.what)};
}

Result<void> DeleteZone(const fs::path& mountPoint, std::string_view zone) {
  auto dir = ZoneDirPath(mountPoint, zone);
  if (!dir) return {};  // names no zone: nothing to remove
  std::error_code ec;
  fs::remove_all(*dir, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) {
    return failWrapped("deleting zone dir", Error{ec.message()});
  }
  return {};
}

}  // namespace quorvane::zones
