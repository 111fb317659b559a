/*
 * Checks which client address a request is credited with when it comes through proxies.
 * forwardedAddress reads one element of an X-Forwarded-For value, forwardedClient weighs the whole
 * list against a trust predicate, and the router puts the result into the request before guards
 * and handler see it. The last test covers the connection table, where a trusted proxy is exempt
 * from the per-client cap.
 */
#include "http/forwarded_for.hpp"

#include <gtest/gtest.h>

#include <set>

#include "http/connection_table.hpp"
#include "http/router.hpp"

namespace quorvane::http {
namespace {

// The predicate owns its set, so it can outlive this call. It compares addresses as text, so they
// must be spelled the same way on both sides.
ProxyTrust trusting(std::set<std::string, std::less<>> proxies) {
  return [proxies = std::move(proxies)](std::string_view address) {
    return proxies.contains(address);
  };
}

TEST(ForwardedFor, ReadsElementsAsAddresses) {
  struct Case {
    std::string element;
    std::optional<std::string> address;
  };
  const std::vector<Case> cases = {
      {"203.0.113.9", "203.0.113.9"},
      {"  203.0.113.9\t", "203.0.113.9"},
      {"203.0.113.9:4711", "203.0.113.9"},
      {"2001:db8::1", "2001:db8::1"},
      {"2001:DB8:0:0::1", "2001:db8::1"},
      {"[2001:db8::1]", "2001:db8::1"},
      {"[2001:db8::1]:443", "2001:db8::1"},
      {"::ffff:192.0.2.1", "192.0.2.1"},
      {"unknown", std::nullopt},
      {"_hidden", std::nullopt},
      {"", std::nullopt},
      {"203.0.113.9:http", std::nullopt},
      {"[2001:db8::1]x", std::nullopt},
      {"203.0.113", std::nullopt},
      {"host.example:80", std::nullopt},
  };
  // Equal addresses must come out in one spelling, or a trust lookup by text would miss them:
  // 2001:DB8:0:0::1 becomes 2001:db8::1, and an IPv4-mapped address becomes plain IPv4.
  for (const auto& c : cases) EXPECT_EQ(forwardedAddress(c.element), c.address) << c.element;
}

TEST(ForwardedFor, BelievesTheHeaderOnlyFromTrustedPeers) {
  struct Case {
    std::string name;
    std::string peer;
    std::vector<std::string> headers;  // X-Forwarded-For values, in order
    std::string client;
  };
  // 10.0.0.1 and 10.0.0.2 are the trusted proxies.
  const std::vector<Case> cases = {
      {"untrusted peer", "198.51.100.4", {"203.0.113.9"}, "198.51.100.4"},
      {"trusted peer, one hop", "10.0.0.1", {"203.0.113.9"}, "203.0.113.9"},
      {"rightmost untrusted wins",
       "10.0.0.1",
       {"192.0.2.66, 203.0.113.9, 10.0.0.2"},
       "203.0.113.9"},
      {"headers join in order", "10.0.0.1", {"192.0.2.66", "203.0.113.9,10.0.0.2"}, "203.0.113.9"},
      {"all trusted: the leftmost", "10.0.0.1", {"10.0.0.2, 10.0.0.1"}, "10.0.0.2"},
      {"no header", "10.0.0.1", {}, "10.0.0.1"},
      {"garbage stops at the proxy that vouched",
       "10.0.0.1",
       {"203.0.113.9, unknown, 10.0.0.2"},
       "10.0.0.2"},
      {"garbage right at the peer", "10.0.0.1", {"nonsense"}, "10.0.0.1"},
      {"ports and brackets", "10.0.0.1", {"[2001:db8::7]:5000"}, "2001:db8::7"},
  };
  for (const auto& c : cases) {
    Headers headers;
    headers.add("Accept", "*/*");
    for (const auto& value : c.headers) headers.add("x-forwarded-for", value);
    EXPECT_EQ(forwardedClient(c.peer, headers, trusting({"10.0.0.1", "10.0.0.2"})), c.client)
        << c.name;
  }
}

TEST(ForwardedFor, NoTrustKeepsThePeer) {
  Headers headers;
  headers.add("X-Forwarded-For", "203.0.113.9");
  // A default-constructed predicate counts as trusting nobody, just like one with an empty set.
  EXPECT_EQ(forwardedClient("10.0.0.1", headers, ProxyTrust{}), "10.0.0.1");
  EXPECT_EQ(forwardedClient("10.0.0.1", headers, trusting({})), "10.0.0.1");
}

TEST(ForwardedFor, TheRouterSettlesTheClientBeforeGuardsAndHandlers) {
  Router router;
  std::string seenByGuard;
  router.get("/ip", [](Request& r) { return Response::bytes(200, "text/plain", r.clientAddress); },
             {[&seenByGuard](Request& r) -> std::optional<Response> {
               seenByGuard = r.clientAddress;
               return std::nullopt;
             }});
  router.trustProxies(trusting({"10.0.0.1"}));
  Request request = Request::make("GET", "/ip");
  request.clientAddress = "10.0.0.1";
  request.headers.add("X-Forwarded-For", "203.0.113.9");
  EXPECT_EQ(router.serve(request).body, "203.0.113.9");
  EXPECT_EQ(seenByGuard, "203.0.113.9");
  EXPECT_TRUE(router.trustsProxy("10.0.0.1"));
  EXPECT_FALSE(router.trustsProxy("203.0.113.9"));
}

TEST(ConnectionCap, ATrustedProxyIsNotHeldToThePerClientCap) {
  // Four connections overall, one per client. The refused second attempt takes no slot, so three
  // more admitted with false, which lifts the per-client cap, fill the table and the next one
  // meets the overall cap.
  auto table = std::make_shared<ConnectionTable>(4, 1, 8);
  auto first = table->admit("10.0.0.1");
  EXPECT_EQ(first.admission, Admission::Admitted);
  EXPECT_EQ(table->admit("10.0.0.1").admission, Admission::ClientFull);
  auto second = table->admit("10.0.0.1", false);
  auto third = table->admit("10.0.0.1", false);
  EXPECT_EQ(second.admission, Admission::Admitted);
  EXPECT_EQ(third.admission, Admission::Admitted);
  auto fourth = table->admit("10.0.0.1", false);
  EXPECT_EQ(fourth.admission, Admission::Admitted);
  EXPECT_EQ(table->admit("10.0.0.1", false).admission, Admission::ServerFull)
      << "the overall cap still holds";
  EXPECT_EQ(table->open(), 4u);
  // An admitted result holds its slot while it lives, hence the named variables above; overwriting
  // one frees its place.
  second = {};
  EXPECT_EQ(table->open(), 3u);
}

}  // namespace
}  // namespace quorvane::http
