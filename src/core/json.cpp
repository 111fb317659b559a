#include "core/json.hpp"

#include <algorithm>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <vector>

namespace quorvane::json {
namespace {

// Boost.JSON leaves these three as they are; outside strings they never
// occur in JSON text, so a plain replacement is exact.
std::string escapeHtmlCharacters(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      default: out += c;
    }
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

}  // namespace

std::string serialize(const boost::json::value& value) {
  return escapeHtmlCharacters(boost::json::serialize(value));
}

std::string serializeIndented(const boost::json::value& value) {
  std::string out;
  writeIndented(value, out, 0);
  return escapeHtmlCharacters(std::move(out));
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
