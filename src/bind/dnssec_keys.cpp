/*
 * Finds a zone's DNSSEC keys by scanning a directory and reading the files BIND keeps for each
 * key. ListKeys drives the work: parseKeyFileName picks the files, readKeyMetadata fills in
 * timings and a first role, and readKeyState may then replace that role, so the order of these two
 * calls matters. The list is sorted only after the roles and times are known. Unreadable or odd
 * files leave fields empty rather than failing the listing.
 */
#include <algorithm>
#include <charconv>
#include <fstream>

#include "bind/dnssec.hpp"
#include "sys/text.hpp"

namespace quorvane::bind {
namespace {

namespace fs = std::filesystem;

bool allDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(),
                                      [](unsigned char c) { return c >= '0' && c <= '9'; });
}

// The whole text must be a number that fits an int: "013" gives 13, while "12a", empty text and an
// overflowing value give nothing.
std::optional<int> toInt(std::string_view text) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The words are views into text, so they last only as long as the caller's string does.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  for (text = sys::trimSpace(text); !text.empty(); text = sys::trimSpace(text)) {
    size_t end = 0;
    while (end < text.size() && !sys::isSpace(text[end])) ++end;
    out.push_back(text.substr(0, end));
    text.remove_prefix(end);
  }
  return out;
}

// Lower ranks sort first; a key with no known role gets 2 and ends up after the ZSKs.
int roleRank(std::string_view role) {
  if (role == "KSK" || role == "CSK") return 0;
  return role == "ZSK" ? 1 : 2;
}

// A key without a creation time counts as the zero time, which puts it before later dated keys of
// the same rank.
SysNanos createdAt(const KeyInfo& key) {
  return key.created ? key.created->instant : SysNanos{};
}

}  // namespace

std::string algorithmName(int number) {
  switch (number) {
    case 5: return "RSASHA1";
    case 7: return "RSASHA1-NSEC3-SHA1";
    case 8: return "RSASHA256";
    case 10: return "RSASHA512";
    case 13: return "ECDSAP256SHA256";
    case 14: return "ECDSAP384SHA384";
    case 15: return "ED25519";
    case 16: return "ED448";
    default: return "";
  }
}

// ^K(.+?)\.\+(\d+)\+(\d+)\.key$ — the zone part is the shortest that lets
// the rest match.
std::optional<KeyFileName> parseKeyFileName(std::string_view name) {
  if (!name.starts_with('K') || !name.ends_with(".key")) return std::nullopt;
  // The 5 stands for the leading "K" and the four characters of ".key".
  std::string_view body = name.substr(1, name.size() - 5);
  // The search starts at 1 so that the zone part is never empty. "Kexample.com.+013+12345.key" has
  // its ".+" at 11 in body, which gives zone "example.com", algorithm 13 and tag 12345. If the
  // rest does not fit, a later ".+" is tried, as a zone name may contain one itself.
  for (size_t at = body.find(".+", 1); at != std::string_view::npos; at = body.find(".+", at + 1)) {
    std::string_view numbers = body.substr(at + 2);
    size_t plus = numbers.find('+');
    if (plus == std::string_view::npos) continue;
    std::string_view alg = numbers.substr(0, plus), tag = numbers.substr(plus + 1);
    if (!allDigits(alg) || !allDigits(tag)) continue;
    auto algorithm = toInt(alg), keyTag = toInt(tag);
    if (!algorithm || !keyTag) continue;
    return KeyFileName{std::string(body.substr(0, at)), *algorithm, *keyTag};
  }
  return std::nullopt;
}

std::optional<Timestamp> parseKeyTime(std::string_view text) {
  text = sys::trimSpace(text);
  size_t blank = text.find(' ');
  // BIND writes a readable date after the digits, as in "20240131120000 (Wed Jan 31 ...)", and
  // only the first part is wanted.
  if (blank != std::string_view::npos && blank > 0) text = text.substr(0, blank);
  if (text.size() != 14 || !allDigits(text)) return std::nullopt;
  // The dereference holds because text is known to be 14 digits and no slice is longer than four,
  // so toInt can neither fail nor overflow.
  auto number = [&](size_t at, size_t n) { return *toInt(text.substr(at, n)); };
  std::chrono::year_month_day date{std::chrono::year(number(0, 4)),
                                   std::chrono::month(static_cast<unsigned>(number(4, 2))),
                                   std::chrono::day(static_cast<unsigned>(number(6, 2)))};
  int hour = number(8, 2), minute = number(10, 2), second = number(12, 2);
  // date.ok() turns down days such as 30 February. A leap second of 60 is accepted and rolls over
  // into the next minute.
  if (!date.ok() || hour > 23 || minute > 59 || second > 60) return std::nullopt;
  auto instant = std::chrono::sys_days(date) + std::chrono::hours(hour) +
                 std::chrono::minutes(minute) + std::chrono::seconds(second);
  return Timestamp{std::chrono::time_point_cast<std::chrono::nanoseconds>(instant), {}};
}

