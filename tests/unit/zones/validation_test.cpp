/*
 * Checks the input validation for zone names, record names, record values, TTLs and the SOA's name
 * server and mailbox, down to the exact error text. Most tests are tables: a parameterised test
 * passes each input to one validator, errorOf turns the result into a string, and that string is
 * compared with the expected message, where empty stands for acceptance. Since errorOf discards
 * the value of a success, separate plain tests check what ZoneName and RecordName return. When an
 * input breaks more than one rule, the expected message also fixes which rule is reported.
 */
#include "zones/validation.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace quorvane::validation {
namespace {

// Expected error text; empty means the input is accepted.
struct Case {
  std::string input;
  std::string error;
  friend std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.input; }
};

// Works for any result type that converts to bool and has an error() with a message, so validators
// returning different value types share it. error() is called just on failure.
template <class R>
std::string errorOf(const R& result) {
  return result ? std::string() : result.error().message;
}

std::string repeat(char c, size_t n) {
  return std::string(n, c);
}

class ZoneNameTest : public testing::TestWithParam<Case> {};

// The table proves acceptance or the error text; the canonical form itself is compared in
// ReturnsCanonicalName.
TEST_P(ZoneNameTest, ChecksAndCanonicalises) {
  EXPECT_EQ(errorOf(ZoneName(GetParam().input)), GetParam().error);
}

// A lone dot counts as an empty name, not as an empty label. The two bytes of the accented letter
// are reported as one character, while a line break is shown escaped. In the last case no label
// exceeds 63 characters, but 60 + 60 + 60 + 63 + 10 plus four dots makes 257, so the limit on the
// whole name must catch it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZoneNameTest,
    testing::Values(
        Case{" Example.COM. ", ""}, Case{"_tcp.example.com", ""},
        Case{".", "zone name is required"}, Case{"   ", "zone name is required"},
        Case{"localhost", "zone name must contain at least one dot (e.g. example.com)"},
        Case{"a..b", "empty label (consecutive dots)"},
        Case{".example.com", "empty label (consecutive dots)"},
        Case{"-a.com", R"(label "-a" cannot start or end with a hyphen)"},
        Case{"a-.com", R"(label "a-" cannot start or end with a hyphen)"},
        Case{"exa mple.com", R"(label "exa mple" contains invalid character ' ')"},
        Case{"caf\xc3\xa9.com", "label \"caf\xc3\xa9\" contains invalid character '\xc3\xa9'"},
        Case{"a\nb.com", R"(label "a\nb" contains invalid character '\n')"},
        Case{"a/b.com", R"(label "a/b" contains invalid character '/')"},
        Case{repeat('a', 64) + ".com", "label \"" + repeat('a', 64) + "\" exceeds 63 characters"},
        Case{repeat('a', 63) + ".com", ""},
        Case{repeat('a', 60) + "." + repeat('b', 60) + "." + repeat('c', 60) + "." +
                 repeat('d', 63) + "." + repeat('e', 10),
             "zone name exceeds 253 characters"}));

TEST(ZoneNameTest, ReturnsCanonicalName) {
  EXPECT_EQ(ZoneName(" Example.COM. ").value(), "example.com");
  EXPECT_EQ(ZoneName("x.org").value(), "x.org");
}

TEST(ZoneNameTest, LengthLimitIsInclusive) {
  // 4 labels of 62 + 3 dots = 251; pad to exactly 253 and 254.
  std::string name =
      repeat('a', 62) + "." + repeat('b', 62) + "." + repeat('c', 62) + "." + repeat('d', 62);
  // Guards the sum that the next two checks build on: adding ".e" gives 253, the longest accepted
  // name, and ".ef" gives 254.
  ASSERT_EQ(name.size(), 251u);
  EXPECT_TRUE(ZoneName(name + ".e").has_value());
  EXPECT_EQ(errorOf(ZoneName(name + ".ef")), "zone name exceeds 253 characters");
}

class RecordNameTest : public testing::TestWithParam<Case> {};

