#pragma once
// Per-method routes with ":name" one-segment parameters, groups with guard
// chains, trailing-slash redirects, one fallback, and the two global layers:
// the access log and the failure guard.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/forwarded_for.hpp"
#include "http/request.hpp"
#include "http/response.hpp"

namespace quorvane::metrics {
struct ServiceMetrics;
}

namespace quorvane::http {

using Handler = std::function<Response(Request&)>;
// A guard answers to stop the chain, or returns nothing to let it go on.
using Guard = std::function<std::optional<Response>(Request&)>;

// A route's guards by what they need. Header guards judge from the request
// line and headers alone: the server runs them before it reads a body, so a
// request they refuse never costs its body. Body guards run once the body
// is in. Recheck guards tell a running stream whether its credentials still
// hold; they run again and again, so they must not count or record anything.
struct GuardChain {
  std::vector<Guard> headers;
  std::vector<Guard> body;
  std::vector<Guard> recheck;
};

class Router {
 public:
  class Group {
   public:
    Group(Router& router, std::string prefix, GuardChain guards)
        : router_(router), prefix_(std::move(prefix)), guards_(std::move(guards)) {}
    void add(std::string_view method, std::string_view path, Handler handler);
    void get(std::string_view path, Handler h) { add("GET", path, std::move(h)); }
    void post(std::string_view path, Handler h) { add("POST", path, std::move(h)); }
    void put(std::string_view path, Handler h) { add("PUT", path, std::move(h)); }
    void del(std::string_view path, Handler h) { add("DELETE", path, std::move(h)); }

   private:
    Router& router_;
    std::string prefix_;
    GuardChain guards_;
  };

  Router();
  ~Router();
  Router(const Router&) = delete;
  Router& operator=(const Router&) = delete;

  // Plain guards run once the body is in.
  void add(std::string_view method, std::string_view path, Handler handler,
           std::vector<Guard> guards = {});
  void add(std::string_view method, std::string_view path, Handler handler, GuardChain guards);
  void get(std::string_view path, Handler h, std::vector<Guard> g = {}) {
    add("GET", path, std::move(h), std::move(g));
  }
  void post(std::string_view path, Handler h, std::vector<Guard> g = {}) {
    add("POST", path, std::move(h), std::move(g));
  }
  void get(std::string_view path, Handler h, GuardChain g) {
    add("GET", path, std::move(h), std::move(g));
  }
  Group group(std::string prefix, std::vector<Guard> guards) {
    return Group(*this, std::move(prefix),
                 GuardChain{.headers = {}, .body = std::move(guards), .recheck = {}});
  }
  Group group(std::string prefix, GuardChain guards) {
    return Group(*this, std::move(prefix), std::move(guards));
  }
  void setFallback(Handler handler);

  // Routing, guards and handler, without the global layers.
  Response route(Request& request) const;

  // What the server calls with the peer as client address: the client
  // address behind trusted proxies is settled first, then the access log and
  // the failure guard run around route().
  Response serve(Request& request) const;

  // What the server calls once a request's headers are in, before its body:
  // the route's header guards. Their refusal comes back (access log written)
  // and the body need not be read; otherwise the request remembers it was
  // screened, so serve() does not run them again once the body is in.
  std::optional<Response> screen(Request& request) const;

  // False once a running stream's request fails a recheck guard of its route.
  bool stillAdmitted(const Request& request) const;

  // Peers for which X-Forwarded-For is believed; none until set.
  void trustProxies(ProxyTrust trust) { proxyTrust_ = std::move(trust); }
  bool trustsProxy(std::string_view peer) const { return proxyTrust_ && proxyTrust_(peer); }

  // Every registered route as "METHOD /path/:param", in registration order.
  std::vector<std::string> routeList() const;

  // Where requests, connections and pool use are counted; none until set.
  void countInto(metrics::ServiceMetrics& metrics) { metrics_ = &metrics; }
  metrics::ServiceMetrics* metrics() const { return metrics_; }

  // True when a route of this method matches the path exactly.
  bool matches(std::string_view method, std::string_view path) const;

  // Bodies sent to paths under pathPrefix take at most bytes; so, with
  // limitUnroutedBodies, do bodies sent where no route matches.
  void limitBodies(std::string pathPrefix, std::uint64_t bytes);
  void limitUnroutedBodies(std::uint64_t bytes) { unroutedBodyLimit_ = bytes; }
  // The limit for a raw request path, when one applies.
  std::optional<std::uint64_t> bodyLimitFor(std::string_view method,
                                            std::string_view rawPath) const;

  // Express routes are cheap and must answer even when every ordinary
  // handler is busy (the health check).
  void markExpress(std::string_view method, std::string_view path);
  bool isExpress(std::string_view method, std::string_view rawPath) const;

 private:
  struct Route;
  const Route* find(std::string_view method, std::string_view path, Request* bindTo) const;
  void finish(const Request& request, Response& response,
              std::chrono::steady_clock::time_point started) const;
  std::vector<std::unique_ptr<Route>> routes_;
  Handler fallback_;
  std::vector<std::pair<std::string, std::uint64_t>> bodyLimits_;
  std::optional<std::uint64_t> unroutedBodyLimit_;
  std::vector<std::string> express_;  // "METHOD /path"
  ProxyTrust proxyTrust_;
  metrics::ServiceMetrics* metrics_ = nullptr;
};

// A request target as the access log writes it: query values left out, since
// they may carry tokens or personal data ("/a?token=x&b" is "/a?token=&b").
std::string loggedTarget(std::string_view target);

// The peer's IP without port.
std::string clientAddressOf(std::string_view peerAddress);

}  // namespace quorvane::http
