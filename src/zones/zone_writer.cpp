#include "zones/zone_writer.hpp"

#include <unistd.h>

#include <fmt/format.h>
#include <cerrno>
#include <system_error>

#include "sys/atomic_file.hpp"
#include "sys/make_dirs.hpp"
#include "zones/zone_format.hpp"
#include "zones/zone_parser.hpp"
#include "zones/zone_paths.hpp"

namespace quorvane::zones {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kSOATimers =
    "    3600       ; refresh\n"
    "    900        ; retry\n"
    "    604800     ; expire\n"
    "    300 )      ; minimum TTL\n\n";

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

// Keeps the SOA settings of the existing file for callers that know only
// the records.
void fillFromExisting(Zone& zone, const fs::path& file) {
  if (!zone.Nameserver.empty() && !zone.AdminEmail.empty() && zone.DefaultTTL != 0) return;
  auto soa = ParseZoneSOA(file);
  if (!soa) return;
  if (zone.Nameserver.empty()) zone.Nameserver = qualifiedInZone(soa->nameserver, zone.Name);
  if (zone.AdminEmail.empty()) zone.AdminEmail = qualifiedInZone(soa->mailbox, zone.Name);
  if (zone.DefaultTTL == 0) zone.DefaultTTL = soa->defaultTTL;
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
    bool badValue = r.Type == "TXT" ? breaksQuotedText(r.Value) : hasControl(r.Value);
    if (hasControl(r.Name) || hasControl(r.Type) || badValue) {
      return fail(
          fmt::format("record {} {} holds a line break or control character", r.Name, r.Type));
    }
  }
  return {};
}

std::string renderZoneFile(const Zone& zone, const Records& records, std::string_view currentSerial,
                           CalendarDate today) {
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
  out += "@ IN SOA " + ns + " " + rname + " (\n";
  out += "    " + nextSerial(currentSerial, today) + " ; serial\n";
  out += kSOATimers;
  if (!hasApexNS(records)) out += "@ IN NS " + ns + "\n\n";
  for (const auto& r : records) {
    out += r.Name;
    out += ' ';
    appendNumber(out, r.TTL);
    out += " IN ";
    out += r.Type;
    out += ' ';
    appendValue(out, r);
    out += '\n';
  }
  return out;
}

Result<void> WriteZone(const fs::path& mountPoint, Zone& zone, const Records& records,
                       CalendarDate today) {
  auto location = ZonePath(mountPoint, zone.Name);
  if (!location) return fail(fmt::format("invalid zone name \"{}\"", zone.Name));
  fillFromExisting(zone, location->file);
  if (auto ok = checkRenderable(zone, records); !ok) return ok;
  if (auto made = sys::makeDirs(location->dir, 0755); !made) {
    return failWrapped(fmt::format("creating zone dir {}", location->dir.string()), made.error());
  }
  chownToRoot(location->dir);
  std::string text = renderZoneFile(zone, records, ParseCurrentSerial(location->file), today);
  auto staged = sys::StagedFile::write(location->file, text, 0644);
  if (!staged) return failWrapped("writing temp zone file", staged.error());
  if (auto committed = staged->commit(); !committed) {
    return failWrapped("committing zone file", committed.error());
  }
  return {};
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
