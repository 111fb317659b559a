// Zone import: names from file names, the summary text, and what a scan
// makes of each file, with BIND's real checker.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "unit/zones/zone_scratch.hpp"
#include "zones/zone_import.hpp"
#include "zones/zone_import_files.hpp"
#include "zones/zone_parser.hpp"
#include "zones/zone_paths.hpp"

namespace quorvane::zones {
namespace {

using testing::readText;
using testing::ScratchMount;
using testing::writeText;

std::string zoneText(std::string_view serial, std::string_view extra = "") {
  return fmt::format(
      "$TTL 3600\n@ IN SOA ns1.example.net. hostmaster.example.net. ( {} 3600 900 604800 300 )\n"
      "@ IN NS ns1.example.net.\nwww IN A 192.0.2.10\n{}",
      serial, extra);
}

// The name comes from the last path component: the .zone ending goes in any letter case, then
// outer blanks and a final dot, and the rest is put in lower case. "a.test..zone" first becomes
// "a.test." and then "a.test". A file called just ".zone" gives an empty name, and a file without
// the ending keeps its full name.
TEST(DeriveZoneName, FromFileNames) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {
      {"/srv/zones/example.com.zone", "example.com"},
      {"/srv/zones/A.TEST.ZONE", "a.test"},
      {"/srv/zones/a.test..zone", "a.test"},
      {"/srv/zones/.zone", ""},
      {"/srv/zones/sub/Mixed.Case.Zone", "mixed.case"},
      {"example.org", "example.org"},
      {"/srv/zones/ spaced.example .zone", "spaced.example"},
      {"/srv/zones/db.example", "db.example"},
  };
  for (const auto& c : cases) EXPECT_EQ(deriveZoneName(c.path), c.name) << c.path;
}

TEST(FormatRange, MiddleDotSummary) {
  EXPECT_EQ(FormatRange(0, 0, 0, 0), "0 total · 0 new · 0 conflict · 0 invalid");
  EXPECT_EQ(FormatRange(12, 7, 3, 2), "12 total · 7 new · 3 conflict · 2 invalid");
}

// The scanned tree and the mount with the stored zones are separate directories, so a test decides
// through the mount alone whether a name is already taken.
class ScanTest : public ::testing::Test {
 protected:
  ScratchMount source, mount;
  void put(const std::string& relative, const std::string& text) {
    writeText(source.path() / relative, text);
  }
  ScanResponse scan(ScanChecks checks = {}) {
    auto scanned = Scan(source.path(), mount.path(), checks);
    EXPECT_TRUE(scanned.has_value()) << scanned.error().message;
    // After a failed scan the caller gets an empty response, so the test goes on to report its own
    // mismatches instead of reading a value that is not there.
    return scanned.value_or(ScanResponse{});
  }
};

TEST_F(ScanTest, ClassifiesEachFile) {
  put("fresh.test.zone", zoneText("2024010101"));
  put("stored.test.zone", zoneText("2024010105"));
  // This stored copy is what makes stored.test a conflict. Its serial differs from the scanned
  // file's, so the two cannot be mixed up below.
  writeText(*ZoneFilePath(mount.path(), "stored.test"), zoneText("2023120101"));
  put("broken.test.zone", zoneText("2024010101", "bad IN A not-an-address\n"));
  put("included.test.zone", zoneText("2024010101", "$INCLUDE other.inc\n"));
  put("generated.test.zone", zoneText("2024010101", "$GENERATE 1-3 host$ A 192.0.2.$\n"));
  put("bad_name!.zone", zoneText("2024010101"));
  put("declared.test.zone", zoneText("2024010101"));
  // Without the .zone ending the file is passed over, not listed as invalid: eight files go in and
  // seven results come out.
  put("notes.txt", "not a zone");
  // The hook returns the reason why a zone cannot be imported, or nothing if there is no
  // objection. That reason ends up in the output of the result.
  ScanChecks checks{.declaredByBind = [](std::string_view zone) -> std::optional<std::string> {
    if (zone == "declared.test") return "declared.test is declared elsewhere";
    return std::nullopt;
  }};
  ScanResponse response = scan(checks);

  // The entries are in the order of the results, sorted by name, because the loop compares them by
  // position.
  struct Expect {
    const char* name;
    ImportStatus status;
    const char* reasonHas;  // in checkzone_output
  } expected[] = {
      {"bad_name!", ImportStatus::Invalid, "invalid zone name"},
      {"broken.test", ImportStatus::Invalid, "bad"},
      {"declared.test", ImportStatus::Invalid, "declared elsewhere"},
      {"fresh.test", ImportStatus::New, ""},
      {"generated.test", ImportStatus::Invalid, "$GENERATE"},
      {"included.test", ImportStatus::Invalid, "$INCLUDE"},
      {"stored.test", ImportStatus::Conflict, ""},
  };
  ASSERT_EQ(response.zones.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const auto& got = response.zones[i];
    EXPECT_EQ(got.name, expected[i].name);
    EXPECT_EQ(got.status, expected[i].status) << got.name << ": " << got.checkzoneOutput;
    // An empty reason is found in any text, so for new and conflicting zones this line proves
    // nothing; the check that follows requires their output to be empty.
    EXPECT_NE(got.checkzoneOutput.find(expected[i].reasonHas), std::string::npos)
        << got.name << ": " << got.checkzoneOutput;
    if (got.status != ImportStatus::Invalid) {
      EXPECT_EQ(got.checkzoneOutput, "") << got.name;
    }
  }
  // Position 3 is fresh.test and position 6 is stored.test. The current serial belongs to the copy
  // in the mount, 2023120101, not to the scanned file with 2024010105.
  EXPECT_EQ(response.zones[3].serial, "2024010101");
  EXPECT_EQ(response.zones[3].recordCount, 2u);  // NS and A; the SOA is not counted
  EXPECT_EQ(response.zones[6].currentSerial, "2023120101");
  EXPECT_EQ(response.total, 7u);
  EXPECT_EQ(response.fresh, 1u);
  EXPECT_EQ(response.conflicts, 1u);
  EXPECT_EQ(response.invalid, 5u);
}

// Three of the files derive the name a.test. Capital letters sort before small ones, so
// A.TEST.ZONE is first and its serial 3 wins over a.test.zone and the one in sub. The file named
// ".zone" has no name left and is not counted. The test needs a file system that tells letter case
// apart, or two of the files would be one.
TEST_F(ScanTest, FirstFileInPathOrderWinsAName) {
  put("a.test.zone", zoneText("1"));
  put("sub/a.test.zone", zoneText("2"));
  put("A.TEST.ZONE", zoneText("3"));
  put(".zone", zoneText("4"));
  ScanResponse response = scan();
  ASSERT_EQ(response.total, 1u);
  EXPECT_EQ(response.zones[0].file, (source.path() / "A.TEST.ZONE").string());
  EXPECT_EQ(response.zones[0].serial, "3");
}

TEST_F(ScanTest, DirectoryErrors) {
  put("file.zone", zoneText("1"));
  EXPECT_EQ(Scan("", mount.path()).error().message, "directory is required");
  auto file = source.path() / "file.zone";
  EXPECT_EQ(Scan(file, mount.path()).error().message, file.string() + " is not a directory");
  auto missing = Scan(source.path() / "missing", mount.path());
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message.starts_with("directory " +
                                                  (source.path() / "missing").string() + ": "));
}

