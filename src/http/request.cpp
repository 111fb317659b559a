/*
 * Turns a method and a raw target into the Request that handlers read, and answers lookups on it.
 * Request::make stores the target, cuts out the path with targetPath and decodes it, then splits
 * the query with parseQuery. Lookups return the first match, and mostly empty text when there is
 * none, so hasQuery is needed to tell a missing parameter from an empty one.
 */
#include "http/request.hpp"

#include <strings.h>

#include <cctype>
#include <optional>

namespace quorvane::http {
namespace {

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  // Sizes are compared first, so strncasecmp stays inside both views, which need no terminator.
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Nothing when a "%" is not followed by two hex digits.
std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // Both digits must lie inside the text: "%4" stops here, while "%41" goes on to 4 * 16 + 1 =
      // 65, the letter "A".
      if (i + 2 >= text.size()) return std::nullopt;
      int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += plusIsSpace && c == '+' ? ' ' : c;
    }
  }
  return out;
}

// Splits before decoding, so an escaped "&" or "=" stays part of its key or value. "a=1&&b&c=%zz"
// gives (a, "1") and (b, ""): the empty pair is skipped and the bad escape drops c.
std::vector<std::pair<std::string, std::string>> parseQuery(std::string_view raw) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!raw.empty()) {
    auto amp = raw.find('&');
    std::string_view pair = raw.substr(0, amp);
    raw = amp == std::string_view::npos ? std::string_view() : raw.substr(amp + 1);
    if (pair.empty()) continue;
    auto equals = pair.find('=');
    auto key = percentDecode(pair.substr(0, equals), true);
    auto value = percentDecode(
        equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1), true);
    if (key && value) pairs.emplace_back(std::move(*key), std::move(*value));
  }
  return pairs;
}

bool isScheme(std::string_view text) {
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text.front()))) return false;
  for (char c : text)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
      return false;
  return true;
}

}  // namespace

// The view points into the stored field, so it must not outlive these headers or be kept across an
// add.
std::optional<std::string_view> Headers::find(std::string_view name) const {
  for (const auto& [key, value] : fields_)
    if (equalsIgnoreCase(key, name)) return std::string_view(value);
  return std::nullopt;
}

std::string Request::queryValue(std::string_view name) const {
  for (const auto& [key, value] : query)
    if (key == name) return value;
  return {};
}

bool Request::hasQuery(std::string_view name) const {
  for (const auto& [key, value] : query)
    if (key == name) return true;
  return false;
}

std::string Request::param(std::string_view name) const {
  auto it = params.find(name);
  return it == params.end() ? std::string() : it->second;
}

std::string_view targetPath(std::string_view target) {
  // The query goes first, so a "://" inside it cannot be taken for the end of a scheme.
  target = target.substr(0, target.find('?'));
  if (target.empty() || target.front() == '/') return target;
  auto schemeEnd = target.find("://");
  if (schemeEnd == std::string_view::npos || !isScheme(target.substr(0, schemeEnd))) return target;
  std::string_view afterScheme = target.substr(schemeEnd + 3);
  auto slash = afterScheme.find('/');
  return slash == std::string_view::npos ? std::string_view("/") : afterScheme.substr(slash);
}

Request Request::make(std::string method, std::string target, std::string body) {
  Request request;
  request.method = std::move(method);
  request.target = std::move(target);
  request.body = std::move(body);
  // This view points into request.target, so the target must be in place before and stay unchanged
  // while the view is used.
  std::string_view rawPath = targetPath(request.target);
  // A path with a bad escape keeps its raw text; routing decodes segments itself.
  request.path = percentDecode(rawPath, false).value_or(std::string(rawPath));
  auto question = request.target.find('?');
  if (question != std::string::npos) {
    request.rawQuery = request.target.substr(question + 1);
    request.query = parseQuery(request.rawQuery);
  }
  return request;
}

}  // namespace quorvane::http