TEST_P(RecordNameTest, Checks) {
  EXPECT_EQ(errorOf(RecordName(GetParam().input)), GetParam().error);
}

// A wildcard is accepted just as a whole first label, so "*.dev" passes while "a.*.b" and "**.b"
// fail. Upper case is refused here, whereas ZoneName folds it. The last case is 5 * 50 characters
// plus four dots, 254 in all, one over the limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordNameTest,
    testing::Values(Case{"@", ""}, Case{"*", ""}, Case{"*.dev", ""}, Case{"_dmarc", ""},
                    Case{"host.", ""}, Case{"a.b-c.d", ""},
                    Case{"", "record name is required (use @ for apex)"},
                    Case{" \t", "record name is required (use @ for apex)"},
                    Case{"HOST", R"(label "HOST" contains invalid character 'H')"},
                    Case{"a.*.b", R"(label "*" contains invalid character '*')"},
                    Case{"**.b", R"(label "**" contains invalid character '*')"},
                    Case{"*.", "record name is empty"},
                    Case{"host..", "empty label (consecutive dots)"},
                    Case{"ho\x01st", R"(label "ho\x01st" contains invalid character '\x01')"},
                    Case{repeat('a', 50) + "." + repeat('b', 50) + "." + repeat('c', 50) + "." +
                             repeat('d', 50) + "." + repeat('e', 50),
                         "record name exceeds 253 characters"}));

// Surrounding blanks go, but the trailing dot stays, unlike in ZoneName. In a zone file that dot
// marks a name as absolute, so dropping it would change the meaning.
TEST(RecordNameTest, ReturnsTrimmedNameWithWildcardAndDot) {
  EXPECT_EQ(RecordName("  host.  ").value(), "host.");
  EXPECT_EQ(RecordName("*.dev").value(), "*.dev");
}

struct ValueCase {
  std::string type;
  std::string value;
  std::string error;
  friend std::ostream& operator<<(std::ostream& out, const ValueCase& c) {
    // Some TXT cases are about 64000 bytes long, so the printed value is cut to keep failure
    // output readable.
    return out << c.type << " " << c.value.substr(0, 80);
  }
};

class RecordValueTest : public testing::TestWithParam<ValueCase> {};

TEST_P(RecordValueTest, Checks) {
  EXPECT_EQ(errorOf(RecordValue(GetParam().type, GetParam().value)), GetParam().error)
      << GetParam();
}

const std::string kBadA = "A record value must be a valid IPv4 address";
const std::string kBadAAAA = "AAAA record value must be a valid IPv6 address";

INSTANTIATE_TEST_SUITE_P(
    Addresses, RecordValueTest,
    testing::Values(ValueCase{"A", "192.0.2.1", ""}, ValueCase{"a", " 192.0.2.1 ", ""},
                    ValueCase{"A", "::ffff:192.0.2.1", ""}, ValueCase{"A", "192.0.2.01", kBadA},
                    ValueCase{"A", "192.0.2", kBadA}, ValueCase{"A", "192.0.2.256", kBadA},
                    ValueCase{"A", "2001:db8::1", kBadA}, ValueCase{"A", "::192.0.2.1", kBadA},
                    ValueCase{"AAAA", "2001:db8::1", ""}, ValueCase{"AAAA", "::1", ""},
                    ValueCase{"AAAA", "::ffff:192.0.2.1", kBadAAAA},
                    ValueCase{"AAAA", "192.0.2.1", kBadAAAA},
                    ValueCase{"AAAA", "fe80::1%eth0", kBadAAAA},
                    ValueCase{"AAAA", "2001:db8::g", kBadAAAA}));