TEST_F(ScanTest, EmptyDirectoryIsAnEmptyScan) {
  ScanResponse response = scan();
  EXPECT_TRUE(response.zones.empty());
  EXPECT_EQ(response.total, 0u);
}

// The comments in the text must still be in the stored file, which they would not be if it were
// parsed and rendered again.
TEST(ApplyText, StoresTheBytesAsSent) {
  ScratchMount mount;
  std::string text = "; kept as written\n" + zoneText("2024020201", "mail IN A 192.0.2.25 ; mx\n");
  auto applied = ApplyText("example.test", text, mount.path(), "fail");
  ASSERT_TRUE(applied) << applied.error().error.message;
  EXPECT_FALSE(applied->replaced);
  // NS, www and mail; the SOA is not counted, as in a scan.
  EXPECT_EQ(applied->records, 3u);
  EXPECT_EQ(readText(*ZoneFilePath(mount.path(), "example.test")), text);

  auto again = ApplyText("example.test", zoneText("2024020202"), mount.path(), "fail");
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->replaced);
  EXPECT_EQ(ParseCurrentSerial(*ZoneFilePath(mount.path(), "example.test")), "2024020202");
}

// Each refusal happens for a zone that does not exist yet, and its directory must not be there
// afterwards. The first case gives www a CNAME beside the A record of the base text, which DNS
// does not allow. The third leaves out the SOA, so it cannot use zoneText.
TEST(ApplyText, RefusalsLeaveNothingBehind) {
  struct Case {
    const char* label;
    std::string text;
    const char* refusalHas;
  } cases[] = {
      {"checker", zoneText("1", "www IN CNAME other.example.net.\n"), "CNAME"},
      {"include", zoneText("1", "$INCLUDE /etc/passwd\n"), "$INCLUDE"},
      {"no soa", "$TTL 300\nwww IN A 192.0.2.1\n", "SOA"},
  };
  for (const auto& c : cases) {
    ScratchMount mount;
    auto applied = ApplyText("refused.test", c.text, mount.path(), "fail");
    ASSERT_FALSE(applied) << c.label;
    EXPECT_NE(applied.error().refusal.find(c.refusalHas), std::string::npos)
        << c.label << ": " << applied.error().refusal;
    EXPECT_FALSE(std::filesystem::exists(*ZoneDirPath(mount.path(), "refused.test"))) << c.label;
  }
}

