#include "http/request.hpp"

#include <strings.h>
#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

namespace quorvane::http {
namespace {

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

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

Request Request::make(std::string method, std::string target, std::string body) {
  Request request;
  request.method = std::move(method);
  request.target = std::move(target);
  request.body = std::move(body);
  auto parsed = boost::urls::parse_origin_form(request.target);
  if (!parsed) {
    // Not a valid origin-form target: keep the raw text; the server refuses
    // such requests before they get here, tests may still build them.
    auto question = request.target.find('?');
    request.path = request.target.substr(0, question);
    if (question != std::string::npos) request.rawQuery = request.target.substr(question + 1);
    return request;
  }
  request.path = parsed->path();
  if (parsed->has_query()) {
    request.rawQuery = parsed->encoded_query();
    for (auto param : parsed->params()) request.query.emplace_back(param.key, param.value);
  }
  return request;
}

}  // namespace quorvane::http
