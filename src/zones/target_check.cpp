/*
 * Refuses record values that cannot be published as meant, and finds a duplicate of a record in a
 * zone. The two checks look at the record's own text and return an error message for the user.
 * findSameRecord needs the zone as well: it filters by type and owner, then lets sameData compare
 * the data by rules that depend on the type. The address check and the comparison share one list
 * of types that point at a host, so a change to pointsAtHost affects both.
 */
#include "zones/target_check.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string>

#include "sys/text.hpp"
#include "zones/zone_names.hpp"
#include "zones/zone_writer.hpp"

namespace quorvane::zones {
namespace {

bool pointsAtHost(std::string_view type) {
  return type == "MX" || type == "CNAME" || type == "NS" || type == "SRV" || type == "PTR";
}

// A trailing dot is dropped first, so "192.0.2.25." is recognised too.
bool isAddress(std::string text) {
  if (text.ends_with('.')) text.pop_back();
  std::array<unsigned char, 16> bytes{};
  return inet_pton(AF_INET, text.c_str(), bytes.data()) == 1 ||
         inet_pton(AF_INET6, text.c_str(), bytes.data()) == 1;
}

std::string_view noun(std::string_view type) {
  if (type == "MX") return "mail server";
  if (type == "CNAME") return "alias target";
  if (type == "NS") return "name server";
  if (type == "SRV") return "service target";
  return "pointer target";
}

// A host name of record data as the writer means it: "@" is the apex, a
// name without a dot lies in the zone, any other is absolute.
std::string absoluteHost(std::string_view host, std::string_view zone) {
  // In zone example.com, "mail" becomes "mail.example.com", while "mail.example.org." and
  // "mail.example.org" both become the latter.
  host = sys::trimSpace(host);
  if (host == "@") return std::string(zone);
  if (host.find('.') == std::string_view::npos) return fmt::format("{}.{}", host, zone);
  if (host.ends_with('.')) host.remove_suffix(1);
  return std::string(host);
}

std::string canonicalAddress(std::string_view text, int family) {
  std::array<unsigned char, 16> bytes{};
  std::string in(sys::trimSpace(text));
  // Parsing and printing gives one spelling: "2001:DB8:0:0::1" becomes "2001:db8::1". Text that
  // does not parse is compared as written, without outer blanks.
  if (inet_pton(family, in.c_str(), bytes.data()) != 1) return in;
  char out[INET6_ADDRSTRLEN];
  return inet_ntop(family, bytes.data(), out, sizeof out) ? std::string(out) : in;
}

// Only the type of `a` is consulted, so the caller must have matched the types.
bool sameData(const RecordData& a, const RecordData& b, std::string_view zone) {
  if (a.Type == "AAAA")
    return canonicalAddress(a.Value, AF_INET6) == canonicalAddress(b.Value, AF_INET6);
  if (pointsAtHost(a.Type)) {
    // A missing number equals its default: an MX without a priority matches one with 10.
    if (a.Type == "MX" && a.Priority.value_or(10) != b.Priority.value_or(10)) return false;
    if (a.Type == "SRV" && (a.Priority.value_or(0) != b.Priority.value_or(0) ||
                            a.Weight.value_or(0) != b.Weight.value_or(0) ||
                            a.Port.value_or(80) != b.Port.value_or(80)))
      return false;
    return names::sameName(absoluteHost(a.Value, zone), absoluteHost(b.Value, zone));
  }
  DNSRecord left{a}, right{b};
  return formatValue(left) == formatValue(right);
}

}  // namespace

Result<void> checkTargetIsHost(std::string_view type, std::string_view value) {
  if (!pointsAtHost(type) || !isAddress(std::string(sys::trimSpace(value)))) return {};
  return fail(fmt::format(
      "{} record: the {} must be a host name, not an IP address ({}); give the name of a host "
      "that has an A or AAAA record",
      type, noun(type), sys::trimSpace(value)));
}

Result<void> checkNoTemplateValue(std::string_view value) {
  auto open = value.find("{{");
  if (open == std::string_view::npos) return {};
  auto close = value.find("}}", open);
  if (close == std::string_view::npos) return {};
  // For "p={{dkim_key}}" open is 2 and close is 12, so the name is the 8 characters from position
  // 4.
  std::string_view name = value.substr(open + 2, close - open - 2);
  bool word = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || c == '_';
  });
  // Other text in braces, such as "{{Key 1}}", is ordinary data and passes.
  if (!word) return {};
  return fail(fmt::format(
      "value holds the template value {{{{{}}}}}, to be given when the template is applied", name));
}

std::optional<std::size_t> findSameRecord(const Records& records, const RecordData& record,
                                          std::string_view zone,
                                          std::optional<std::size_t> except) {
  std::string owner = names::absolute(record.Name, zone);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto& other = records[i];
    // Lets a record being edited be checked without matching itself.
    if (except && *except == i) continue;
    if (!names::sameName(other.Type, record.Type)) continue;
    if (!names::sameName(names::absolute(other.Name, zone), owner)) continue;
    if (sameData(other, record, zone)) return i;
  }
  return std::nullopt;
}

}  // namespace quorvane::zones
