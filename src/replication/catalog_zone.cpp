#include "replication/catalog_zone.hpp"

#include <openssl/evp.h>

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <ctime>

#include "bind/zone_check.hpp"
#include "sys/atomic_file.hpp"
#include "sys/make_dirs.hpp"
#include "zones/catalog_path.hpp"
#include "zones/zone_parser.hpp"

namespace quorvane::replication {

std::filesystem::path catalogFile(const std::filesystem::path& mountPoint) {
  return zones::catalogZoneFile(mountPoint);
}

std::string memberLabel(std::string_view zone) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(zone.data(), zone.size(), digest, &size, EVP_sha256(), nullptr);
  std::string label;
  for (unsigned int i = 0; i < 8 && i < size; ++i) label += fmt::format("{:02x}", digest[i]);
  return label;
}

std::string renderCatalogZone(std::string_view catalog, std::vector<std::string> members,
                              std::string_view serial) {
  std::ranges::sort(members);
  members.erase(std::unique(members.begin(), members.end()), members.end());
  // Nobody resolves through a catalog: its SOA and NS name "invalid.", and
  // TTL 0 keeps its records out of caches (RFC 9432, section 4).
  std::string out = fmt::format(
      "; Catalog zone {}\n"
      "; Managed by Quorvane DNS Manager - do not edit manually\n"
      "$TTL 0\n"
      "$ORIGIN {}.\n\n"
      "@ IN SOA invalid. invalid. (\n"
      "    {} ; serial\n"
      "    3600       ; refresh\n"
      "    600        ; retry\n"
      "    2147483646 ; expire\n"
      "    0 )        ; minimum TTL\n\n"
      "@ IN NS invalid.\n"
      "version IN TXT \"2\"\n",
      catalog, catalog, serial);
  for (const auto& zone : members)
    out += fmt::format("{}.zones IN PTR {}.\n", memberLabel(zone), zone);
  return out;
}

std::string nextCatalogSerial(std::string_view current, std::int64_t now) {
  std::uint64_t serial = 0;
  auto [end, parsed] = std::from_chars(current.data(), current.data() + current.size(), serial);
  bool readable =
      parsed == std::errc() && end == current.data() + current.size() && !current.empty();
  std::uint64_t next = readable ? serial + 1 : 1;
  return std::to_string(std::max<std::uint64_t>(next, static_cast<std::uint64_t>(now)) &
                        0xffffffffu);
}

Result<bool> updateCatalogZone(const std::filesystem::path& file, std::string_view catalog,
                               const std::vector<std::string>& members) {
  std::string current = zones::ParseCurrentSerial(file);
  bool notFound = false;
  auto existing = sys::readFile(file, &notFound);
  if (existing && !current.empty() && *existing == renderCatalogZone(catalog, members, current))
    return false;
  std::string text =
      renderCatalogZone(catalog, members, nextCatalogSerial(current, std::time(nullptr)));
  if (auto made = sys::makeDirs(file.parent_path(), 0755); !made)
    return std::unexpected(made.error());
  auto staged = sys::StagedFile::write(file, text, 0644);
  if (!staged) return failWrapped("writing the catalog zone", staged.error());
  if (auto checked = bind::CheckZoneFile(catalog, staged->tempPath(), "fail"); !checked)
    return failWrapped("the catalog zone", checked.error());
  if (auto committed = staged->commit(); !committed)
    return failWrapped("writing the catalog zone", committed.error());
  return true;
}

}  // namespace quorvane::replication
