/*
 * Answers with the last entries of the audit log as a JSON array, the query choosing how many. A
 * count that is malformed or out of range falls back to the default and is not an error.
 */
#include "api/admin/audit_handlers.hpp"

#include <boost/json/array.hpp>
#include <charconv>
#include <string>

#include "api/common/json_response.hpp"
#include "observe/audit_json.hpp"

namespace quorvane::api {
namespace {

constexpr int kDefaultCount = 100;
constexpr int kMaxCount = 1000;

// A decimal integer with an optional sign, nothing else.
std::optional<long long> decimal(std::string_view text) {
  // from_chars accepts a minus but not a plus, so the plus is removed first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  long long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Comparing end with the end of the text refuses trailing characters: "50x" parses 50 but stops
  // early.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

int auditLogCount(const http::Request& request) {
  // "limit" is what the other list endpoints call it; "n" wins when both come.
  const char* name = request.hasQuery("n") ? "n" : request.hasQuery("limit") ? "limit" : nullptr;
  if (name == nullptr) return kDefaultCount;
  auto n = decimal(request.queryValue(name));
  // Not clamped: 1000 is accepted, but 1001 gives 100.
  if (!n || *n < 1 || *n > kMaxCount) return kDefaultCount;
  return static_cast<int>(*n);
}

http::Response GetAuditLog(audit::Logger* log, const http::Request& request) {
  // Without a logger the list is empty, not an error.
  if (log == nullptr) return answerValue(200, boost::json::array());
  auto entries = log->Tail(auditLogCount(request));
  if (!entries) return faultAnswer("read audit log failed", entries.error());
  boost::json::array out;
  out.reserve(entries->size());
  for (const auto& entry : *entries) out.push_back(audit::toJson(entry));
  return answerValue(200, out);
}

}  // namespace quorvane::api
