/*
 * Runs dig for one name and returns the text it prints. The request is read and its type checked
 * against a fixed list before a slot is taken, so a refused request uses none. Once dig has been
 * tried the status is 200, and the "error" member tells success from failure. Text from dig counts
 * as success even when dig exits with an error.
 */
#include "api/tools/lookup_handlers.hpp"

#include <algorithm>
#include <array>

#include "api/common/json_response.hpp"
#include "api/common/request_body.hpp"
#include "api/guards/slot_limit.hpp"
#include "sys/process.hpp"
#include "sys/text.hpp"

namespace quorvane::api {
namespace {

// Compared with the upper-cased type of the request, so entries must be in upper case.
constexpr std::array<std::string_view, 11> kQueryTypes{"A",   "AAAA", "MX",  "TXT", "NS", "CNAME",
                                                       "SOA", "PTR",  "CAA", "SRV", "ANY"};

struct LookupRequest {
  std::string name;
  std::string type;
  std::string server;
};

Result<LookupRequest> bindLookup(std::string_view text) {
  auto body = RequestBody::parse(text);
  if (!body) return std::unexpected(body.error());
  auto name = body->text("name", Need::Required);
  auto type = body->text("type");
  auto server = body->text("server");
  // Reports the first failure in the order name, type, server. The null pointers avoid calling
  // error() on a result that holds a value.
  for (const auto* error : {name ? nullptr : &name.error(), type ? nullptr : &type.error(),
                            server ? nullptr : &server.error()}) {
    if (error) return std::unexpected(*error);
  }
  LookupRequest input{std::string(sys::trimSpace(*name)), std::string(sys::trimSpace(*type)),
                      std::string(sys::trimSpace(*server))};
  // The lambda takes unsigned char because std::toupper is undefined for negative values.
  std::ranges::transform(input.type, input.type.begin(),
                         [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  // Defaults are filled in after trimming, so a type of blanks alone also becomes "A".
  if (input.type.empty()) input.type = "A";
  if (input.server.empty()) input.server = "127.0.0.1";
  return input;
}

struct DigOutcome {
  std::string output;
  std::string error;  // empty when dig ran (or was stopped at the limit)
};

// "-q" makes the name a name even when it looks like an option or a server.
// One try of two seconds: a silent server is reported by dig itself well
// within the process limit.
DigOutcome runDig(const LookupRequest& input, std::chrono::milliseconds limit) {
  // "+noall" clears dig's display flags and the flags after it switch single sections back on, so
  // it must stay ahead of them.
  auto ran = sys::run({.argv = {"dig", "@" + input.server, "-q", input.name, input.type, "+noall",
                                "+answer", "+authority", "+comments", "+time=2", "+tries=1"},
                       .capture = sys::Capture::Combined,
                       .timeLimit = limit});
  if (!ran) return {"", ran.error().message};
  // A run stopped at the limit gives neither text nor error; Lookup then answers "error" false
  // with an empty output.
  if (ran->timedOut) return {};
  std::string output = std::move(ran->output);
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return {std::move(output), ran->ok() ? "" : ran->exitErrorText()};
}

}  // namespace

http::Response Lookup(SlotLimit& lookups, const http::Request& request,
                      std::chrono::milliseconds limit) {
  auto input = bindLookup(request.body);
  if (!input) return answer(400, {{"error", "name is required"}});
  if (std::ranges::find(kQueryTypes, input->type) == kQueryTypes.end())
    return answer(400, {{"error", "unsupported query type: " + input->type}});
  // Held until this function returns, so it covers the whole dig run.
  auto slot = lookups.tryTake();
  if (!slot) {
    auto busy = errorAnswer("too many lookups at once",
                            Error{"try again in a few seconds", ErrorKind::Unavailable});
    busy.header("Retry-After", "2");
    return busy;
  }
  DigOutcome outcome = runDig(*input, limit);
  // This is the case when dig could not be started: the output is empty and the launch error is
  // shown after "dig: ".
  if (!outcome.error.empty() && outcome.output.empty())
    return answer(200, {{"error", true}, {"output", "dig: " + outcome.error}});
  return answer(200, {{"error", false}, {"output", outcome.output}});
}

}  // namespace quorvane::api
