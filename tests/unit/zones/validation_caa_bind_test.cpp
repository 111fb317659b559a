// The CAA shape check against BIND itself: what the check accepts loads, and
// what it refuses here would stop named from loading the whole zone.

#include <gtest/gtest.h>

#include <string>

#include "sys/process.hpp"
#include "unit/zones/zone_scratch.hpp"
#include "zones/validation.hpp"

namespace quorvane::validation {
namespace {

// One CAA value as written after the type in a zone file, and the verdict expected from both the
// check and BIND.
struct CAACase {
  std::string value;
  bool valid;
  friend std::ostream& operator<<(std::ostream& out, const CAACase& c) { return out << c.value; }
};

class CAAAgainstBindTest : public ::testing::TestWithParam<CAACase> {};

// Writes a minimal zone whose SOA, NS and address records are sound, so that a refusal can be put
// down to the CAA line.
bool bindLoads(const std::filesystem::path& dir, const std::string& caaValue) {
  auto file = dir / "example.com.zone";
  zones::testing::writeText(file,
                            "$TTL 3600\n"
                            "@ IN SOA ns1.example.com. hostmaster.example.com. 1 3600 900 604800 "
                            "300\n"
                            "@ IN NS ns1.example.com.\n"
                            "ns1 IN A 192.0.2.1\n"
                            "@ 3600 IN CAA " +
                                caaValue + "\n");
  // Local integrity mode keeps the tool from looking up names outside the zone, so the outcome
  // depends on the file and not on the network.
  auto result = sys::run(
      sys::ProcessSpec{.argv = {"named-checkzone", "-i", "local", "example.com", file.string()},
                       .capture = sys::Capture::Combined});
  // Failing to run the tool is reported as a test failure of its own; otherwise the false returned
  // below would pass for a refusal by BIND in the cases that expect one.
  EXPECT_TRUE(result) << result.error().message;
  return result && result->ok();
}

// Both verdicts are held against the same flag, so a case passes when the two agree with each
// other and with the table. Without the tool the whole case is skipped, including the half that
// doesn't need it.
TEST_P(CAAAgainstBindTest, CheckAgreesWithNamedCheckzone) {
  if (!sys::lookPath("named-checkzone")) GTEST_SKIP() << "named-checkzone is not installed";
  zones::testing::ScratchMount dir;
  EXPECT_EQ(validateCAA(GetParam().value).has_value(), GetParam().valid);
  EXPECT_EQ(bindLoads(dir.path(), GetParam().value), GetParam().valid);
}

// Refused values include flags above 255 or in hexadecimal, a tag with a hyphen, an unclosed quote
// and text after the closing quote.
INSTANTIATE_TEST_SUITE_P(
    Cases, CAAAgainstBindTest,
    ::testing::Values(CAACase{"0 issue \"letsencrypt.org\"", true},
                      CAACase{"128 issuewild \"ca.example.net; x=1\"", true},
                      CAACase{"0 iodef mailto:security@example.com", true},
                      CAACase{"255 tbs \"say \\\"hi\\\"\"", true},
                      CAACase{"0 ISSUE ca.example.net", true}, CAACase{"letsencrypt.org", false},
                      CAACase{"0 issue", false}, CAACase{"256 issue \"ca.example.net\"", false},
                      CAACase{"0x1 issue x", false}, CAACase{"0 issue-wild x", false},
                      CAACase{"0 issue two words", false}, CAACase{"0 issue \"open", false},
                      CAACase{"0 issue \"a\" b", false}));

}  // namespace
}  // namespace quorvane::validation
