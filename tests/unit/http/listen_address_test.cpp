/*
 * Checks which listen addresses may be stored in the settings, with a table of texts and the port
 * each should yield, or nothing where the text must be refused.
 */
#include "http/listen_address.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quorvane::http {
namespace {

// An IPv6 host needs brackets, as ::1:80 alone would not show where the address ends and the port
// begins.
TEST(ListenAddress, OnlyHostPortOrPortWithAPortFrom1To65535IsAStorableAddress) {
  struct Case {
    const char* text;
    std::optional<std::uint16_t> port;  // nothing: refused
  } cases[] = {
      {":8085", 8085},
      {"0.0.0.0:443", 443},
      {"[::1]:8085", 8085},
      {"[2001:db8::1]:1", 1},
      {"localhost:65535", 65535},
      {"dns.example.com:8085", 8085},
      {"1:65535", std::nullopt},  // a port range, not a host
      {":0", std::nullopt},
      {":65536", std::nullopt},
      {":-1", std::nullopt},
      {":80a", std::nullopt},
      {":", std::nullopt},
      {"8085", std::nullopt},
      {"host name:80", std::nullopt},
      {"a,b:80", std::nullopt},
      {"[not-an-ip]:80", std::nullopt},
      {"::1:80", std::nullopt},
      {"-j ACCEPT:80", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto port = settingsListenPort(c.text);
    EXPECT_EQ(port.has_value(), c.port.has_value()) << (port ? "" : port.error().message);
    // The ports are compared only when both sides have one; a mismatch in that is already reported
    // above.
    if (port && c.port) {
      EXPECT_EQ(*port, *c.port);
    }
  }
  // Port 0, any free port, is for the server itself (tests), never for settings.
  EXPECT_TRUE(parseListenAddress("127.0.0.1:0"));
  EXPECT_EQ(settingsListenPort(":0").error().message, "port must be from 1 to 65535");
  // The port 65535 is valid in itself, so the refusal has to name the host.
  EXPECT_EQ(settingsListenPort("1:65535").error().message, "invalid host \"1\"");
}

}  // namespace
}  // namespace quorvane::http