// named refuses a primary zone with a host name it cannot take at its next
// load; the import judges with the same policy.
TEST(ApplyText, JudgesHostNamesWithNamedsPolicy) {
  // The underscore makes my_host an invalid host name for an address record. Just the "fail"
  // policy turns that into a refusal; with "warn" and "ignore" the zone is stored.
  struct Case {
    const char* policy;
    bool stored;
  } cases[] = {{"fail", false}, {"warn", true}, {"ignore", true}};
  for (const auto& c : cases) {
    ScratchMount mount;
    auto applied =
        ApplyText("names.test", zoneText("1", "my_host IN A 192.0.2.7\n"), mount.path(), c.policy);
    EXPECT_EQ(applied.has_value(), c.stored) << c.policy;
    if (!applied) {
      EXPECT_NE(applied.error().refusal.find("my_host"), std::string::npos)
          << applied.error().refusal;
    }
  }
}

TEST(ApplyText, RefusedReplacementKeepsTheStoredZone) {
  ScratchMount mount;
  ASSERT_TRUE(ApplyText("kept.test", zoneText("5"), mount.path(), "fail"));
  auto refused =
      ApplyText("kept.test", zoneText("6", "bad IN A 999.1.1.1\n"), mount.path(), "fail");
  ASSERT_FALSE(refused);
  // The checker's message names the zone file, not the staged copy.
  EXPECT_NE(refused.error().refusal.find(ZoneFilePath(mount.path(), "kept.test")->string()),
            std::string::npos)
      << refused.error().refusal;
  EXPECT_EQ(readText(*ZoneFilePath(mount.path(), "kept.test")), zoneText("5"));
  // One entry means that just the zone file is left and the staged copy has been removed.
  EXPECT_EQ(
      std::distance(std::filesystem::directory_iterator(*ZoneDirPath(mount.path(), "kept.test")),
                    std::filesystem::directory_iterator()),
      1);
}

TEST(ApplyOne, CopiesAFileOrSaysWhyNot) {
  ScratchMount source, mount;
  writeText(source.path() / "good.test.zone", zoneText("7"));
  writeText(source.path() / "bad.test.zone", zoneText("7", "$GENERATE 1-2 h$ A 192.0.2.$\n"));
  ASSERT_TRUE(ApplyOne(source.path() / "good.test.zone", mount.path(), "good.test", "fail"));
  EXPECT_EQ(readText(*ZoneFilePath(mount.path(), "good.test")), zoneText("7"));
  auto bad = ApplyOne(source.path() / "bad.test.zone", mount.path(), "bad.test", "fail");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().message.starts_with("validation failed: line 5: $GENERATE"))
      << bad.error().message;
  auto missing = ApplyOne(source.path() / "gone.zone", mount.path(), "gone.test", "fail");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message.starts_with("reading zone file: "))
      << missing.error().message;
}

