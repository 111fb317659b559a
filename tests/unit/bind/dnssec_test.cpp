/*
 * Covers the way DNSSEC keys are found on disk and turned into DS records. File names give zone,
 * algorithm and tag, the comments in a key file give its times, and the flags or a .state file
 * give its role; ListKeys combines these into a sorted list that BuildDS takes as input. Most
 * tests use handwritten key files, while one runs dnssec-keygen to get keys a DS record can be
 * computed from.
 */
#include "bind/dnssec.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/process_scratch.hpp"
#include "sys/process.hpp"

namespace quorvane::bind {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

TEST(DnssecKeys, KeyFileNames) {
  struct Case {
    std::string name;
    bool ok;
    std::string zone;
    int algorithm, tag;
  };
  // The name has to be split from its right end, because a zone may itself contain ".+", as in
  // "a.+b.example". One dot before the algorithm belongs to the separator, so "example.com.."
  // keeps the other in its zone and a name without that dot is refused. Leading zeros go: 013 is
  // 13 and 00042 is 42.
  const Case cases[] = {
      {"Kexample.com.+013+12345.key", true, "example.com", 13, 12345},
      {"Kexample.com+013+12345.key", false, "", 0, 0},
      {"Ka.+b.example.+008+00042.key", true, "a.+b.example", 8, 42},
      {"Kexample.com..+013+7.key", true, "example.com.", 13, 7},
      {"Kexample.com.+013+12345.private", false, "", 0, 0},
      {"Kexample.com.+13+x.key", false, "", 0, 0},
      {"example.com.+013+1.key", false, "", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto parsed = parseKeyFileName(c.name);
    ASSERT_EQ(parsed.has_value(), c.ok);
    // Refused names have no fields to compare.
    if (!parsed) continue;
    EXPECT_EQ(parsed->zone, c.zone);
    EXPECT_EQ(parsed->algorithm, c.algorithm);
    EXPECT_EQ(parsed->tag, c.tag);
  }
}

TEST(DnssecKeys, KeyTimes) {
  // Fourteen digits are read as UTC, with leading blanks allowed and text after a space ignored.
  EXPECT_EQ(formatRFC3339(parseKeyTime("20240131235958 (Wed Jan 31 23:59:58 2024)")),
            "2024-01-31T23:59:58Z");
  EXPECT_EQ(formatRFC3339(parseKeyTime("  20240131235958")), "2024-01-31T23:59:58Z");
  // Refused here are 13 digits, a letter in the last place, month 13, and text that is no time at
  // all.
  for (std::string_view bad : {"", "2024013123595", "2024013123595x", "20241331000000", "yes"})
    EXPECT_FALSE(parseKeyTime(bad)) << bad;
}

class KeyDir : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = test_support::processScratchDir() /
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  // Writes a key file whose prose is deliberately uninformative: the first line always says
  // key-signing and keyid 1, and the date in brackets never changes. Role, tag and times must
  // therefore come from the flags, the file name and the digits. No .state file is written when
  // `state` is empty.
  void key(const std::string& base, int flags, const std::string& created,
           const std::string& state = "") {
    std::ofstream(dir / (base + ".key"))
        << "; This is a key-signing key, keyid 1, for example.com.\n"
        << "; Created: " << created << " (Mon Jan  1 00:00:00 2024)\n"
        << "; Publish: " << created << "\n"
        << "; Activate: 20240101000000\n"
        << "example.com. 3600 IN DNSKEY " << flags << " 3 13 AbCd==\n";
    if (!state.empty()) std::ofstream(dir / (base + ".state")) << state;
  }
  std::vector<std::string> listed(std::string_view zone) {
    std::vector<std::string> out;
    auto keys = ListKeys(zone, dir);
    for (const auto& k : *keys) out.push_back(k.role + " " + std::to_string(k.tag));
    return out;
  }
  fs::path dir;
};

TEST_F(KeyDir, ListsOnlyTheZonesKeysInRoleTimeAndTagOrder) {
  // Sorting goes by role first, CSK then KSK then ZSK, so 900 precedes the ZSKs although it was
  // created later. Keys 200 and 300 share a creation time, which leaves the tag to decide.
  key("Kexample.com.+013+00300", 256, "20240101000000");
  key("Kexample.com.+013+00200", 256, "20240101000000");
  key("Kexample.com.+013+00900", 257, "20240301000000");
  // Matches example.com despite the capitals, and its state file makes it a CSK although flags 256
  // alone would mean ZSK.
  key("KEXAMPLE.COM.+013+00500", 256, "20230101000000", "KSK: yes\nZSK: Yes\n");
  // Begins with the same letters as example.com but belongs to another zone, so comparing prefixes
  // would list it wrongly.
  key("Kexample.com.au.+013+00100", 257, "20240101000000");
  std::ofstream(dir / "Kexample.com.+013+00900.private") << "x";
  EXPECT_THAT(listed("example.com"), ElementsAre("CSK 500", "KSK 900", "ZSK 200", "ZSK 300"));
  EXPECT_THAT(listed("example.com.au"), ElementsAre("KSK 100"));
  EXPECT_THAT(listed("other.example"), ElementsAre());
  // A missing directory counts as having no keys, not as an error.
  EXPECT_TRUE(ListKeys("example.com", dir / "missing")->empty());

  auto keys = *ListKeys("example.com", dir);
  EXPECT_EQ(keys[1].algorithm_name, "ECDSAP256SHA256");
  EXPECT_EQ(formatRFC3339(keys[1].created), "2024-03-01T00:00:00Z");
  EXPECT_EQ(formatRFC3339(keys[1].activate), "2024-01-01T00:00:00Z");
  // The fixture writes no Inactive line, so the time stays unset.
  EXPECT_FALSE(keys[1].inactive);
  EXPECT_EQ(keys[1].key_file, (dir / "Kexample.com.+013+00900.key").string());
}

TEST_F(KeyDir, StateFileDecidesTheRole) {
  struct Case {
    int flags;
    std::string state, role;
  };
  // Without a state file, flags 257 mean KSK and 256 ZSK. A state file overrides the flags, and a
  // repeated entry takes its last value: yes, yes, then "KSK: no" leaves only ZSK.
  const Case cases[] = {{257, "", "KSK"},
                        {256, "", "ZSK"},
                        {256, "KSK: yes\n", "KSK"},
                        {257, "KSK: no\nZSK: yes\n", "ZSK"},
                        {257, "KSK: yes\nZSK: yes\nKSK: no\n", "ZSK"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    // All cases use the same base name, so a .state file left from one could decide the role in
    // the next.
    fs::remove_all(dir);
    fs::create_directories(dir);
    key("Kexample.com.+013+00001", c.flags, "20240101000000", c.state);
    EXPECT_EQ(ListKeys("example.com", dir)->front().role, c.role);
  }
}

TEST_F(KeyDir, RealKeysGiveSHA256DSRecordsForTheKSKOnly) {
  for (std::string_view flag : {"-fKSK", ""}) {
    std::vector<std::string> argv = {"dnssec-keygen",   "-q", "-a",
                                     "ECDSAP256SHA256", "-K", dir.string()};
    // The empty flag stands for a zone-signing key and must not reach the tool as an empty
    // argument.
    if (!flag.empty()) argv.emplace_back(flag);
    argv.emplace_back("example.com");
    auto ran = sys::run({.argv = argv, .capture = sys::Capture::Combined});
    ASSERT_TRUE(ran && ran->ok()) << (ran ? ran->output : ran.error().message);
  }
  auto keys = *ListKeys("example.com", dir);
  // An ASSERT, since the lines below index both keys.
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].role, "KSK");
  EXPECT_EQ(keys[1].role, "ZSK");
  auto ds = BuildDS(keys);
  ASSERT_TRUE(ds);
  ASSERT_EQ(ds->size(), 1u);
  EXPECT_EQ((*ds)[0].tag, keys[0].tag);
  EXPECT_EQ((*ds)[0].algorithm, 13);
  EXPECT_EQ((*ds)[0].digest_algorithm, 2);
  // Digest type 2 is SHA-256: 32 bytes, written as 64 hex digits.
  EXPECT_EQ((*ds)[0].digest.size(), 64u);
}

TEST(DnssecDS, ParsesTheToolsOutput) {
  // The digest may be split by blanks and is joined again. The blank line and the one with too few
  // fields are skipped, but a tag that is no number keeps its record with tag 0.
  auto records = parseDSOutput(
      "example.com. IN DS 12345 13 2 ABCDEF01 23456789\n"
      "\n"
      "example.com. IN DS 1 2 3\n"
      "example.com. IN DS x 13 2 FF\n");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].tag, 12345);
  EXPECT_EQ(records[0].digest, "ABCDEF0123456789");
  EXPECT_EQ(records[0].display, "12345 13 2 ABCDEF0123456789");
  EXPECT_EQ(records[1].display, "0 13 2 FF");
}

}  // namespace
}  // namespace quorvane::bind
