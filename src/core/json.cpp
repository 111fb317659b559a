#include "core/json.hpp"

#include <algorithm>
#include <array>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <charconv>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/json_text.hpp"

namespace quorvane::json {
namespace {

// Length of the valid UTF-8 sequence at the start of text, 0 when it is not
// one: overlong forms, surrogates and code points past U+10FFFF are invalid.
size_t utf8SequenceLength(std::string_view text) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(0);
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (lead < 0xC2 || lead > 0xF4 || text.size() < length) return 0;
  // The second byte's range depends on the lead; later ones are 80..BF.
  unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  if (byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return length;
}

// Boost.JSON leaves "<", ">", "&", U+2028, U+2029 and invalid UTF-8 as they
// are. Outside strings JSON text is plain ASCII without those three, so one
// pass over the whole text is exact. Each byte of an invalid sequence becomes
// one U+FFFD, so every answer is valid UTF-8 and safe inside a script.
std::string escapeForScripts(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    if (static_cast<unsigned char>(c) < 0x80) {
      switch (c) {
        case '<': out += "\\u003c"; break;
        case '>': out += "\\u003e"; break;
        case '&': out += "\\u0026"; break;
        default: out += c;
      }
      ++i;
      continue;
    }
    size_t length = utf8SequenceLength(text.substr(i));
    std::string_view sequence = text.substr(i, length);
    if (length == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    if (sequence == "\xE2\x80\xA8")
      out += "\\u2028";
    else if (sequence == "\xE2\x80\xA9")
      out += "\\u2029";
    else
      out += sequence;
    i += length;
  }
  return out;
}

void writeIndented(const boost::json::value& value, std::string& out, int depth) {
  auto newline = [&](int d) {
    out += '\n';
    out.append(static_cast<size_t>(d) * 2, ' ');
  };
  if (value.is_object()) {
    const auto& object = value.get_object();
    if (object.empty()) {
      out += "{}";
      return;
    }
    out += '{';
    bool first = true;
    for (const auto& member : object) {
      if (!first) out += ',';
      first = false;
      newline(depth + 1);
      out += boost::json::serialize(boost::json::string(member.key()));
      out += ": ";
      writeIndented(member.value(), out, depth + 1);
    }
    newline(depth);
    out += '}';
  } else if (value.is_array()) {
    const auto& array = value.get_array();
    if (array.empty()) {
      out += "[]";
      return;
    }
    out += '[';
    bool first = true;
    for (const auto& element : array) {
      if (!first) out += ',';
      first = false;
      newline(depth + 1);
      writeIndented(element, out, depth + 1);
    }
    newline(depth);
    out += ']';
  } else {
    out += boost::json::serialize(value);
  }
}

// Bytes written as they are: printable ASCII but the quote, the backslash
// and the characters escaped for pages (<, >, &).
constexpr auto kPlain = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[size_t(c)] = true;
  for (char c : {'"', '\\', '<', '>', '&'}) plain[static_cast<unsigned char>(c)] = false;
  return plain;
}();

size_t plainRun(std::string_view text, size_t from) {
  while (from < text.size() && kPlain[static_cast<unsigned char>(text[from])]) ++from;
  return from;
}

// The escape of the byte or UTF-8 sequence at `i`; returns the bytes read.
size_t appendEscaped(std::string& out, std::string_view text, size_t i) {
  static constexpr char kHex[] = "0123456789abcdef";
  auto c = static_cast<unsigned char>(text[i]);
  if (c >= 0x80) {
    size_t length = utf8SequenceLength(text.substr(i));
    std::string_view sequence = text.substr(i, length);
    if (length == 0)
      out += "\\ufffd";
    else if (sequence == "\xE2\x80\xA8")
      out += "\\u2028";
    else if (sequence == "\xE2\x80\xA9")
      out += "\\u2029";
    else
      out += sequence;
    return length == 0 ? 1 : length;
  }
  switch (c) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\b': out += "\\b"; break;
    case '\f': out += "\\f"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    case '<': out += "\\u003c"; break;
    case '>': out += "\\u003e"; break;
    case '&': out += "\\u0026"; break;
    default:
      if (c < 0x20) {
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xf];
      } else {
        out += char(c);
      }
  }
  return 1;
}

}  // namespace

void appendString(std::string& out, std::string_view text) {
  size_t run = plainRun(text, 0);
  if (run == text.size()) {
    // The usual case in one step: nothing to escape.
    size_t at = out.size();
    out.resize(at + text.size() + 2);
    char* p = out.data() + at;
    *p = '"';
    std::memcpy(p + 1, text.data(), text.size());
    p[text.size() + 1] = '"';
    return;
  }
  out += '"';
  out.append(text.substr(0, run));
  for (size_t i = run; i < text.size();) {
    i += appendEscaped(out, text, i);
    run = plainRun(text, i);
    out.append(text.substr(i, run - i));
    i = run;
  }
  out += '"';
}

void appendInteger(std::string& out, int64_t value) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

void appendKey(std::string& out, std::string_view key) {
  out += '"';
  out += key;
  out += "\":";
}

std::string serialize(const boost::json::value& value) {
  return escapeForScripts(boost::json::serialize(value));
}

std::string serializeIndented(const boost::json::value& value) {
  std::string out;
  writeIndented(value, out, 0);
  return escapeForScripts(out);
}

std::string mustJSON(const boost::json::value& value) {
  try {
    return json::serialize(value);
  } catch (const std::exception&) {
    return R"({"error":"marshal"})";
  }
}

boost::json::object sorted(const boost::json::object& object) {
  std::vector<const boost::json::key_value_pair*> members;
  members.reserve(object.size());
  for (const auto& member : object) members.push_back(&member);
  std::sort(members.begin(), members.end(), [](auto* a, auto* b) { return a->key() < b->key(); });
  boost::json::object out;
  out.reserve(members.size());
  for (const auto* member : members) out.emplace(member->key(), member->value());
  return out;
}

Result<boost::json::value> parse(std::string_view text) {
  boost::system::error_code ec;
  auto value = boost::json::parse(text, ec);
  if (ec) return fail(ec.message());
  return value;
}

}  // namespace quorvane::json