// The message repeats the type as it was sent, hence "mx" in lower case. "@" is a valid target,
// while a lone dot counts as an empty host name. The 254-character name is also a single overlong
// label, so the expected text requires the total length to be reported ahead of the label length.
INSTANTIATE_TEST_SUITE_P(
    HostTargets, RecordValueTest,
    testing::Values(
        ValueCase{"mx", "Mail.example.com",
                  R"(mx value: label "Mail" contains invalid character 'M')"},
        ValueCase{"SRV", ".", "SRV value: hostname is empty"}, ValueCase{"CNAME", "@", ""},
        ValueCase{"MX", "@", ""}, ValueCase{"NS", "@", ""}, ValueCase{"PTR", "@", ""},
        ValueCase{"SRV", "@", ""}, ValueCase{"NS", "ns1.example.net.", ""},
        ValueCase{"CNAME", "a b", R"(CNAME value: label "a b" contains invalid character ' ')"},
        ValueCase{"PTR", repeat('a', 254), "PTR value: hostname exceeds 253 characters"}));

// An IP address where a host name belongs: BIND only warns, then serves
// the address as a name.
INSTANTIATE_TEST_SUITE_P(
    AddressTargets, RecordValueTest,
    testing::Values(
        ValueCase{"MX", "192.0.2.25",
                  "MX record: the mail server must be a host name, not an IP address (192.0.2.25); "
                  "give the name of a host that has an A or AAAA record"},
        ValueCase{"NS", "192.0.2.53.",
                  "NS record: the name server must be a host name, not an IP address "
                  "(192.0.2.53.); give the name of a host that has an A or AAAA record"},
        ValueCase{"PTR", "10.0.0.1",
                  "PTR record: the pointer target must be a host name, not an IP address "
                  "(10.0.0.1); give the name of a host that has an A or AAAA record"},
        ValueCase{"MX", "192.0.2.25.mail.example.net", ""}, ValueCase{"CNAME", "1.2.3", ""}));

// A template's value to be given on applying is never published.
INSTANTIATE_TEST_SUITE_P(
    TemplateValues, RecordValueTest,
    testing::Values(
        ValueCase{"TXT", "v=DKIM1; k=rsa; p={{dkim_key}}",
                  "value holds the template value {{dkim_key}}, to be given when the template is "
                  "applied"},
        ValueCase{"A", "{{web_address}}",
                  "value holds the template value {{web_address}}, to be given when the template "
                  "is applied"},
        ValueCase{"TXT", "braces {{ Like This }} stay text", ""}));

// Limits apply to the written form. 64000 plain bytes fail because quoting adds to them, and 32000
// quote characters fail because escaping doubles each one. For CAA, the prefix up to the opening
// quote takes 9 bytes and the closing quote 1, so 1014 letters make exactly 1024 and pass, and
// 1015 fail. The NUL case passes its length explicitly, as the string would otherwise end at the
// NUL.
INSTANTIATE_TEST_SUITE_P(
    Other, RecordValueTest,
    testing::Values(
        ValueCase{"TXT", repeat('x', 63000), ""},
        // Longer would not fit the parser's line once written.
        ValueCase{"TXT", repeat('x', 64000),
                  "TXT value too long: at most 64000 bytes once quoted for the zone file"},
        ValueCase{"TXT", repeat('"', 32000),
                  "TXT value too long: at most 64000 bytes once quoted for the zone file"},
        ValueCase{"TXT", "v=spf1 -all ; \"quoted\" \\", ""},
        ValueCase{"CAA", "0 issue \"" + repeat('a', 1014) + "\"", ""},
        ValueCase{"CAA", "0 issue \"" + repeat('a', 1015) + "\"", "CAA value too long"},
        ValueCase{"SOA", "ns hm 1 2 3 4 5", R"(unsupported record type "SOA")"},
        ValueCase{"hinfo", "a b", R"(unsupported record type "hinfo")"},
        ValueCase{"A", "   ", "value is required"},
        ValueCase{"TXT", std::string("a\0b", 3), "value contains a NUL byte"}));