TEST(ImportScan, EntriesThatAreNoRegularFileAreListedInvalidAndNeverRead) {
  ScratchMount dir, mount, outside;
  namespace fs = std::filesystem;
  writeText(dir.path() / "good.test.zone", zoneText("1"));
  // This line is a marker: it must not turn up in any result, which would show that a link had
  // been followed and its target quoted in checker output.
  writeText(outside.path() / "secret.txt", "the-secret-line\n");
  // Opening a FIFO for reading waits until someone writes to it, so a scan that opened this one
  // would hang.
  ASSERT_EQ(::mkfifo((dir.path() / "fifo.test.zone").c_str(), 0644), 0);
  // Reading /dev/zero never reaches an end.
  fs::create_symlink("/dev/zero", dir.path() / "zero.test.zone");
  fs::create_symlink(outside.path() / "secret.txt", dir.path() / "out.test.zone");
  fs::create_directories(dir.path() / "sub");
  fs::create_symlink(outside.path(), dir.path() / "sub" / "linked-dir.zone");
  // Sparse: larger than the cap without taking the space.
  { std::ofstream(dir.path() / "huge.test.zone") << ""; }
  // One byte above the cap of 64 times 1048576, which is the 67108864 named in the expected
  // reason.
  fs::resize_file(dir.path() / "huge.test.zone", (64u << 20) + 1);

  auto scanned = Scan(dir.path(), mount.path());
  ASSERT_TRUE(scanned) << scanned.error().message;
  struct Case {
    std::string name;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"fifo.test", "a FIFO, not read"},
      {"zero.test", "a symbolic link (not followed), not read"},
      {"out.test", "a symbolic link (not followed), not read"},
      {"linked-dir", "a symbolic link (not followed), not read"},
      {"huge.test", "larger than 67108864 bytes, not read"},
  };
  for (const auto& c : cases) {
    // Results are looked up by name, so this test does not depend on their order.
    auto found = std::ranges::find(scanned->zones, c.name, &ScanResult::name);
    ASSERT_NE(found, scanned->zones.end()) << c.name;
    EXPECT_EQ(found->status, ImportStatus::Invalid) << c.name;
    EXPECT_EQ(found->checkzoneOutput, c.reason) << c.name;
    EXPECT_EQ(found->recordCount, 0u) << c.name;
  }
  for (const auto& result : scanned->zones)
    EXPECT_EQ(result.checkzoneOutput.find("the-secret-line"), std::string::npos) << result.name;
  auto good = std::ranges::find(scanned->zones, "good.test", &ScanResult::name);
  ASSERT_NE(good, scanned->zones.end());
  EXPECT_EQ(good->status, ImportStatus::New) << good->checkzoneOutput;
  // The five refused entries are the only invalid ones; the regular file is not among them.
  EXPECT_EQ(scanned->invalid, cases.size());
}

TEST(ImportScan, ATreeOverALimitStopsTheScanWithTheLimitNamed) {
  ScratchMount dir, mount;
  namespace fs = std::filesystem;
  fs::path deep = dir.path();
  // Eighteen nested directories go past the limit of 16, so the file at the bottom is never
  // reached and the scan fails instead of leaving it out silently.
  for (int level = 0; level < 18; ++level) deep /= "d";
  fs::create_directories(deep);
  writeText(deep / "deep.test.zone", zoneText("1"));
  auto tooDeep = Scan(dir.path(), mount.path());
  ASSERT_FALSE(tooDeep);
  EXPECT_EQ(tooDeep.error().kind, ErrorKind::Invalid);
  EXPECT_NE(tooDeep.error().message.find("more than 16 directory levels"), std::string::npos)
      << tooDeep.error().message;

  ScratchMount wide;
  for (int i = 0; i < 20; ++i) writeText(wide.path() / fmt::format("z{}.zone", i), "");
  // The limit is lowered for the test, so 20 files are enough to exceed it.
  auto tooMany = findZoneFiles(wide.path(), WalkLimits{.entries = 10});
  ASSERT_FALSE(tooMany);
  EXPECT_NE(tooMany.error().message.find("more than 10 entries"), std::string::npos)
      << tooMany.error().message;
  // A negative time allowance has run out before the walk begins, which makes the timeout certain
  // without waiting.
  auto slow = findZoneFiles(wide.path(), WalkLimits{.time = std::chrono::milliseconds(-1)});
  ASSERT_FALSE(slow);
  EXPECT_NE(slow.error().message.find("took longer than"), std::string::npos);
  // The same tree passes with the default limits, so the two failures above come from the limits
  // and not from the files.
  EXPECT_TRUE(findZoneFiles(wide.path()));
}

TEST(ImportScan, PathInputsWithControlCharactersAreRefused) {
  // The explicit length of 6 keeps the zero byte and the x after it; built from the literal alone,
  // the string would end at "/etc" and be accepted.
  for (std::string path :
       {std::string("/etc\0x", 6), std::string("/srv/a\nb"), std::string("/srv/\x7f")}) {
    auto checked = checkPathInput(path);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().kind, ErrorKind::Invalid);
  }
  // Blanks and bytes outside ASCII are no control characters and remain allowed.
  EXPECT_TRUE(checkPathInput("/srv/zones dir/ü"));
}

}  // namespace
}  // namespace quorvane::zones
