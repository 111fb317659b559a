// Line ends as BIND reads them: a lone CR ends a line as LF does, CRLF is
// one line end, a CR inside quotes is data, a comment runs to the LF. Each
// file is read by the reader and by named-compilezone; the reader either
// sees exactly the records BIND loads or refuses to rewrite the file.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "sys/process.hpp"
#include "unit/zones/zone_scratch.hpp"
#include "zones/zone_names.hpp"
#include "zones/zone_parser.hpp"

namespace quorvane::zones {
namespace {

constexpr const char* kZone = "cr.test";
constexpr const char* kHead =
    "$TTL 300\n@ IN SOA ns1 hostmaster 1 3600 900 604800 300\n@ IN NS ns1\n"
    "ns1 IN A 192.0.2.1\n";

// "owner TTL type" of every record but the SOA, absolute owners, sorted.
std::vector<std::string> bindView(const std::filesystem::path& file) {
  auto ran = sys::run(
      {.argv = {"named-compilezone", "-i", "local", "-s", "full", "-o", "-", kZone, file.string()},
       .capture = sys::Capture::Stdout,
       .timeLimit = std::chrono::seconds(30)});
  EXPECT_TRUE(ran && ran->ok()) << file;
  std::vector<std::string> out;
  std::istringstream text(ran ? ran->output : "");
  for (std::string line; std::getline(text, line);) {
    std::istringstream fields(line);
    std::string owner, ttl, cls, type;
    fields >> owner >> ttl >> cls >> type;
    if (type != "SOA") out.push_back(owner + " " + ttl + " " + type);
  }
  std::ranges::sort(out);
  return out;
}

std::vector<std::string> readerView(const ZoneParse& parsed) {
  std::vector<std::string> out;
  for (const auto& r : parsed.records) {
    std::string owner = r.Name == "@" ? std::string(kZone) : r.Name + "." + kZone;
    out.push_back(owner + ". " + std::to_string(r.TTL) + " " + r.Type);
  }
  std::ranges::sort(out);
  return out;
}

TEST(LineEnds, ReaderSeesWhatBINDLoads) {
  testing::ScratchMount dir;
  {
    std::ofstream include(dir.path() / "inc.db", std::ios::binary);
    include << "inc IN A 192.0.2.9\n";
  }
  std::string inc = (dir.path() / "inc.db").string();
  struct Case {
    const char* label;
    std::string body;
    const char* refusal;  // what the reader names, or nullptr: it keeps the file
    size_t line = 0;
  };
  const Case cases[] = {
      {"CRLF line ends", "www IN A 192.0.2.2\r\nmail IN A 192.0.2.3\r\n", nullptr},
      {"lone CR between records", "www IN A 192.0.2.2\rmail IN A 192.0.2.3\n", nullptr},
      {"lone CR then a blank owner", "www IN A 192.0.2.2\r IN AAAA 2001:db8::1\n", nullptr},
      {"CR runs", "t IN TXT abc\r\r\r\n\ry 60 IN A 192.0.2.5\n", nullptr},
      {"CR inside parentheses", "www ( IN\rA\r192.0.2.2 )\rx IN A 192.0.2.4\n", nullptr},
      {"CR inside quotes", "t IN TXT \"a\rb\"\r\n", nullptr},
      {"CR inside a comment hides the rest of the line",
       "www IN A 192.0.2.2 ; note\r$INCLUDE " + inc + "\n", nullptr},
      {"lone CR then $TTL", "www IN A 192.0.2.2\r$TTL 60\rx IN A 192.0.2.4\n", nullptr},
      {"lone CR then $INCLUDE", "www IN A 192.0.2.2\r$INCLUDE " + inc + "\n", "$INCLUDE", 5},
      {"lone CR then $GENERATE", "www IN A 192.0.2.2\n\r$GENERATE 1-3 g$ A 192.0.2.$\n",
       "$GENERATE", 6},
      {"CRLF then $INCLUDE", "www IN A 192.0.2.2\r\n$INCLUDE " + inc + "\r\n", "$INCLUDE", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string text = kHead + c.body;
    auto file = dir.path() / "cr.test.zone";
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out << text;
    }
    ZoneParse parsed = parseZoneText(text, kZone);
    ASSERT_FALSE(parsed.error);
    if (c.refusal == nullptr) {
      EXPECT_FALSE(parsed.notRewritable) << parsed.notRewritable->what;
      EXPECT_EQ(readerView(parsed), bindView(file));
    } else {
      ASSERT_TRUE(parsed.notRewritable);
      EXPECT_NE(parsed.notRewritable->what.find(c.refusal), std::string::npos)
          << parsed.notRewritable->what;
      EXPECT_EQ(parsed.notRewritable->line, c.line);
      // BIND does load more than the reader kept: the refusal is needed.
      EXPECT_NE(readerView(parsed), bindView(file));
    }
  }
}

TEST(LineEnds, CRInsideQuotesIsDataAndEscapedCRBeforeLineEndIsRefused) {
  auto quoted = parseZoneText(std::string(kHead) + "t IN TXT \"a\rb\"\n", kZone);
  ASSERT_EQ(quoted.records.size(), 3u);
  EXPECT_EQ(quoted.records.back().Value, "a\rb");

  // BIND refuses a backslash before a CR outside quotes, as before a LF.
  auto escaped = parseZoneText(std::string(kHead) + "w\\\rw IN A 192.0.2.2\n", kZone);
  ASSERT_TRUE(escaped.notRewritable);
  EXPECT_NE(escaped.notRewritable->what.find("backslash"), std::string::npos);
}

}  // namespace
}  // namespace quorvane::zones
