/*
 * Gets DS records and signing status by running BIND's command line tools and reading their
 * standard output. BuildDS runs dnssec-dsfromkey once for each key that signs keys and passes the
 * output to parseDSOutput; RndcStatus returns what rndc prints. Both look for their tool first and
 * run it with a time limit.
 */
#include <fmt/format.h>

#include <charconv>

#include "bind/dnssec.hpp"
#include "sys/process.hpp"
#include "sys/text.hpp"

namespace quorvane::bind {
namespace {

int intOrZero(std::string_view text) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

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

}  // namespace

std::vector<DSRecord> parseDSOutput(std::string_view output) {
  std::vector<DSRecord> records;
  while (!output.empty()) {
    size_t nl = output.find('\n');
    // Without a newline nl is npos, so substr takes the whole rest and the next line ends the
    // loop.
    std::string_view line = output.substr(0, nl);
    output = nl == std::string_view::npos ? std::string_view() : output.substr(nl + 1);
    auto parts = words(line);
    size_t ds = 0;
    while (ds < parts.size() && parts[ds] != "DS") ++ds;
    // Tag, algorithm, digest type and at least one piece of digest must follow "DS"; blank and
    // unrelated lines drop out here.
    if (ds == parts.size() || parts.size() - ds - 1 < 4) continue;
    DSRecord record{.tag = intOrZero(parts[ds + 1]),
                    .algorithm = intOrZero(parts[ds + 2]),
                    .digest_algorithm = intOrZero(parts[ds + 3])};
    // A digest may be printed in several pieces: "ABCD 1234" is joined to "ABCD1234".
    for (size_t i = ds + 4; i < parts.size(); ++i) record.digest += parts[i];
    record.display = fmt::format("{} {} {} {}", record.tag, record.algorithm,
                                 record.digest_algorithm, record.digest);
    records.push_back(std::move(record));
  }
  return records;
}

std::optional<std::vector<DSRecord>> BuildDS(const std::vector<KeyInfo>& keys) {
  if (!sys::lookPath("dnssec-dsfromkey")) return std::nullopt;
  std::vector<DSRecord> records;
  for (const auto& key : keys) {
    if (key.role != "KSK" && key.role != "CSK") continue;
    auto ran = sys::run({.argv = {"dnssec-dsfromkey", "-2", key.key_file},
                         .capture = sys::Capture::Stdout,
                         .timeLimit = sys::limits::kQuery});
    // A key whose run fails is left out and the others still count, so an empty list differs from
    // the nullopt of a missing tool.
    if (!ran || !ran->ok()) continue;
    for (auto& record : parseDSOutput(ran->output)) records.push_back(std::move(record));
  }
  return records;
}

std::string RndcStatus(std::string_view zone) {
  if (!sys::lookPath("rndc")) return "";
  auto ran = sys::run({.argv = {"rndc", "dnssec", "-status", std::string(zone)},
                       .capture = sys::Capture::Stdout,
                       .timeLimit = sys::limits::kControl});
  if (!ran || !ran->ok()) return "";
  return std::string(sys::trimSpace(ran->output));
}

}  // namespace quorvane::bind
