/*
 * Renders zones to master file text, writes them into a mount directory, reads them back through
 * the parser and deletes them. The rendering tests work on strings; the disk tests each get their
 * own scratch mount and go through WriteZone, then look at the file, its serial and the directory
 * around it. A fixed date is passed in wherever a serial is made, so the expected serials can be
 * spelled out. The round-trip tests tie writer and parser together: a change to quoting, default
 * numbers or trailing dots on one side has to be matched on the other.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "unit/zones/zone_scratch.hpp"
#include "zones/zone_parser.hpp"
#include "zones/zone_paths.hpp"
#include "zones/zone_writer.hpp"

namespace quorvane::zones {
namespace {

namespace fs = std::filesystem;
// Serials are built from this date, so two writes in a row end at 2024010102 whatever day the
// tests run.
const CalendarDate kJan1{2024, 1, 1};

// The inner braces fill a base aggregate, because designated initialisers cannot name inherited
// members. Priority, Weight and Port stay unset, which the tests of default numbers depend on.
DNSRecord rec(std::string name, int64_t ttl, std::string type, std::string value) {
  return DNSRecord{
      {.Name = std::move(name), .Type = std::move(type), .Value = std::move(value), .TTL = ttl}};
}

// The environment variable names the data directory itself. Without it the path is worked out from
// this source file, tests/unit/zones/../../data, that is tests/data. If the compiler was given a
// relative source path, that fallback depends on the working directory of the test run.
fs::path testData(const char* name) {
  const char* root = std::getenv("QUORVANE_TEST_DATA");
  fs::path data = root ? fs::path(root) : fs::path(__FILE__).parent_path() / "../../data";
  return data / "zones" / name;
}

TEST(RenderZoneFile, MatchesTheReferenceFileByteForByte) {
  Zone zone{.Name = "example.com"};
  Records records{rec("host", 300, "A", "192.0.2.1"), rec("@", 3600, "MX", "mail")};
  // The comparison covers the whole text, comments and spacing included, so a change to the layout
  // needs render_example.zone changed with it. The empty third argument means there is no earlier
  // serial to count on from.
  EXPECT_EQ(renderZoneFile(zone, records, "", kJan1),
            testing::readText(testData("render_example.zone")));
}

TEST(RenderZoneFile, ApexNSRecordReplacesTheDefaultOne) {
  Zone zone{.Name = "example.com.",
            .Nameserver = "ns1.example.net.",
            .AdminEmail = "john.doe@example.com",
            .DefaultTTL = 60};
  // The earlier serial is from the same day as kJan1, so the new one is the old one plus one,
  // 2024010102.
  std::string text =
      renderZoneFile(zone, {rec("@", 3600, "NS", "ns1.example.net")}, "2024010101", kJan1);
  EXPECT_NE(text.find("$TTL 60\n$ORIGIN example.com.\n"), std::string::npos);
  EXPECT_NE(text.find("@ IN SOA ns1.example.net. john\\.doe.example.com. (\n    2024010102 ;"),
            std::string::npos);
  // This search cannot hit the record passed in, whose line carries a TTL between the owner and
  // the class, as in "@ 3600 IN NS". It finds just the default line, which is written without one.
  EXPECT_EQ(text.find("@ IN NS "), std::string::npos);
  // Checking the end of the text also shows that the NS record follows the SOA directly, and that
  // a host name with dots but no final dot gained one.
  EXPECT_TRUE(text.ends_with("300 )      ; minimum TTL\n\n@ 3600 IN NS ns1.example.net.\n"));
}

TEST(FormatValue, ByType) {
  // The numbers are optionals so that a case can leave one unset with {}, which is different from
  // giving 0.
  auto withNumbers = [](DNSRecord r, std::optional<int64_t> p, std::optional<int64_t> w,
                        std::optional<int64_t> port) {
    r.Priority = p, r.Weight = w, r.Port = port;
    return r;
  };
  struct Case {
    DNSRecord record;
    const char* want;
  };
  // A host name that contains a dot is taken as absolute and gets a final dot; a single label and
  // "@" stay as they are, relative to the origin. Unset numbers are written as 10 for MX and as 0
  // 0 80 for SRV, while an explicit MX priority of 0 is kept. TXT data already in quotes passes
  // unchanged, and bare text is quoted with its quotes and backslashes escaped.
  const Case cases[] = {
      {rec("@", 1, "MX", "@"), "10 @"},
      {withNumbers(rec("@", 1, "MX", "mail.example.net"), 0, {}, {}), "0 mail.example.net."},
      {rec("_s._tcp", 1, "SRV", "sip"), "0 0 80 sip"},
      {withNumbers(rec("_s._tcp", 1, "SRV", "sip.example.com."), 1, 2, 3),
       "1 2 3 sip.example.com."},
      {rec("www", 1, "CNAME", "target"), "target"},
      {rec("www", 1, "CNAME", "target.example.org"), "target.example.org."},
      {rec("@", 1, "NS", "ns1.example.net"), "ns1.example.net."},
      {rec("1", 1, "PTR", "host.example.com."), "host.example.com."},
      {rec("@", 1, "TXT", "\"quoted\""), "\"quoted\""},
      {rec("@", 1, "TXT", "a\"b\\c"), R"("a\"b\\c")"},
      {rec("@", 1, "CAA", "0 issue \"ca.example\""), "0 issue \"ca.example\""},
      {rec("@", 1, "AAAA", "2001:db8::1"), "2001:db8::1"},
      // Blanks a client sent around a host name must not make it relative.
      {rec("www", 1, "CNAME", " target.example.org  "), "target.example.org."},
      {withNumbers(rec("@", 1, "MX", "mail.example.net "), 5, {}, {}), "5 mail.example.net."},
      // BIND reads A data only in dotted form.
      {rec("a", 1, "A", "::ffff:192.0.2.10"), "192.0.2.10"},
      {rec("a", 1, "A", "192.0.2.11"), "192.0.2.11"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatValue(c.record), c.want) << c.record.Type;
}

// A character string in a zone file holds at most 255 bytes, so longer text becomes several quoted
// strings. The writer measures its pieces on the escaped text. 300 plain bytes give one piece of
// 255 and one of 45.
TEST(FormatTXT, SplitsInto255BytePiecesWithoutBreakingEscapes) {
  std::string plain(300, 'a');
  EXPECT_EQ(formatTXT(plain), "\"" + std::string(255, 'a') + "\" \"" + std::string(45, 'a') + "\"");

  // An escape starting at byte 255 of the escaped text moves to the next piece.
  std::string text = std::string(254, 'a') + "\"tail";
  // The quote becomes two bytes, 255 and 256 of the escaped text. Cutting at 255 would leave a
  // lone backslash that escapes the closing quote, so the first piece stops at 254.
  std::string out = formatTXT(text);
  EXPECT_EQ(out, "\"" + std::string(254, 'a') + "\" \"\\\"tail\"");

  // Text that fills one piece exactly must not be followed by an empty second string.
  std::string exact(255, 'b');
  EXPECT_EQ(formatTXT(exact), "\"" + exact + "\"");
}

// With an "@" the part before it is one label and its dots are escaped. Without one the text is
// taken as a name already in mailbox form, so its dots stay separators and just the final dot is
// added if absent. fqdn leaves single labels and the empty string alone, since a dot would turn a
// relative name into an absolute one.
TEST(SoaRname, MailboxForms) {
  EXPECT_EQ(soaRname("hostmaster@example.com"), "hostmaster.example.com.");
  EXPECT_EQ(soaRname("john.doe@example.com"), "john\\.doe.example.com.");
  EXPECT_EQ(soaRname("hostmaster.example.com"), "hostmaster.example.com.");
  EXPECT_EQ(soaRname("admin.example.com."), "admin.example.com.");
  EXPECT_EQ(fqdn("mail"), "mail");
  EXPECT_EQ(fqdn(""), "");
}

// What the writer produces must read back as the same records.
TEST(WriterParserRoundTrip, RecordTypesSurviveARewrite) {
  auto numbered = [](DNSRecord r, int64_t p, int64_t w, int64_t port) {
    r.Priority = p, r.Weight = w, r.Port = port;
    return r;
  };
  // Priority is set directly here because numbered would fill Weight and Port too. An MX line has
  // no place for those, so the record could not come back equal.
  auto mx = rec("@", 3600, "MX", "mail.example.net");
  mx.Priority = 20;
  // The apex NS record keeps the writer from adding its default NS line, which would shift the
  // positions compared below. The host record has TTL 0 to show that an explicit zero is not
  // replaced by the default. In longesc the first backslash is escaped into bytes 254 and 255, so
  // the first piece is exactly full and the cut falls between two escapes.
  Records records{
      rec("@", 3600, "NS", "ns1.example.com"),
      rec("ns1", 3600, "A", "192.0.2.53"),
      rec("host", 0, "A", "192.0.2.1"),
      rec("v6", 300, "AAAA", "2001:db8::1"),
      rec("www", 300, "CNAME", "host"),
      rec("ext", 300, "CNAME", "target.example.org"),
      mx,
      numbered(rec("_sip._tcp", 300, "SRV", "sip.example.com"), 10, 60, 5060),
      rec("@", 300, "TXT", "v=spf1 -all"),
      rec("q", 300, "TXT", "say \"hi\"; bye"),
      rec("bs", 300, "TXT", "C:\\path\\"),
      rec("semi", 300, "TXT", "a;b;c ; d"),
      rec("long", 300, "TXT", std::string(300, 'x')),
      rec("longesc", 300, "TXT", std::string(253, 'y') + "\\\"\\" + std::string(300, 'z')),
      rec("tab", 300, "TXT", "a\tb"),
      rec("@", 300, "CAA", "0 issue \"ca.example.net\""),
      rec("1", 300, "PTR", "host.example.com"),
      rec("_ssh", 300, "SSHFP", "1 1 0123456789abcdef"),
  };
  Zone zone{.Name = "example.com"};
  auto back = parseZoneText(renderZoneFile(zone, records, "", kJan1));
  ASSERT_FALSE(back.error);
  // The sizes must agree before the loop, which uses one index for both lists.
  ASSERT_EQ(back.records.size(), records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    DNSRecord got = back.records[i];
    // The records built here have no ID, so the one on the parsed record is cleared before the
    // comparison.
    got.ID.clear();
    EXPECT_EQ(got, records[i]) << records[i].Name << " " << records[i].Type;
  }

  // Multi-string input collapses to one string and stays that way.
  auto multi = parseZoneText("@ IN TXT \"part one\" \"part two\"\n").records.at(0);
  // The record is taken from the back because the default NS line is written ahead of it.
  auto again = parseZoneText(renderZoneFile(zone, {multi}, "", kJan1)).records.back();
  EXPECT_EQ(again.Value, "part onepart two");
}

// An unset number does not survive a rewrite as unset: the writer puts a default in the line and
// the parser reads it as a given value.
TEST(WriterParserRoundTrip, AbsentNumbersReadBackAsTheWrittenDefaults) {
  Zone zone{.Name = "example.com"};
  auto back = parseZoneText(renderZoneFile(
      zone, {rec("@", 1, "MX", "mail"), rec("_s._udp", 1, "SRV", "sip")}, "", kJan1));
  // The default apex NS line comes first.
  ASSERT_EQ(back.records.size(), 3u);
  EXPECT_EQ(back.records[0].Type, "NS");
  EXPECT_EQ(back.records[1].Priority, 10);
  EXPECT_EQ(back.records[2].Priority, 0);
  EXPECT_EQ(back.records[2].Weight, 0);
  EXPECT_EQ(back.records[2].Port, 80);
}

TEST(WriteZone, KeepsSOASettingsOfTheExistingFileAndBumpsTheSerial) {
  testing::ScratchMount mount;
  Zone first{.Name = "example.com",
             .Nameserver = "ns9.example.net.",
             .AdminEmail = "john.doe@example.com",
             .DefaultTTL = 7200};
  ASSERT_TRUE(WriteZone(mount.path(), first, {rec("a", 60, "A", "192.0.2.1")}, kJan1));

  // Just the name is given, so the SOA settings have to come from the file already on disk.
  // WriteZone also puts them into the Zone it was handed, which is why the caller's object is
  // checked afterwards.
  Zone recordsOnly{.Name = "example.com"};
  ASSERT_TRUE(WriteZone(mount.path(), recordsOnly, {rec("b", 60, "A", "192.0.2.2")}, kJan1));
  EXPECT_EQ(recordsOnly.Nameserver, "ns9.example.net");
  EXPECT_EQ(recordsOnly.AdminEmail, "john.doe@example.com");
  EXPECT_EQ(recordsOnly.DefaultTTL, 7200);

  fs::path file = ZoneFilePath(mount.path(), "example.com").value();
  std::string text = testing::readText(file);
  EXPECT_NE(text.find("$TTL 7200\n"), std::string::npos);
  EXPECT_NE(text.find("@ IN SOA ns9.example.net. john\\.doe.example.com. (\n"), std::string::npos);
  // The first write began the day's count and the second one raised it, so the serial ends in 02.
  EXPECT_EQ(ParseCurrentSerial(file), "2024010102");
  EXPECT_EQ(ParseZoneFile(file).value().back().Name, "b");  // after the default NS
  // The exact mode is part of the contract: the owner may write, everyone else may read.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms(0644) & fs::perms::all);
}

// A zone file is read line by line, so a line break inside a field would turn the rest of that
// field into a record of its own. The cases put one in the value, the owner name, the type and the
// SOA mailbox, with a carriage return counting as a line break too.
TEST(WriteZone, RefusesLineBreaksAndLeavesTheFileAlone) {
  testing::ScratchMount mount;
  Zone zone{.Name = "example.com"};
  ASSERT_TRUE(WriteZone(mount.path(), zone, {rec("a", 60, "A", "192.0.2.1")}, kJan1));
  fs::path file = ZoneFilePath(mount.path(), "example.com").value();
  std::string before = testing::readText(file);

  const Records bad[] = {
      {rec("a", 60, "TXT", "x\n@ IN NS evil.example.")},
      {rec("a\r", 60, "A", "192.0.2.1")},
      {rec("a", 60, "A\n", "192.0.2.1")},
  };
  for (const auto& records : bad) EXPECT_FALSE(WriteZone(mount.path(), zone, records, kJan1));
  Zone badSOA{.Name = "example.com", .AdminEmail = "a@b.c\n@ IN NS x."};
  EXPECT_FALSE(WriteZone(mount.path(), badSOA, {}, kJan1));
  EXPECT_EQ(testing::readText(file), before);

  // A refused write of a new zone leaves no directory behind.
  EXPECT_FALSE(WriteZone(mount.path(), zone = Zone{.Name = "fresh.example"},
                         {rec("a", 60, "TXT", "x\ny")}, kJan1));
  EXPECT_FALSE(fs::exists(ZonePath(mount.path(), "fresh.example").value().dir));

  // The mount root is placed one level down, and the last check looks beside it for a directory
  // that a climbing name could have made.
  Zone escape{.Name = "../../etc"};
  EXPECT_FALSE(WriteZone(mount.path() / "m", escape, {}, kJan1));
  EXPECT_FALSE(fs::exists(mount.path() / "etc"));
}

// The two failing steps are told apart, and neither leaves a temporary file.
TEST(WriteZone, NamesTheStepThatFailed) {
  testing::ScratchMount mount;
  auto location = ZonePath(mount.path(), "example.com").value();
  // The directory takes the place of the zone file, so writing the temporary file still works and
  // the later rename is the step that fails.
  fs::create_directories(location.file / "blocker");  // nothing can be renamed over it
  Zone zone{.Name = "example.com"};
  auto written = WriteZone(mount.path(), zone, {rec("a", 60, "A", "192.0.2.1")}, kJan1);
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().message.starts_with("committing zone file: rename "))
      << written.error().message;
  EXPECT_TRUE(written.error().message.ends_with(": is a directory")) << written.error().message;
  // The one entry left is the blocking directory itself; a second one would be a leftover
  // temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(location.dir), fs::directory_iterator()), 1);
}

// Hand-written files may hold what the service itself never writes: a
// relative or "@" SOA primary, control bytes inside quoted TXT data. A later
// write keeps their meaning instead of refusing or corrupting the zone.
TEST(WriteZone, RewritesAHandWrittenZoneFaithfully) {
  testing::ScratchMount mount;
  auto location = ZonePath(mount.path(), "example.com").value();
  fs::create_directories(location.dir);
  for (const char* primary : {"ns1", "@"}) {
    SCOPED_TRACE(primary);
    // Each pass overwrites the file, so the second primary is not read against the first pass's
    // output.
    testing::writeText(location.file, std::string("$TTL 600\n@ IN SOA ") + primary +
                                          " hostmaster 1 2 3 4 5\n"
                                          "x IN TXT \"a\x01b\"\n");
    auto records = ParseZoneFile(location.file).value();
    // No nameserver is set, so the primary must be taken from the file and made absolute: "ns1"
    // becomes ns1.example.com. and "@" becomes example.com. itself.
    Zone zone{.Name = "example.com"};
    ASSERT_TRUE(WriteZone(mount.path(), zone, records, kJan1));
    std::string want = std::string("@ IN SOA ") +
                       (primary == std::string("@") ? "example.com." : "ns1.example.com.") +
                       " hostmaster.example.com. (\n";
    std::string text = testing::readText(location.file);
    EXPECT_NE(text.find(want), std::string::npos) << text;
    // The record had no TTL of its own; the 600 from $TTL is written out on its line.
    EXPECT_NE(text.find("x 600 IN TXT \"a\x01b\"\n"), std::string::npos) << text;
  }
}

// A crash between writing the temporary file and the rename leaves a stale
// temporary beside an intact zone file; neither readers nor the next write
// are confused by it.
TEST(WriteZone, StaleTemporaryFileIsHarmless) {
  testing::ScratchMount mount;
  Zone zone{.Name = "example.com"};
  ASSERT_TRUE(WriteZone(mount.path(), zone, {rec("a", 60, "A", "192.0.2.1")}, kJan1));
  auto location = ZonePath(mount.path(), "example.com").value();
  testing::writeText(location.dir / ".example.com.zone.tmp-abc123", "; Zone file for exa");
  testing::writeText(location.dir / "example.com.zone.tmp", "; half");

  EXPECT_EQ(ParseZoneFile(location.file).value().back().Name, "a");
  ASSERT_TRUE(WriteZone(mount.path(), zone, {rec("b", 60, "A", "192.0.2.2")}, kJan1));
  EXPECT_EQ(ParseZoneFile(location.file).value().back().Name, "b");
  // The serial is counted from the real zone file, not from either stale one: two successful
  // writes give 02.
  EXPECT_EQ(ParseCurrentSerial(location.file), "2024010102");
}

TEST(DeleteZone, RemovesTheDirectoryAndToleratesAbsence) {
  testing::ScratchMount mount;
  Zone zone{.Name = "example.com"};
  ASSERT_TRUE(WriteZone(mount.path(), zone, {}, kJan1));
  auto dir = ZoneDirPath(mount.path(), "example.com").value();
  // A second file shows that the whole directory goes, not just the zone file.
  testing::writeText(dir / "deleted-records.json", "[]");
  // Another letter case and a final dot still name the same zone.
  ASSERT_TRUE(DeleteZone(mount.path(), "Example.COM."));
  EXPECT_FALSE(fs::exists(dir));
  EXPECT_TRUE(DeleteZone(mount.path(), "example.com"));
  // A name that is no zone name counts as already absent. It must not be joined to a path, or the
  // deletion would reach a parent directory; the next check shows the mount is still there.
  EXPECT_TRUE(DeleteZone(mount.path(), ".."));
  EXPECT_TRUE(fs::exists(mount.path()));
}

}  // namespace
}  // namespace quorvane::zones
