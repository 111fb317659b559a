// named-checkzone's real output on files with faults, told per record.

#include "bind/check_message.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <unistd.h>

#include "bind/zone_check.hpp"
#include "sys/process.hpp"

namespace quorvane::bind {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Two lines with the TTL and the SOA but no NS record, so every body has to bring its own or the
// zone would fail for that instead.
constexpr std::string_view kHead =
    "$TTL 3600\n@ IN SOA ns1.shop.test. hostmaster.shop.test. ( 1 3600 600 86400 3600 )\n";

TEST(CheckMessage, NamesTheRecordAndNeverTheFileOrALineTwice) {
  // The test needs the real tool, so a machine without it skips instead of failing.
  if (!sys::lookPath("named-checkzone")) GTEST_SKIP() << "named-checkzone is not installed";
  struct Case {
    std::string body;
    std::string told;  // one line of the explanation
  };
  // Only the first case names a server inside the zone, where the missing address is the fault.
  // The others use one in example.net, which keeps that complaint out of their output.
  const Case cases[] = {
      {"@ IN NS ns1.shop.test.\n", "NS 'ns1.shop.test' has no address records (A or AAAA)"},
      {"@ IN NS ns1.example.net.\nwww 3600 IN CNAME web.example.net.\nwww 3600 IN A 192.0.2.1\n",
       "www A: CNAME and other data"},
      {"@ IN NS ns1.example.net.\nbad_name 3600 IN MX 10 mail.example.net.\n",
       "bad_name MX: bad owner name (check-names)"},
      {"@ IN NS ns1.example.net.\nx 3600 IN A 1.2.3\n", "x A: near '1.2.3': bad dotted quad"},
  };
  // The process id keeps runs going on at the same time out of each other's directory.
  auto dir =
      std::filesystem::temp_directory_path() / ("check-message-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto file = dir / "shop.test.zone";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    std::string text = std::string(kHead) + c.body;
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // tool reads it.
    std::ofstream(file) << text;
    auto checked = CheckZoneFile("shop.test", file, "fail");
    ASSERT_FALSE(checked);
    auto told = explainCheckOutput(checked.error().message, file.string(), text, "shop.test");
    EXPECT_THAT(told.text, HasSubstr(c.told));
    EXPECT_THAT(told.text, Not(HasSubstr(dir.string())));
    EXPECT_THAT(told.text, Not(HasSubstr("not loaded due to errors")));
    std::set<std::string> seen;
    std::istringstream lines(told.text);
    // insert reports false for a line already in the set, which is how a repeated line fails.
    for (std::string line; std::getline(lines, line);)
      EXPECT_TRUE(seen.insert(line).second) << line;
    // Must stay an ASSERT, as back() on an empty vector is undefined. The closing summary is
    // dropped from `text` but kept as the last entry of `lines`.
    ASSERT_FALSE(told.lines.empty());
    EXPECT_THAT(told.lines.back(), HasSubstr("not loaded due to errors"));
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quorvane::bind
