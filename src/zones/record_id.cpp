/*
 * Derives record IDs from content, makes repeated ones distinct and maps an ID back to a position.
 * recordID hashes one record; disambiguateIDs then runs over the whole list, because a suffix
 * depends on the earlier holders in order. It tries a numeric pass first and falls back to a
 * string pass when some ID is not eight lower-case hex digits. IDIndex is built over the finished
 * IDs and answers lookups.
 */
#include "zones/record_id.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <unordered_set>
#include <vector>

namespace quorvane::zones {
namespace {

constexpr uint32_t kOffsetBasis = 0x811c9dc5u;
constexpr uint32_t kPrime = 0x01000193u;
// Marks an ID held more than once; no position reaches the largest size_t.
constexpr std::size_t kSeveral = static_cast<std::size_t>(-1);

uint32_t mix(uint32_t hash, std::string_view bytes) {
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= kPrime;
  }
  return hash;
}

// Upper-case digits are refused because two IDs that differ in case alone would parse to one
// number though their strings differ.
std::optional<uint32_t> hashOf(std::string_view id) {
  uint32_t hash = 0;
  if (id.size() != 8) return std::nullopt;
  auto [end, ec] = std::from_chars(id.data(), id.data() + 8, hash, 16);
  if (ec != std::errc() || end != id.data() + 8) return std::nullopt;
  for (char c : id)
    if (c >= 'A' && c <= 'F') return std::nullopt;
  return hash;
}

// IDs as a zone file reads them, eight hex digits each: a million of them
// are sorted as numbers, and only the few shared ones are touched. No such
// ID holds a '-', so a suffix never meets one. False when some ID is of
// another form.
bool disambiguateHashIDs(std::size_t count, const std::function<std::string&(std::size_t)>& idAt) {
  std::vector<uint32_t> hashes;
  hashes.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    auto hash = hashOf(idAt(i));
    // Nothing has been renamed yet, so the caller's string pass starts from the untouched IDs.
    if (!hash) return false;
    hashes.push_back(*hash);
  }
  std::vector<uint32_t> sorted = hashes;
  std::sort(sorted.begin(), sorted.end());
  std::unordered_map<uint32_t, std::size_t> nextSuffix;
  for (std::size_t i = 1; i < sorted.size(); ++i)
    if (sorted[i] == sorted[i - 1]) nextSuffix.try_emplace(sorted[i], 1);
  for (std::size_t i = 0; i < count && !nextSuffix.empty(); ++i) {
    // The count starts at 1: for three holders n runs 1, 2, 3, giving no suffix, "-2" and "-3".
    auto shared = nextSuffix.find(hashes[i]);
    if (shared == nextSuffix.end()) continue;
    // The first holder keeps its ID.
    if (std::size_t n = shared->second++; n > 1) idAt(i) += '-' + std::to_string(n);
  }
  return true;
}

}  // namespace

std::string recordID(std::string_view name, std::string_view type, std::string_view value,
                     int64_t ttl) {
  // The explicit length keeps the NUL, which a plain literal would lose; the separators keep "ab"
  // + "c" apart from "a" + "bc".
  constexpr std::string_view nul("\0", 1);
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, ttl).ptr;

  uint32_t hash = kOffsetBasis;
  hash = mix(hash, name);
  hash = mix(hash, nul);
  hash = mix(hash, type);
  hash = mix(hash, nul);
  hash = mix(hash, value);
  hash = mix(hash, nul);
  hash = mix(hash, std::string_view(digits, static_cast<size_t>(end - digits)));

  static constexpr char hex[] = "0123456789abcdef";
  std::string id(8, '0');
  // Filling from the right leaves the leading zeros: a hash of 0x1f becomes "0000001f".
  for (int i = 7; i >= 0; --i) {
    id[static_cast<size_t>(i)] = hex[hash & 0xf];
    hash >>= 4;
  }
  return id;
}

void disambiguateIDs(std::size_t count, const std::function<std::string&(std::size_t)>& idAt) {
  if (disambiguateHashIDs(count, idAt)) return;
  // The keys view the first holder's string, and that one is not renamed below, so the views stay
  // valid while later holders change.
  std::unordered_map<std::string_view, std::size_t> holders;
  holders.reserve(count);
  bool shared = false;
  for (std::size_t i = 0; i < count; ++i) shared |= ++holders[idAt(i)] > 1;
  if (!shared) return;

  // A suffix must not take an ID that some item already holds.
  std::unordered_set<std::string> taken;
  for (const auto& [id, n] : holders) taken.emplace(id);
  std::unordered_map<std::string, std::size_t> nextSuffix;
  for (std::size_t i = 0; i < count; ++i) {
    std::string& id = idAt(i);
    if (holders.find(id)->second < 2) continue;
    auto [next, first] = nextSuffix.try_emplace(id, 2);
    if (first) continue;  // the first holder keeps its ID
    std::string candidate;
    // With IDs "a", "a", "a-2" the second one finds "a-2" taken and becomes "a-3".
    do candidate = id + '-' + std::to_string(next->second++);
    while (taken.contains(candidate));
    taken.insert(candidate);
    id = std::move(candidate);
  }
}

IDIndex::IDIndex(std::size_t count, const std::function<std::string_view(std::size_t)>& idAt) {
  at_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    auto [held, first] = at_.try_emplace(idAt(i), i);
    if (!first) held->second = kSeveral;
  }
}

Result<std::size_t> IDIndex::find(std::string_view id) const {
  auto held = at_.find(id);
  if (held == at_.end()) return fail(ErrorKind::NotFound, std::string(id));
  if (held->second == kSeveral)
    return fail(ErrorKind::Conflict, "the ID " + std::string(id) + " names several records");
  return held->second;
}

}  // namespace quorvane::zones
