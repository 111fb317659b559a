/*
 * Covers reading zone files, from a single record line up to whole files. The first tests take the
 * helpers one at a time: parseRecord, stripComment and parseTXTValue. Later ones run parseZoneText
 * and the file readers, which add directives, continued lines, IDs and the SOA. The last group
 * deals with rewriting: a file with something the reader cannot keep must be flagged with its
 * line, and a file that is not flagged must give the same records after renderZoneFile and a
 * second read.
 */
#include <gtest/gtest.h>

#include "unit/zones/zone_scratch.hpp"
#include "zones/record_id.hpp"
#include "zones/zone_parser.hpp"
#include "zones/zone_writer.hpp"

namespace quorvane::zones {
namespace {

using std::nullopt;

// want is nullopt when the line must give no record.
struct RecordCase {
  const char* line;
  const char* origin;
  std::optional<DNSRecord> want;
};

TEST(ParseRecord, FieldsOwnerTTLClassAndValue) {
  // Leaves priority, weight and port unset, so a record type that should not have them fails the
  // comparison if the parser fills them in.
  auto rec = [](const char* name, int64_t ttl, const char* type, const char* value) {
    return DNSRecord{{.Name = name, .Type = type, .Value = value, .TTL = ttl}};
  };
  auto mx = rec("@", 600, "MX", "mail.example.com");
  mx.Priority = 10;
  auto srv = rec("_sip._tcp", 600, "SRV", "sip.example.com");
  srv.Priority = 10, srv.Weight = 60, srv.Port = 5060;
  // A lone "." is kept as the target instead of being stripped to an empty value.
  auto nullMx = rec("nomail", 600, "MX", ".");
  nullMx.Priority = 0;
  // A preference that is not a number reads as 0 and the record is kept. A line with no preference
  // at all gives no record.
  auto badMx = rec("@", 600, "MX", "mail");
  badMx.Priority = 0;

  // TTL and class may come in either order, and units add up: 1h30m is 3600 + 1800 = 5400, and 2w
  // is 1209600. Owners under the origin become relative, while a relative target such as "web.lb"
  // is completed to "web.lb.example.com". The first word is taken as the owner even when it is
  // "IN". Quoted TXT parts join without a space, and "\059" is the character with decimal code 59,
  // a semicolon.
  const RecordCase cases[] = {
      {"host 300 IN A 192.0.2.1", "", rec("host", 300, "A", "192.0.2.1")},
      {"host IN A 192.0.2.1", "", rec("host", 600, "A", "192.0.2.1")},
      {"host in a 192.0.2.1", "", rec("host", 600, "A", "192.0.2.1")},
      {"host A 192.0.2.1", "", rec("host", 600, "A", "192.0.2.1")},
      {"host 1h IN A 192.0.2.1", "", rec("host", 3600, "A", "192.0.2.1")},
      {"host IN 300 A 192.0.2.1", "", rec("host", 300, "A", "192.0.2.1")},
      {"host 1h30m in a 192.0.2.1", "", rec("host", 5400, "A", "192.0.2.1")},
      {"host 2w IN A 192.0.2.1", "", rec("host", 1209600, "A", "192.0.2.1")},
      {"host CH A 192.0.2.1", "", nullopt},
      {"example.com. IN A 192.0.2.1", "example.com", rec("@", 600, "A", "192.0.2.1")},
      {"host.example.com. IN A 192.0.2.1", "example.com", rec("host", 600, "A", "192.0.2.1")},
      {"host.other.org. IN A 192.0.2.1", "example.com",
       rec("host.other.org", 600, "A", "192.0.2.1")},
      {"host.example.com. IN A 192.0.2.1", "", rec("host.example.com", 600, "A", "192.0.2.1")},
      {"Host.Example.com. IN A 192.0.2.1", "example.com", rec("Host", 600, "A", "192.0.2.1")},
      {"www IN CNAME web.lb", "example.com", rec("www", 600, "CNAME", "web.lb.example.com")},
      {"nomail IN MX 0 .", "example.com", nullMx},
      {"@ IN TXT \"a\\059b\" \"c\"", "", rec("@", 600, "TXT", "a;bc")},
      {"x IN TYPE65534 \\# 2 abcd", "", rec("x", 600, "TYPE65534", "\\# 2 abcd")},
      {"@ IN MX 10 mail.example.com.", "", mx},
      {"@ IN MX x mail", "", badMx},
      {"@ IN MX mail.example.com.", "", nullopt},
      {"_sip._tcp IN SRV 10 60 5060 sip.example.com.", "", srv},
      {"_sip._tcp IN SRV 10 60 5060", "", nullopt},
      {"www IN CNAME target.example.org.", "", rec("www", 600, "CNAME", "target.example.org")},
      {"@ IN NS ns1", "", rec("@", 600, "NS", "ns1")},
      {"@ IN CAA 0   issue   \"ca.example\"", "", rec("@", 600, "CAA", "0 issue \"ca.example\"")},
      {"@ IN DS 1 8  2\tABCD", "", rec("@", 600, "DS", "1 8 2 ABCD")},
      {"@ IN TXT \"a  b\"", "", rec("@", 600, "TXT", "a  b")},
      {"@ IN TXT \"part one\" \"part two\"", "", rec("@", 600, "TXT", "part onepart two")},
      {"@ IN TXT unquoted  words", "", rec("@", 600, "TXT", "unquotedwords")},
      {"@ IN TXT \"\"", "", rec("@", 600, "TXT", "")},
      {"IN A 192.0.2.1", "", rec("IN", 600, "A", "192.0.2.1")},
      {"2024010101", "", nullopt},
      {"300 )", "", nullopt},
      {"host IN A", "", nullopt},
  };
  for (const auto& c : cases) {
    // 600 is the default TTL, so it appears in each expected record whose line gives none.
    EXPECT_EQ(parseRecord(c.line, 600, c.origin), c.want) << c.line;
  }
}

TEST(StripComment, QuotesAndEscapesProtectSemicolons) {
  struct Case {
    const char* line;
    const char* want;
  };
  // An escaped quote does not close the string, but in "a\\" the backslash escapes itself and the
  // quote after it does close. A string left open protects its semicolon to the end of the line.
  // Blanks at both ends are trimmed.
  const Case cases[] = {
      {"host A 1.2.3.4 ; note", "host A 1.2.3.4"},
      {"  host A 1.2.3.4  ", "host A 1.2.3.4"},
      {R"(@ TXT "a;b" ; c)", R"(@ TXT "a;b")"},
      {R"(@ TXT "say \"hi\"; bye" ; c)", R"(@ TXT "say \"hi\"; bye")"},
      {R"(@ TXT "a\\" ; c)", R"(@ TXT "a\\")"},
      {R"(@ TXT "open; still)", R"(@ TXT "open; still)"},
      {"; only a comment", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(stripComment(c.line), c.want) << c.line;
}

TEST(ParseTXTValue, UnescapesAndJoinsStrings) {
  struct Case {
    const char* in;
    // Held as std::string because one expected value starts with a NUL byte, where a C string
    // would end.
    std::string want;
  };
  // Escapes use three decimal digits, so \065 is "A". A backslash at the very end is kept, and a
  // missing closing quote is tolerated. Text between quoted strings is dropped, but a value with
  // no quotes is returned whole.
  const Case cases[] = {
      {R"("v=spf1 -all")", "v=spf1 -all"},
      {R"("say \"hi\"; bye")", "say \"hi\"; bye"},
      {R"("back\\slash")", "back\\slash"},
      {R"("\065")", "A"},
      {R"("a\059b")", "a;b"},
      {R"("\000x")", std::string("\0x", 2)},
      {R"("ends\)", "ends\\"},
      {R"("unterminated text)", "unterminated text"},
      {R"( "a" junk "b" )", "ab"},
      {"plain text", "plain text"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(parseTXTValue(c.in), c.want) << c.in;
}

TEST(ParseZoneText, DirectivesCommentsAndIDs) {
  // Mixes CRLF with LF and ends without a line end, so the last record must be read at the end of
  // the text.
  auto parsed = parseZoneText(
      "; header\r\n"
      "host IN A 192.0.2.1\r\n"
      "$TTL 600 ; ten minutes\n"
      "$TTL 1h\n"
      "$ORIGIN example.com.\n"
      "@ IN SOA ns1.example.com. hostmaster.example.com. (\n"
      "    2024010101 ; serial\n"
      "    3600 900 604800\n"
      "    300 )      ; minimum TTL\n"
      "example.com. IN NS ns1\n"
      "$GENERATE 1-2 host$ A 192.0.2.$\n"
      "@ IN TXT \"v=spf1 -all\" ; note\n"
      "  IN A 192.0.2.2",
      "example.com");
  ASSERT_FALSE(parsed.error);
  // The four are the first A, the NS, the TXT and the last A. The SOA is returned separately, and
  // $GENERATE is not expanded into records.
  ASSERT_EQ(parsed.records.size(), 4u);
  const auto& r = parsed.records;
  EXPECT_EQ(r[0].Name, "host");
  EXPECT_EQ(r[0].TTL, 3600);  // before any $TTL
  EXPECT_EQ(r[0].ID, recordID("host", "A", "192.0.2.1", 3600));
  EXPECT_EQ(r[1].Name, "@");
  EXPECT_EQ(r[1].Type, "NS");
  EXPECT_EQ(r[1].TTL, 3600);  // "$TTL 1h"
  EXPECT_EQ(r[2].Value, "v=spf1 -all");
  // A line starting with blanks continues the previous owner.
  EXPECT_EQ(r[3].Name, "@");
  EXPECT_EQ(r[3].Type, "A");
  EXPECT_EQ(r[3].Value, "192.0.2.2");
  ASSERT_TRUE(parsed.soa);
  EXPECT_EQ(parsed.soa->serial, "2024010101");
  EXPECT_EQ(parsed.soa->minimum, 300);
  ASSERT_TRUE(parsed.notRewritable);
  EXPECT_EQ(parsed.notRewritable->line, 11u);
}

// Preference is no input of the hash: the second MX is listed under a suffix.
TEST(ParseZoneText, MXRecordsDifferingInPreferenceAreListedApart) {
  // Owner, type, value and TTL are the same in both lines, so the hash is too, and the suffix is
  // what keeps the IDs unique.
  auto parsed = parseZoneText("@ 3600 IN MX 10 mail\n@ 3600 IN MX 20 mail\n");
  ASSERT_EQ(parsed.records.size(), 2u);
  EXPECT_EQ(parsed.records[0].ID.size(), 8u);
  EXPECT_EQ(parsed.records[1].ID, parsed.records[0].ID + "-2");
  EXPECT_NE(parsed.records[0].Priority, parsed.records[1].Priority);
}

TEST(ParseZoneFile, LineLimitKeepsRecordsReadBefore) {
  testing::ScratchMount dir;
  std::string fits(kMaxZoneLine - 1, 'x');  // with its "\n" exactly at the limit
  // The TXT line has 10 bytes before the text, 65535 - 11 = 65524 bytes of text, a closing quote
  // and a line feed: exactly 65536. The line of "y" has 65536 bytes before its line feed, one too
  // many.
  std::string text = "a IN A 192.0.2.1\n@ IN TXT \"" + fits.substr(11) + "\"\n" +
                     "b IN A 192.0.2.2\n" + std::string(kMaxZoneLine, 'y') + "\n" +
                     "c IN A 192.0.2.3\n";
  // Push the long line across the reader's block boundary too.
  std::string padding;
  for (int i = 0; padding.size() < (1u << 20) - 10; ++i) padding += "p IN A 192.0.2.9\n";
  testing::writeText(dir.path() / "z.zone", padding + text);

  // This variant returns the error together with the records read before it. Reading stops at the
  // long line, so "b" comes last and "c" is not reached.
  auto partial = parseZoneFileKeepingPartial(dir.path() / "z.zone");
  ASSERT_TRUE(partial.error);
  EXPECT_NE(partial.error->message.find("longer than 65536 bytes"), std::string::npos);
  ASSERT_GE(partial.records.size(), 3u);
  EXPECT_EQ(partial.records.back().Name, "b");
  EXPECT_EQ(partial.records[partial.records.size() - 2].Value.size(), fits.size() - 11);
  // The strict variant turns the same error into a failure with no records.
  EXPECT_FALSE(ParseZoneFile(dir.path() / "z.zone"));

  // The limit holds for text in memory as well, leaving the same three records without the
  // padding.
  auto inMemory = parseZoneText(text);
  ASSERT_TRUE(inMemory.error);
  EXPECT_EQ(inMemory.records.size(), 3u);
}

TEST(ParseZoneFile, MissingFileIsAnErrorEmptyFileIsNot) {
  testing::ScratchMount dir;
  // The message has to name the file that could not be read.
  auto missing = ParseZoneFile(dir.path() / "none.zone");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("none.zone"), std::string::npos);
  testing::writeText(dir.path() / "empty.zone", "");
  auto empty = ParseZoneFile(dir.path() / "empty.zone");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(ParseZoneSOA, FindsServerMailboxAndTTL) {
  // The text stops inside the parentheses, yet the server and mailbox are still found. The escaped
  // dot in "john\.doe" belongs to the mailbox, so the "@" goes at the next dot.
  auto soa = parseZoneSOAText(
      "$TTL 7200\n$TTL 0\n$TTL 1h\n"
      "@ IN SOA ns9.example.net. john\\.doe.example.com. (\n    2024010101 ; serial\n");
  EXPECT_EQ(soa.nameserver, "ns9.example.net");
  EXPECT_EQ(soa.mailbox, "john.doe@example.com");
  EXPECT_EQ(soa.defaultTTL, 3600);  // the last $TTL, "1h"

  auto tabs =
      parseZoneSOAText("$TTL 900\n@\tIN\tSOA\tns1.example.net. hm.example.net. 1 2 3 4 5\n");
  EXPECT_EQ(tabs.nameserver, "ns1.example.net");
  EXPECT_EQ(tabs.mailbox, "hm@example.net");
  EXPECT_EQ(tabs.defaultTTL, 900);

  // Relative names are the zone's; the serial is never read from other data.
  auto relative = parseZoneText(
      "@ IN SOA ns hostmaster ( 7 1h 15m 1w 5m )\n"
      "@ 300 IN RRSIG SOA 8 2 300 20240101000000 20230101000000 1 example.com. AAAA\n",
      "example.com");
  ASSERT_TRUE(relative.soa);
  EXPECT_EQ(relative.soa->nameserver, "ns.example.com");
  EXPECT_EQ(relative.soa->rname, "hostmaster.example.com");
  EXPECT_EQ(relative.soa->serial, "7");
  EXPECT_EQ(relative.soa->refresh, 3600);
  EXPECT_EQ(relative.soa->minimum, 300);

  // A file that cannot be read gives an empty result here, and an empty string from
  // ParseCurrentSerial.
  EXPECT_FALSE(ParseZoneSOA("/nonexistent/zone/file.zone"));
}

TEST(ParseCurrentSerial, MultiAndSingleLineForms) {
  struct Case {
    const char* text;
    const char* want;
  };
  // The serial comes back as text. An SOA that ends before its serial, or no SOA at all, gives an
  // empty string.
  const Case cases[] = {
      {"@ IN SOA ns1. hm. (\n    2024010107 ; serial\n    3600 )\n", "2024010107"},
      {"@ IN SOA ns hm 2024010105 3600 900 604800 300\n", "2024010105"},
      {"@ IN SOA ns hm\n", ""},
      {"@ IN SOA ns hm (\n", ""},
      {"no soa here\n", ""},
      {"@\tIN\tSOA ns hm 5\n", "5"},
  };
  for (const auto& c : cases) EXPECT_EQ(parseCurrentSerialText(c.text), c.want) << c.text;
  EXPECT_EQ(ParseCurrentSerial("/nonexistent/zone/file.zone"), "");
}

TEST(RnameToEmail, SplitsAtFirstUnescapedDot) {
  EXPECT_EQ(rnameToEmail("hostmaster.example.com"), "hostmaster@example.com");
  EXPECT_EQ(rnameToEmail("john\\.doe.example.com"), "john.doe@example.com");
  EXPECT_EQ(rnameToEmail("a@b.c"), "a@b.c");
  EXPECT_EQ(rnameToEmail("nodots"), "nodots");
  // With no unescaped dot there is nowhere to split, so the name is returned untouched, backslash
  // included.
  EXPECT_EQ(rnameToEmail("only\\.escaped"), "only\\.escaped");
  EXPECT_EQ(rnameToEmail(""), "");
}

}  // namespace
}  // namespace quorvane::zones

namespace quorvane::zones {
namespace {

// What the reader cannot keep exactly: the file stays readable, and the
// first such line is named so the writer refuses to replace the file.
TEST(ParseZoneText, WhatCannotBeKeptNamesItsLine) {
  struct Case {
    const char* text;
    size_t line;
    const char* what;
  };
  const Case cases[] = {
      {"a A 192.0.2.1\n$INCLUDE other.db\n", 2, "$INCLUDE"},
      {"a A 192.0.2.1\n$GENERATE 1-3 h$ A 192.0.2.$\n", 2, "$GENERATE"},
      {"$DATE 1\n", 1, "$DATE"},
      {"a CH A 192.0.2.1\n", 1, "class CH"},
      {"  A 192.0.2.1\n", 1, "without an owner"},
      {"a A 192.0.2.1 )\n", 1, "without \"(\""},
      {"a A 192.0.2.1\n\nb TXT ( \"x\"\n\"y\"\n", 3, "never closed"},
      {"a TXT \"open\n", 1, "unterminated"},
      {"a TXT x\\\n", 1, "backslash"},
      {"@ SOA ns hm 1 2 3 4 5\n@ SOA ns hm 2 2 3 4 5\n", 2, "second SOA"},
      {"@ MX mail\n", 1, "MX record without its data"},
      {"$TTL 1x\n", 1, "$TTL"},
      {"$ORIGIN \"a b\"\n", 1, "quoted"},
  };
  for (const auto& c : cases) {
    auto parsed = parseZoneText(c.text, "example.com");
    ASSERT_TRUE(parsed.notRewritable) << c.text;
    EXPECT_EQ(parsed.notRewritable->line, c.line) << c.text;
    EXPECT_NE(parsed.notRewritable->what.find(c.what), std::string::npos)
        << c.text << " -> " << parsed.notRewritable->what;
  }
  // The counterpart: known directives and a single complete SOA must not raise the flag, or
  // ordinary files could not be saved.
  auto fine = parseZoneText("$ORIGIN example.com.\n$TTL 1h\n@ SOA ns hm 1 2 3 4 5\n@ NS ns\n");
  EXPECT_FALSE(fine.notRewritable);
}

// Files kept exactly: read, rewritten, read again give the same records.
TEST(ParseZoneText, RewrittenFilesReadBackTheSame) {
  // Together these use blank owners, time units, changes of $ORIGIN including the root, a zone
  // without $TTL, a TTL of 0 and escaped text. The writer may lay these out differently, but the
  // records must not change.
  const char* files[] = {
      "$TTL 1d\n@ IN SOA ns1 hostmaster ( 1 2h 1h 1w 5m )\n  IN NS ns1\nns1 A 192.0.2.1\n"
      "  AAAA 2001:db8::1\n$ORIGIN sub.example.com.\nweb 300 IN CNAME lb.farm\n"
      "txt TXT \"a\\059b\" plain \"c d\"\n",
      "@ SOA ns hm 1 2 3 4 900\n@ NS ns.example.net.\na 0 TXT x\nb TXT y\n",
      "$ORIGIN .\nexample.com 60 NS ns.example.net.\nwww.example.com. CNAME @\n",
  };
  Zone zone{.Name = "example.com"};
  for (const char* text : files) {
    auto first = parseZoneText(text, "example.com");
    // Only a file the reader can keep exactly is expected to survive a rewrite, so this has to
    // hold before anything is rendered.
    ASSERT_FALSE(first.notRewritable) << text;
    auto again =
        parseZoneText(renderZoneFile(zone, first.records, "", {2024, 1, 1}), "example.com");
    // The sizes must match before the loop indexes both lists. Records are then compared by
    // position, so their order has to survive as well.
    ASSERT_EQ(again.records.size(), first.records.size()) << text;
    for (size_t i = 0; i < first.records.size(); ++i)
      EXPECT_EQ(again.records[i], first.records[i]) << text << " #" << i;
  }
}

}  // namespace
}  // namespace quorvane::zones
