/*
 * Translates between Beast messages and the service's own Request and Response, and builds the
 * fixed answers for refused requests. requestOf works inward; copyHeaders and closingResponse work
 * outward, while refusal and bodyTooLarge share closingAnswer. The body must be set before
 * prepare_payload, which derives Content-Length from it.
 */
#include "http/wire.hpp"

#include <fmt/format.h>

#include <ctime>

namespace quorvane::http::wire {
namespace {

// CR and LF end a header line, so a value such as "a\r\nX: b" would otherwise become two headers.
bool safeHeaderText(std::string_view text) {
  return text.find_first_of("\r\n") == std::string_view::npos;
}

std::string httpDate() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  // The formatted date takes 29 characters plus the terminator, which fits easily.
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return text;
}

// Picks the largest unit that divides exactly, so the stated limit is never rounded: 8,388,608
// gives "8 MiB", 10,240 gives "10 KiB" and 1,536 gives "1536 bytes".
std::string sizeText(std::uint64_t bytes) {
  if (bytes % (1u << 20) == 0) return fmt::format("{} MiB", bytes >> 20);
  if (bytes % (1u << 10) == 0) return fmt::format("{} KiB", bytes >> 10);
  return fmt::format("{} bytes", bytes);
}

bhttp::response<bhttp::string_body> closingAnswer(int status, unsigned version,
                                                  std::string_view type, std::string body) {
  bhttp::response<bhttp::string_body> message(static_cast<bhttp::status>(status), version);
  message.set(bhttp::field::content_type, type);
  message.set(bhttp::field::connection, "close");
  message.set("X-Content-Type-Options", "nosniff");
  message.set(bhttp::field::date, httpDate());
  message.body() = std::move(body);
  message.prepare_payload();
  return message;
}

}  // namespace

Request requestOf(const bhttp::request_header<>& header, const std::string& peer) {
  Request request =
      Request::make(std::string(header.method_string()), std::string(header.target()));
  // A field the client repeats is added once per occurrence, in the order received.
  for (const auto& field : header)
    request.headers.add(std::string(field.name_string()), std::string(field.value()));
  request.clientAddress = peer;
  return request;
}

bhttp::response<bhttp::string_body> closingResponse(Response response, unsigned version) {
  bhttp::response<bhttp::string_body> message(static_cast<bhttp::status>(response.status), version);
  copyHeaders(response, message.base());
  message.body() = std::move(response.body);
  message.keep_alive(false);
  message.prepare_payload();
  return message;
}

void copyHeaders(const Response& from, bhttp::fields& to) {
  for (const auto& [name, value] : from.headers) {
    // A header that would split the response is dropped, never written.
    if (name.empty() || !safeHeaderText(name) || !safeHeaderText(value)) continue;
    // insert keeps repeated names, so two Set-Cookie headers both go out; set would leave only the
    // last.
    to.insert(name, value);
  }
  // Replaces a Date copied from the response, so just one is sent.
  to.set(bhttp::field::date, httpDate());
}

bhttp::response<bhttp::string_body> refusal(int status, unsigned version,
                                            std::string_view retryAfter) {
  constexpr auto json = "application/json; charset=utf-8";
  bhttp::response<bhttp::string_body> message;
  // A status without a case of its own is sent as 503, whatever number was passed.
  switch (status) {
    case 400:
      message = closingAnswer(400, version, "text/plain; charset=utf-8", "400 Bad Request");
      break;
    case 431:
      message = closingAnswer(431, version, "text/plain; charset=utf-8",
                              "431 Request Header Fields Too Large");
      break;
    case 429:
      message = closingAnswer(
          429, version, json,
          R"({"code":"TOO_MANY_CONNECTIONS","detail":"this client has too many open connections","error":"too many connections"})");
      break;
    default:
      message = closingAnswer(
          503, version, json,
          R"({"code":"SERVER_BUSY","detail":"the server is at its limit of connections or requests in progress","error":"server busy, try again shortly"})");
  }
  // An empty value means that no Retry-After header is sent.
  if (!retryAfter.empty()) message.set(bhttp::field::retry_after, retryAfter);
  return message;
}

// The doubled braces are fmt's escape for literal JSON braces; only the single pair is filled in,
// so a limit of 1,048,576 reads "limited to 1 MiB".
bhttp::response<bhttp::string_body> bodyTooLarge(std::uint64_t limit, unsigned version) {
  return closingAnswer(
      413, version, "application/json; charset=utf-8",
      fmt::format(
          R"({{"detail":"request bodies are limited to {}","error":"request body too large"}})",
          sizeText(limit)));
}

}  // namespace quorvane::http::wire
