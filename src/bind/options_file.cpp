#include "bind/options_file.hpp"

#include <algorithm>
#include <array>

#include "bind/conf_statements.hpp"

namespace quorvane::bind {
namespace {

// What GenerateOptions writes; check-names only for primary zones.
constexpr std::array<std::string_view, 10> kManaged = {
    "directory", "version",    "forwarders", "forward",         "allow-transfer",
    "notify",    "rate-limit", "recursion",  "allow-recursion", "minimal-responses"};

bool isPrimaryClass(std::string_view word) {
  return word == "master" || word == "primary";
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

// One past the blanks and the line end from `at`, when only blanks are left
// on the line; else `at`.
size_t pastBlankLineEnd(std::string_view text, size_t at) {
  size_t end = at;
  while (end < text.size() && isBlank(text[end])) ++end;
  if (end >= text.size()) return end;
  return text[end] == '\n' ? end + 1 : at;
}

// The statement's bytes; when nothing else shares its line, the whole line
// and the empty lines after it, so the managed block written in its place
// does not leave more empty lines behind at every save.
std::pair<size_t, size_t> wholeLines(std::string_view text, const ConfStatement& statement) {
  size_t begin = statement.begin;
  while (begin > 0 && isBlank(text[begin - 1])) --begin;
  bool startsLine = begin == 0 || text[begin - 1] == '\n';
  size_t end = pastBlankLineEnd(text, statement.end);
  bool endsLine = end != statement.end || end == text.size();
  if (!startsLine || !endsLine) return {statement.begin, statement.end};
  while (end < text.size()) {
    size_t next = pastBlankLineEnd(text, end);
    if (next == end || text[next - 1] != '\n') break;
    end = next;
  }
  return {begin, end};
}

}  // namespace

bool isManagedOption(const std::vector<std::string>& words) {
  if (words.empty()) return false;
  if (words[0] == "check-names") return words.size() > 1 && isPrimaryClass(words[1]);
  return std::ranges::find(kManaged, words[0]) != kManaged.end();
}

Result<std::string> MergeOptionsFile(std::string_view existing, const std::string& directory,
                                     const BindOptions& options) {
  auto block = scanOptionsBlock(existing);
  if (!block) return std::unexpected(block.error());
  if (!*block) {
    std::string text(existing);
    if (!text.empty() && text.back() != '\n') text += '\n';
    return text + GenerateOptions(directory, options);
  }
  const OptionsBlock& found = **block;
  // Where the managed lines go: on the line after "options {".
  size_t insertAt = *found.statement.blockOpen + 1;
  size_t lineEnd = existing.find('\n', insertAt);
  bool restBlank = lineEnd != std::string_view::npos &&
                   existing.substr(insertAt, lineEnd - insertAt).find_first_not_of(" \t\r") ==
                       std::string_view::npos;
  if (restBlank) insertAt = lineEnd + 1;

  std::string text;
  size_t copied = 0;
  auto copyUpTo = [&](size_t at) {
    if (at <= copied) return;
    text.append(existing.substr(copied, at - copied));
    copied = at;
  };
  bool inserted = false;
  auto insert = [&] {
    copyUpTo(insertAt);
    if (!restBlank) text += '\n';
    text += ManagedOptionLines(directory, options);
    inserted = true;
  };
  for (const auto& option : found.inside) {
    if (!isManagedOption(option.words)) continue;
    auto [begin, end] = wholeLines(existing, option);
    if (!inserted && begin >= insertAt) insert();
    copyUpTo(begin);
    copied = std::max(end, copied);
  }
  if (!inserted) insert();
  copyUpTo(existing.size());
  return text;
}

std::string PrimaryCheckNames(std::string_view optionsText) {
  auto block = scanOptionsBlock(optionsText);
  std::string policy = "fail";
  if (!block || !*block) return policy;
  for (const auto& option : (**block).inside) {
    const auto& words = option.words;
    if (words.size() == 3 && words[0] == "check-names" && isPrimaryClass(words[1]))
      policy = words[2];
  }
  return policy == "warn" || policy == "ignore" ? policy : "fail";
}

}  // namespace quorvane::bind
