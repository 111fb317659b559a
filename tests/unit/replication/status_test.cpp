/*
 * Checks how serials become states and how states become reports. zoneState compares one pair of
 * serials, overallState condenses a secondary's counts, probeAll sends queries to a local port,
 * and StatusBoard returns what changed since the last publish.
 */
#include "replication/status.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quorvane::replication {
namespace {

TEST(ReplicationStatus, ZoneStates) {
  using S = std::optional<std::uint32_t>;
  struct Case {
    S primary, secondary;
    std::string_view state;
  };
  // Known serials must be equal to count as in sync. Without the primary's serial there is nothing
  // to compare with, so the state is unknown even if the secondary answered.
  const Case cases[] = {
      {5, 5, kInSync},
      {5, 4, kBehind},
      {5, std::nullopt, kBehind},
      {std::nullopt, 5, kUnknown},
      {std::nullopt, std::nullopt, kUnknown},
      {4, 5, kBehind},  // a secondary ahead has another zone than ours
  };
  for (const auto& c : cases) EXPECT_EQ(zoneState(c.primary, c.secondary), c.state);
}

TEST(ReplicationStatus, OverallStates) {
  struct Case {
    std::size_t inSync, behind, unknown;
    std::string_view state;
  };
  // Behind outranks unknown, so {2, 1, 1} is behind and {2, 0, 1} is unknown. With no zones at all
  // the secondary counts as in sync.
  const Case cases[] = {
      {3, 0, 0, kInSync},  {2, 1, 0, kBehind}, {2, 1, 1, kBehind},
      {2, 0, 1, kUnknown}, {0, 0, 0, kInSync},
  };
  for (const auto& c : cases) {
    SecondaryStatus s{.inSync = c.inSync, .behind = c.behind, .unknown = c.unknown};
    EXPECT_EQ(overallState(s), c.state);
  }
}

// A port where nothing listens: the secondary is unreachable, and its zones
// are not asked one by one.
TEST(ReplicationStatus, NothingListeningIsUnreachable) {
  int probe = ::socket(AF_INET, SOCK_DGRAM, 0);
  // Zero initialisation leaves the port at 0, which makes bind pick a free one; getsockname then
  // tells which.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(probe);  // the port is free now: queries get "port unreachable"
  std::vector<std::string> zones = {"a.test", "b.test"};
  auto results = probeAll(zones, "catalog.invalid", {"127.0.0.1", ntohs(address.sin_port)},
                          {{"x", {"127.0.0.1", ntohs(address.sin_port)}}},
                          {.workers = 4,
                           .zoneTimeout = std::chrono::milliseconds(200),
                           .reachTimeout = std::chrono::milliseconds(500)});
  // This must come before the lookups below, because operator[] would insert a default entry for a
  // missing id.
  ASSERT_EQ(results.count("x"), 1u);
  EXPECT_EQ(results["x"].state, kUnreachable);
  // Both zones are still listed for an unreachable secondary, and they count as unknown.
  EXPECT_EQ(results["x"].zones.size(), 2u);
  EXPECT_EQ(results["x"].unknown, 2u);
}

TEST(ReplicationStatus, TheBoardReportsChangesOnce) {
  StatusBoard board;
  // A secondary the board has not seen before is reported as a change from unknown.
  auto first = board.publish({{"x", SecondaryStatus{.state = kInSync}}});
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].from, kUnknown);
  EXPECT_EQ(first[0].to, kInSync);
  EXPECT_TRUE(board.publish({{"x", SecondaryStatus{.state = kInSync}}}).empty());
  auto down = board.publish({{"x", SecondaryStatus{.state = kUnreachable}}});
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0].to, kUnreachable);
  ASSERT_NE(board.get("x"), nullptr);
  board.forget("x");
  EXPECT_EQ(board.get("x"), nullptr);
}

}  // namespace
}  // namespace quorvane::replication
