/*
 * Matches requests to routes and runs them through guards to a handler. serve resolves the client
 * address, calls route, turns an exception into a bare 500 and lets finish add the last header,
 * the metrics and the log line. screen can run before it to apply the header guards alone; it
 * marks the request so that serve repeats neither them nor the address step. stillAdmitted asks
 * the recheck guards again later. Registration takes no lock, so it must be over before other
 * threads look up routes.
 */
#include "http/router.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <boost/url/decode_view.hpp>
#include <chrono>
#include <exception>

#include "http/recovery.hpp"
#include "metrics/service_metrics.hpp"

namespace quorvane::http {
namespace {

struct Segment {
  std::string text;  // literal text, or the parameter name
  bool isParam = false;
};

// A trailing slash yields an empty last part: "/a/" gives "a" and "", "/" gives one empty part.
// That makes "/a" and "/a/" different routes. Text without a leading slash gives no parts.
std::vector<std::string_view> splitPath(std::string_view path) {
  std::vector<std::string_view> parts;
  if (path.empty() || path.front() != '/') return parts;
  size_t start = 1;
  while (true) {
    size_t slash = path.find('/', start);
    parts.push_back(path.substr(start, slash == std::string_view::npos ? slash : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return parts;
}

// Runs on single segments after the split, so an escaped slash stays inside its segment. Text with
// a bad escape is returned raw.
std::string decodeSegment(std::string_view raw) {
  auto decoded = boost::urls::make_pct_string_view(raw);
  if (!decoded) return std::string(raw);
  std::string out;
  out.reserve(raw.size());
  for (char c : boost::urls::decode_view(*decoded)) out += c;
  return out;
}

}  // namespace

// Keeps parameter names but leaves out their values, so these do not end up in the log:
// "/x?token=abc&y" becomes "/x?token=&y". A pair without "=" is logged whole.
std::string loggedTarget(std::string_view target) {
  auto question = target.find('?');
  if (question == std::string_view::npos) return std::string(target);
  std::string logged(target.substr(0, question + 1));
  std::string_view query = target.substr(question + 1);
  bool first = true;
  while (!query.empty() || first) {
    auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    if (!first) logged += '&';
    first = false;
    auto equals = pair.find('=');
    logged += pair.substr(0, equals);
    if (equals != std::string_view::npos) logged += '=';
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return logged;
}

struct Router::Route {
  std::string method;
  std::vector<Segment> segments;
  GuardChain guards;
  Handler handler;

  // Literal segments outrank parameters, position by position.
  bool outranks(const Route& other) const {
    // Both routes must have the same number of segments, which find ensures. The first position
    // where they differ in kind decides: "/a/:id" beats "/:x/b".
    for (size_t i = 0; i < segments.size(); ++i)
      if (segments[i].isParam != other.segments[i].isParam) return !segments[i].isParam;
    return false;
  }
};

// Defined here because Route is complete only in this file, and destroying the owned routes needs
// the full type.
Router::Router() = default;
Router::~Router() = default;

void Router::Group::add(std::string_view method, std::string_view path, Handler handler) {
  router_.add(method, prefix_ + std::string(path), std::move(handler), guards_);
}

void Router::add(std::string_view method, std::string_view path, Handler handler,
                 std::vector<Guard> guards) {
  // Plain guards go into the body group: screen does not run them, and with recheck empty
  // stillAdmitted accepts the route without asking.
  add(method, path, std::move(handler),
      GuardChain{.headers = {}, .body = std::move(guards), .recheck = {}});
}

void Router::add(std::string_view method, std::string_view path, Handler handler,
                 GuardChain guards) {
  auto route = std::make_unique<Route>();
  route->method = method;
  for (auto part : splitPath(path)) {
    bool isParam = !part.empty() && part.front() == ':';
    route->segments.push_back({std::string(isParam ? part.substr(1) : part), isParam});
  }
  route->guards = std::move(guards);
  route->handler = std::move(handler);
  routes_.push_back(std::move(route));
}

void Router::setFallback(Handler handler) {
  fallback_ = std::move(handler);
}

const Router::Route* Router::find(std::string_view method, std::string_view rawPath,
                                  Request* bindTo) const {
  auto parts = splitPath(rawPath);
  const Route* best = nullptr;
  for (const auto& route : routes_) {
    if (route->method != method || route->segments.size() != parts.size()) continue;
    bool ok = true;
    for (size_t i = 0; ok && i < parts.size(); ++i) {
      const auto& segment = route->segments[i];
      // A parameter needs at least one character, so "/users/" does not match "/users/:id".
      // Literals are compared decoded: "/%61" matches "/a".
      ok = segment.isParam ? !parts[i].empty() : decodeSegment(parts[i]) == segment.text;
    }
    // Between equal ranks the route added first stays.
    if (ok && (!best || route->outranks(*best))) best = route.get();
  }
  // Parameters are bound only once the winner is known, so a losing candidate leaves none behind
  // in the request.
  if (best && bindTo) {
    for (size_t i = 0; i < parts.size(); ++i)
      if (best->segments[i].isParam)
        bindTo->params[best->segments[i].text] = decodeSegment(parts[i]);
  }
  return best;
}

std::vector<std::string> Router::routeList() const {
  std::vector<std::string> list;
  for (const auto& route : routes_) {
    std::string line = route->method + " ";
    for (const auto& segment : route->segments)
      line += (segment.isParam ? "/:" : "/") + segment.text;
    if (route->segments.empty()) line += "/";
    list.push_back(std::move(line));
  }
  return list;
}

bool Router::matches(std::string_view method, std::string_view path) const {
  return find(method, path, nullptr) != nullptr;
}

void Router::limitBodies(std::string pathPrefix, std::uint64_t bytes) {
  bodyLimits_.emplace_back(std::move(pathPrefix), bytes);
}

std::optional<std::uint64_t> Router::bodyLimitFor(std::string_view method,
                                                  std::string_view rawPath) const {
  // The first prefix added that fits wins, so a narrow one must be added before a broader one. The
  // test is on raw text, not segments: "/api" also covers "/apix".
  for (const auto& [prefix, bytes] : bodyLimits_)
    if (rawPath.starts_with(prefix)) return bytes;
  if (unroutedBodyLimit_ && !find(method, rawPath, nullptr)) return unroutedBodyLimit_;
  return std::nullopt;
}

void Router::markExpress(std::string_view method, std::string_view path) {
  express_.push_back(std::string(method) + " " + std::string(path));
}

bool Router::isExpress(std::string_view method, std::string_view rawPath) const {
  // An exact comparison with the undecoded path: a ":name" in a marked path is plain text here,
  // not a parameter.
  std::string key = std::string(method) + " " + std::string(rawPath);
  return std::find(express_.begin(), express_.end(), key) != express_.end();
}

// Runs header guards, body guards and handler in that order; the first guard that returns a
// response ends the request.
Response Router::route(Request& request) const {
  std::string_view rawPath = targetPath(request.target);
  if (const Route* route = find(request.method, rawPath, &request)) {
    if (!request.context.screened)
      for (const auto& guard : route->guards.headers)
        if (auto stop = guard(request)) return std::move(*stop);
    for (const auto& guard : route->guards.body)
      if (auto stop = guard(request)) return std::move(*stop);
    return route->handler(request);
  }
  // Tries the path with its trailing slash removed or added. The redirect is sent only when that
  // path has a route, so it cannot bounce back and forth. "/" itself has no other form.
  if (rawPath.size() > 1) {
    std::string other = rawPath.back() == '/' ? std::string(rawPath.substr(0, rawPath.size() - 1))
                                              : std::string(rawPath) + "/";
    if (find(request.method, other, nullptr)) {
      if (!request.rawQuery.empty()) other += "?" + request.rawQuery;
      // 307 makes the client repeat the same method and body, which a 301 does not guarantee for
      // anything but GET.
      return Response::redirect(request.method == "GET" ? 301 : 307, std::move(other));
    }
  }
  if (fallback_) return fallback_(request);
  return Response::bytes(404, "text/plain; charset=utf-8", "404 page not found");
}

Response Router::serve(Request& request) const {
  auto started = std::chrono::steady_clock::now();
  Response response;
  try {
    // Once, before anything reads it: guards, handlers, audit and access log.
    if (!request.context.screened)
      request.clientAddress = forwardedClient(request.clientAddress, request.headers, proxyTrust_);
    response = route(request);
  } catch (...) {
    reportRecovered("handler");
    // Replaces whatever was there, so no detail of the failure reaches the client; the report goes
    // to standard error.
    response = Response::empty(500);
  }
  finish(request, response, started);
  return response;
}

std::optional<Response> Router::screen(Request& request) const {
  auto started = std::chrono::steady_clock::now();
  std::optional<Response> refused;
  try {
    // Must happen once per request: a second pass would treat the resolved client as the peer and
    // ask trust about it.
    request.clientAddress = forwardedClient(request.clientAddress, request.headers, proxyTrust_);
    if (const Route* route = find(request.method, targetPath(request.target), &request)) {
      for (const auto& guard : route->guards.headers)
        if ((refused = guard(request))) break;
    }
  } catch (...) {
    reportRecovered("guard");
    // A guard that throws refuses the request instead of letting it through.
    refused = Response::empty(500);
  }
  request.context.screened = true;
  // A refusal is logged and counted here, so giving the same request to serve as well would record
  // it twice. A pass is left for serve to record.
  if (refused) finish(request, *refused, started);
  return refused;
}

bool Router::stillAdmitted(const Request& request) const {
  // No binding here: the request is const, and its parameters come from the earlier lookup.
  const Route* route = find(request.method, targetPath(request.target), nullptr);
  if (!route || route->guards.recheck.empty()) return true;
  // Guards may note things in the request; the stream's own stays as it was.
  Request probe = request;
  try {
    for (const auto& guard : route->guards.recheck)
      if (guard(probe)) return false;
  } catch (...) {
    reportRecovered("guard");
    // A failing guard counts as a refusal here as well.
    return false;
  }
  return true;
}

void Router::finish(const Request& request, Response& response,
                    std::chrono::steady_clock::time_point started) const {
  // The time runs up to the handler's return. A stream's producer has not been called by then, so
  // its running time is not included.
  auto elapsed = std::chrono::steady_clock::now() - started;
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
  if (metrics_) metrics_->requests.record(request.path, response.status, elapsed);
  // Browsers must take every answer as the type it says it is.
  if (response.headerValue("X-Content-Type-Options").empty())
    response.header("X-Content-Type-Options", "nosniff");
  // One finished line goes out in one call. Dividing by 1000.0 keeps the fraction: 1234
  // microseconds print as "1.234ms".
  writeAll(1, fmt::format("[HTTP] {} | {:3d} | {:>10} | {:>15} | {:<7} \"{}\"\n", logClock(),
                          response.status, fmt::format("{:.3f}ms", micros / 1000.0),
                          request.clientAddress, request.method, loggedTarget(request.target)));
}

std::string clientAddressOf(std::string_view peerAddress) {
  // "[::1]:port" or "1.2.3.4:port"; a bare address stays as it is.
  if (!peerAddress.empty() && peerAddress.front() == '[') {
    auto close = peerAddress.find(']');
    if (close != std::string_view::npos) return std::string(peerAddress.substr(1, close - 1));
  }
  auto colon = peerAddress.rfind(':');
  if (colon != std::string_view::npos && peerAddress.find(':') == colon)
    return std::string(peerAddress.substr(0, colon));
  return std::string(peerAddress);
}

}  // namespace quorvane::http