void readKeyMetadata(const fs::path& keyFile, KeyInfo& key) {
  std::ifstream in(keyFile);
  for (std::string raw; std::getline(in, raw);) {
    // An overlong line ends the reading; what was found before it stays in key.
    if (raw.size() > 64 * 1024) return;
    std::string_view line = sys::trimSpace(raw);
    if (line.empty()) continue;
    if (line.starts_with(';')) {
      line = sys::trimSpace(line.substr(1));
      size_t colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      std::string_view label = sys::trimSpace(line.substr(0, colon));
      // Comment lines whose text after the colon is not a time are skipped, so other remarks in
      // the file do no harm.
      auto when = parseKeyTime(line.substr(colon + 1));
      if (!when) continue;
      if (label == "Created")
        key.created = when;
      else if (label == "Publish")
        key.publish = when;
      else if (label == "Activate")
        key.activate = when;
      else if (label == "Inactive")
        key.inactive = when;
      else if (label == "Delete")
        key.deleted = when;
      continue;
    }
    auto parts = words(line);
    // The position of DNSKEY varies because a TTL or class may stand before it. The loop stops one
    // word early so that the flags can be read.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      if (!equalsIgnoringCase(parts[i], "DNSKEY")) continue;
      // The lowest flag bit marks a key-signing key: 257 is odd and gives KSK, 256 gives ZSK.
      if (auto flags = toInt(parts[i + 1])) key.role = (*flags % 2 != 0) ? "KSK" : "ZSK";
      break;
    }
    // Only the first line that is not a comment is looked at, so timings written after it are not
    // read.
    return;
  }
}

void readKeyState(const fs::path& stateFile, KeyInfo& key) {
  std::ifstream in(stateFile);
  if (!in) return;
  bool ksk = false, zsk = false;
  for (std::string raw; std::getline(in, raw);) {
    std::string_view line = sys::trimSpace(raw);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view label = sys::trimSpace(line.substr(0, colon));
    bool yes = equalsIgnoringCase(sys::trimSpace(line.substr(colon + 1)), "yes");
    if (label == "KSK") ksk = yes;
    if (label == "ZSK") zsk = yes;
  }
  // With neither label set to yes, the role from readKeyMetadata is left as it is.
  if (ksk && zsk)
    key.role = "CSK";
  else if (ksk)
    key.role = "KSK";
  else if (zsk)
    key.role = "ZSK";
}

Result<std::vector<KeyInfo>> ListKeys(std::string_view zone, const fs::path& keyDir) {
  fs::path dir = keyDir.empty() ? fs::path("/var/cache/bind") : keyDir;
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error))
    names.push_back(it->path().filename().string());
  // A missing directory holds no keys, as an empty search would find.
  std::sort(names.begin(), names.end());
  std::vector<KeyInfo> keys;
  for (const auto& name : names) {
    auto parsed = parseKeyFileName(name);
    if (!parsed) continue;
    std::string_view owner = parsed->zone;
    // The dot is dropped from the file's owner only; zone is compared as given, so callers pass it
    // without a trailing dot.
    if (owner.ends_with('.')) owner.remove_suffix(1);
    if (!equalsIgnoringCase(owner, zone)) continue;
    KeyInfo key{.tag = parsed->tag,
                .algorithm = parsed->algorithm,
                .algorithm_name = algorithmName(parsed->algorithm),
                .key_file = (dir / name).string()};
    readKeyMetadata(key.key_file, key);
    // Swaps the ".key" ending for ".state", which names the companion file in the same directory.
    readKeyState(dir / (name.substr(0, name.size() - 4) + ".state"), key);
    keys.push_back(std::move(key));
  }
  // Keys equal in rank, time and tag keep the file name order from the first sort, so the result
  // does not depend on the directory's order.
  std::stable_sort(keys.begin(), keys.end(), [](const KeyInfo& a, const KeyInfo& b) {
    if (roleRank(a.role) != roleRank(b.role)) return roleRank(a.role) < roleRank(b.role);
    if (createdAt(a) != createdAt(b)) return createdAt(a) < createdAt(b);
    return a.tag < b.tag;
  });
  return keys;
}

}  // namespace quorvane::bind