// A line break or other control character would end the record line early
// and let a value write further records or directives into the zone file.
INSTANTIATE_TEST_SUITE_P(
    ControlCharacters, RecordValueTest,
    testing::Values(
        ValueCase{"TXT", "first\n@ IN NS evil.example.",
                  R"(value contains control character '\n')"},
        ValueCase{"TXT", "a\rb", R"(value contains control character '\r')"},
        ValueCase{"TXT", "tab\there", R"(value contains control character '\t')"},
        ValueCase{"TXT", "del\x7f", R"(value contains control character '\x7f')"},
        ValueCase{"TXT", "next\xc2\x85line", R"(value contains control character '\u0085')"},
        ValueCase{"CAA", "0 issue \"a\nb\"", R"(value contains control character '\n')"},
        ValueCase{"NS", "ns1.example.com\n$INCLUDE /etc/shadow",
                  R"(value contains control character '\n')"},
        // Values are stored as sent, so a break at the end counts too.
        ValueCase{"A", "192.0.2.1\n", R"(value contains control character '\n')"},
        ValueCase{"CNAME", "mail.example.com\t", R"(value contains control character '\t')"},
        ValueCase{"A", " 192.0.2.1 ", ""}, ValueCase{"TXT", "caf\xc3\xa9 \xe2\x80\x94 ok", ""}));

// The value must be one quoted string or one bare word. In the case ending in a backslash and a
// quote, the backslash escapes that quote, so the string is never closed. A bare semicolon or
// parenthesis is refused because zone file syntax gives both a meaning: one starts a comment, the
// other groups lines. The last expected text needs the longer raw string delimiter, as it contains
// a parenthesis followed by a quote, which would end the plain form early.
INSTANTIATE_TEST_SUITE_P(
    CAAShape, RecordValueTest,
    testing::Values(
        ValueCase{"CAA", "0 issue \"letsencrypt.org\"", ""},
        ValueCase{"CAA", "128   issuewild   \"ca.example.net; account=42\"", ""},
        ValueCase{"CAA", "0 iodef mailto:security@example.com", ""},
        ValueCase{"CAA", "255 tbs \"say \\\"hi\\\"\"", ""}, ValueCase{"CAA", "0 issue \"\"", ""},
        ValueCase{"CAA", "letsencrypt.org",
                  "CAA value must be: flags tag value (e.g. 0 issue \"ca.example.net\")"},
        ValueCase{"CAA", "0 issue",
                  "CAA value must be: flags tag value (e.g. 0 issue \"ca.example.net\")"},
        ValueCase{"CAA", "256 issue \"ca.example.net\"",
                  R"(CAA flags "256" must be a number from 0 to 255)"},
        ValueCase{"CAA", "-1 issue x", R"(CAA flags "-1" must be a number from 0 to 255)"},
        ValueCase{"CAA", "0x1 issue x", R"(CAA flags "0x1" must be a number from 0 to 255)"},
        ValueCase{"CAA", "0 issue-wild x",
                  R"(CAA tag "issue-wild" must consist of letters and digits)"},
        ValueCase{"CAA", "0 issue two words",
                  R"(CAA value "two words" must be one quoted string or a single word)"},
        ValueCase{"CAA", "0 issue \"open",
                  R"(CAA value "\"open" must be one quoted string or a single word)"},
        ValueCase{"CAA", "0 issue \"a\" b",
                  R"(CAA value "\"a\" b" must be one quoted string or a single word)"},
        ValueCase{"CAA", "0 issue \"a\\\"",
                  R"(CAA value "\"a\\\"" must be one quoted string or a single word)"},
        ValueCase{"CAA", "0 issue ca;x",
                  R"(CAA value "ca;x" must be one quoted string or a single word)"},
        ValueCase{"CAA", "0 issue (x)",
                  R"-(CAA value "(x)" must be one quoted string or a single word)-"}));

struct TTLCase {
  // Held in 64 bits so that the table can go beyond the 32-bit limit.
  int64_t seconds;
  std::string error;
};

class TTLTest : public testing::TestWithParam<TTLCase> {};

TEST_P(TTLTest, Checks) {
  EXPECT_EQ(errorOf(TTL(GetParam().seconds)), GetParam().error);
}

