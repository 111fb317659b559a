// named-checkzone as the zone gate runs it, on real files: a verdict on the
// file, or, for a checker that never finishes, an error that is no verdict.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bind/zone_check.hpp"
#include "support/process_scratch.hpp"

namespace quorvane::bind {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kHead =
    "$TTL 300\n@ IN SOA ns1 hostmaster 1 3600 900 604800 300\n@ IN NS ns1\nns1 IN A 192.0.2.1\n";

fs::path zoneFile(const std::string& name, const std::string& text) {
  auto path = test_support::processScratchDir() / name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(CheckZoneFile, VerdictsAndTimeOuts) {
  struct Case {
    const char* label;
    std::string text;
    bool passes;
    ErrorKind kind = ErrorKind::Internal;
    const char* says = "";
  };
  const Case cases[] = {
      {"loads", std::string(kHead) + "www IN A 192.0.2.2\n", true},
      {"refused", std::string(kHead) + "www IN CNAME a\nwww IN A 192.0.2.2\n", false,
       ErrorKind::Internal, "CNAME and other data"},
      // Read as root, /dev/zero never ends and the checker never returns.
      {"never ends", std::string(kHead) + "$INCLUDE /dev/zero\n", false, ErrorKind::Unavailable,
       "named-checkzone timed out after 1 s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto checked = CheckZoneFile("check.test", zoneFile("check.test.zone", c.text), "fail", 1s);
    ASSERT_EQ(checked.has_value(), c.passes) << (checked ? "" : checked.error().message);
    if (c.passes) continue;
    EXPECT_EQ(checked.error().kind, c.kind);
    EXPECT_NE(checked.error().message.find(c.says), std::string::npos) << checked.error().message;
  }
}

}  // namespace
}  // namespace quorvane::bind
