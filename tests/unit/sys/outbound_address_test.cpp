/*
 * Covers sorting IPv4 addresses into unusable, private and public, and finding the local address
 * used to reach a given probe address. The loopback test joins the two by classifying the address
 * it found.
 */
#include "sys/outbound_address.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quorvane::sys {
namespace {

using ::testing::StartsWith;

TEST(ClassifyIPv4, UnusablePrivateAndPublicRanges) {
  struct Case {
    IPv4 address;
    IPv4Kind kind;
  };
  // Rows sit on both sides of range edges: 172.16 and 172.31 are private, while their neighbours
  // 172.15 and 172.32 are public.
  const Case cases[] = {
      {{0, 0, 0, 0}, IPv4Kind::Unusable},     {{127, 0, 0, 1}, IPv4Kind::Unusable},
      {{127, 255, 1, 2}, IPv4Kind::Unusable}, {{169, 254, 10, 1}, IPv4Kind::Unusable},
      {{169, 253, 10, 1}, IPv4Kind::Public},  {{10, 0, 0, 5}, IPv4Kind::Private},
      {{172, 16, 0, 1}, IPv4Kind::Private},   {{172, 31, 255, 254}, IPv4Kind::Private},
      {{172, 15, 0, 1}, IPv4Kind::Public},    {{172, 32, 0, 1}, IPv4Kind::Public},
      {{192, 168, 1, 1}, IPv4Kind::Private},  {{192, 169, 1, 1}, IPv4Kind::Public},
      {{203, 0, 113, 7}, IPv4Kind::Public},   {{11, 0, 0, 1}, IPv4Kind::Public},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classifyIPv4(c.address), c.kind) << formatIPv4(c.address);
  }
}

TEST(OutboundIPv4, LoopbackProbeGivesTheLoopbackSource) {
  // Connecting a UDP socket sends nothing, even to loopback.
  auto address = outboundIPv4("127.0.0.1");
  ASSERT_TRUE(address) << address.error().message;
  EXPECT_EQ(formatIPv4(*address), "127.0.0.1");
  EXPECT_EQ(classifyIPv4(*address), IPv4Kind::Unusable);
}

TEST(OutboundIPv4, ProbeMustBeAnIPv4Address) {
  auto refused = outboundIPv4("2001:db8::1");
  ASSERT_FALSE(refused);
  // Only the prefix is compared, which joins the probe address and port 53 with a colon; the
  // reason after it is left open.
  EXPECT_THAT(refused.error().message, StartsWith("connect udp4 2001:db8::1:53: "));
}

}  // namespace
}  // namespace quorvane::sys