// Zero and 2147483647, which is 2^31 - 1, are the accepted ends of the range. INT64_MAX makes sure
// the number is compared at full width: cut to 32 bits it would become -1 and give the wrong
// message.
INSTANTIATE_TEST_SUITE_P(Cases, TTLTest,
                         testing::Values(TTLCase{-1, "ttl cannot be negative"}, TTLCase{0, ""},
                                         TTLCase{2147483647, ""},
                                         TTLCase{2147483648, "ttl exceeds maximum (2^31 - 1)"},
                                         TTLCase{INT64_MAX, "ttl exceeds maximum (2^31 - 1)"}));

class NameserverTest : public testing::TestWithParam<Case> {};

TEST_P(NameserverTest, MustBeHostName) {
  EXPECT_EQ(errorOf(Nameserver(GetParam().input)), GetParam().error);
}

// An empty name server is accepted, so the field is optional. Upper case passes here although
// record targets refuse it, and "@" is refused although they accept it. The case with a space
// matters because fields in an SOA record are separated by blanks: the text after the first name
// would be read as the mailbox and an opening parenthesis.
INSTANTIATE_TEST_SUITE_P(
    Cases, NameserverTest,
    testing::Values(
        Case{"", ""}, Case{"ns1.example.com", ""}, Case{"ns1.example.com.", ""},
        Case{"@", "Primary name server must be a host name"},
        Case{"ns1.example.com. hostmaster.evil. (",
             R"(Primary name server: label " hostmaster" contains invalid character ' ')"},
        Case{"ns1\n.example.com",
             R"(Primary name server: label "ns1\n" contains invalid character '\n')"},
        Case{"NS1.Example.COM", ""},
        Case{"ns1..example.com", "Primary name server: empty label (consecutive dots)"}));

class AdminMailboxTest : public testing::TestWithParam<Case> {};

TEST_P(AdminMailboxTest, MustBePlainMailbox) {
  EXPECT_EQ(errorOf(AdminMailbox(GetParam().input)), GetParam().error);
}

const std::string kNotPlain = "Admin mailbox must be a plain mailbox (e.g. hostmaster@example.com)";

INSTANTIATE_TEST_SUITE_P(
    Cases, AdminMailboxTest,
    testing::Values(
        Case{"", ""}, Case{"hostmaster@example.com", ""}, Case{"John.Doe+dns@Example.COM", ""},
        Case{"hostmaster.example.com", ""}, Case{"hostmaster.example.com.", ""},
        Case{"@example.com", kNotPlain}, Case{"a b@example.com", kNotPlain},
        Case{"a;b@example.com", kNotPlain}, Case{"a(b@example.com", kNotPlain},
        Case{"a\\b@example.com", kNotPlain}, Case{"hm\n@example.com", kNotPlain},
        Case{"@", kNotPlain}, Case{"hostmaster@", "Admin mailbox domain: hostname is empty"},
        Case{"a@b@example.com",
             R"(Admin mailbox domain: label "b@example" contains invalid character '@')"},
        Case{"hostmaster@example.com\n",
             R"(Admin mailbox domain: label "com\n" contains invalid character '\n')"},
        Case{"host master.example.com",
             R"(Admin mailbox: label "host master" contains invalid character ' ')"}));

// The two predicates split addresses as the A and AAAA checks do, with the IPv4-mapped form on the
// IPv4 side in both.
TEST(AddressFormTest, MatchesTheRecordChecks) {
  EXPECT_TRUE(hasIPv4Form("192.0.2.10"));
  EXPECT_TRUE(hasIPv4Form("::ffff:192.0.2.10"));
  EXPECT_FALSE(hasIPv4Form("192.0.2.300"));
  EXPECT_FALSE(hasIPv4Form("2001:db8::1"));
  // The explicit length of 11 keeps the NUL and the "x" after the nine address characters. A
  // parser that stops at the NUL would see a valid address, so the whole string has to be judged.
  EXPECT_FALSE(hasIPv4Form(std::string("192.0.2.1\0x", 11)));
  EXPECT_TRUE(isIPv6Only("2001:db8::1"));
  EXPECT_FALSE(isIPv6Only("::ffff:192.0.2.10"));
}

}  // namespace
}  // namespace quorvane::validation
