/*
 * Builds the common kinds of answer and looks up their headers. Each factory fills a fresh
 * Response, whose status is 200 unless one is passed in. Handlers can go on adding headers to the
 * result.
 */
#include "http/response.hpp"

#include <strings.h>

namespace quorvane::http {

// Returns the first match, as a view into this response. Empty text means either a missing header
// or an empty value.
std::string_view Response::headerValue(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (key.size() == name.size() && strncasecmp(key.data(), name.data(), key.size()) == 0)
      return value;
  return {};
}

Response Response::bytes(int status, std::string contentType, std::string body) {
  Response response;
  response.status = status;
  response.headers.emplace_back("Content-Type", std::move(contentType));
  response.body = std::move(body);
  return response;
}

Response Response::jsonText(int status, std::string json) {
  return bytes(status, "application/json; charset=utf-8", std::move(json));
}

Response Response::empty(int status) {
  Response response;
  response.status = status;
  return response;
}

Response Response::redirect(int status, std::string location) {
  Response response;
  response.status = status;
  response.headers.emplace_back("Location", std::move(location));
  return response;
}

// Only stores the producer; nothing is written until whoever sends the response calls it with a
// writer.
Response Response::eventStream(std::function<void(StreamWriter&)> produce) {
  Response response;
  response.headers.emplace_back("Content-Type", "text/event-stream");
  response.headers.emplace_back("Cache-Control", "no-cache");
  response.headers.emplace_back("Connection", "keep-alive");
  response.stream = std::move(produce);
  return response;
}

}  // namespace quorvane::http
