#pragma once
// A request as handlers see it: plain values, no socket.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cancel_signal.hpp"
#include "core/token_scope.hpp"

namespace quorvane::http {

// Header names compare without regard to case; values are kept as sent.
class Headers {
 public:
  void add(std::string name, std::string value) {
    fields_.emplace_back(std::move(name), std::move(value));
  }
  // The first value of the header, or nothing.
  std::optional<std::string_view> find(std::string_view name) const;
  // The first value, or empty text.
  std::string_view get(std::string_view name) const { return find(name).value_or(""); }
  const std::vector<std::pair<std::string, std::string>>& all() const { return fields_; }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

// Per-request values set by guards for later readers (the audit identity).
struct RequestContext {
  std::optional<std::string> auditUser;
  std::optional<std::string> auditIP;
  // What the credential may touch; null: everything.
  std::shared_ptr<const TokenScope> scope;
  // Set once the router's header guards have let the request pass.
  bool screened = false;
};

struct Request {
  std::string method;                                      // upper case, as sent
  std::string target;                                      // raw request target: path and query
  std::string path;                                        // URL-decoded path
  std::string rawQuery;                                    // text after "?", undecoded
  std::vector<std::pair<std::string, std::string>> query;  // decoded pairs in order
  std::map<std::string, std::string, std::less<>> params;  // decoded ":name" values
  Headers headers;
  std::string body;
  std::string clientAddress;  // peer IP without port
  RequestContext context;
  std::shared_ptr<CancelSignal> cancel = std::make_shared<CancelSignal>();

  // The first value of a query parameter, or empty text.
  std::string queryValue(std::string_view name) const;
  bool hasQuery(std::string_view name) const;
  std::string param(std::string_view name) const;

  // Builds a request from a method and raw target, decoding path and query.
  // The query is read leniently: a pair with a bad escape is dropped, the
  // others are kept.
  static Request make(std::string method, std::string target, std::string body = {});
};

// The undecoded path of a request target without its query: the target up to
// "?" in origin form, the part after scheme and authority in absolute form
// ("http://host/a" is "/a", "http://host" is "/").
std::string_view targetPath(std::string_view target);

}  // namespace quorvane::http
