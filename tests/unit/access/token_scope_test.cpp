/*
 * Checks how a token scope is read from JSON, normalised, written back, and matched against
 * records. Malformed input has to be refused with a message that names the problem; good input
 * comes out in one canonical spelling. Matching then works on a TokenScope built directly, through
 * coversRecord, coversWholeZone and allows, which answer separate questions: which record, whether
 * a whole zone, and how much access.
 */
#include <gtest/gtest.h>

#include "access/token_scope.hpp"
#include "access/token_scope_json.hpp"
#include "core/json.hpp"

namespace quorvane::access {
namespace {

// Parse errors and scope errors come back through the same Result, so a test sees one failure
// path.
Result<TokenScope> decode(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return std::unexpected(value.error());
  return scopeFromJson(*value);
}

TEST(TokenScope, MalformedScopesAreRefusedNamingTheEntry) {
  struct Case {
    std::string_view body, says;
  };
  // A zone pattern may start with a * label but not hold one in the middle, as in a.*.com; a name
  // pattern with one at both ends is refused too. An unknown member is an error rather than
  // ignored.
  const Case cases[] = {
      {R"({"access":"records"})", "scope.zones must name"},
      {R"({"zones":["example.com"]})", "scope.access is required"},
      {R"({"zones":["example.com"],"access":"owner"})", "unknown access \"owner\""},
      {R"({"zones":["exa mple.com"],"access":"read"})", "invalid zone pattern"},
      {R"({"zones":["a.*.com"],"access":"read"})", "invalid zone pattern"},
      {R"({"zones":["example.com"],"record_types":["TXT","BOGUS"],"access":"read"})",
       "unknown record type \"BOGUS\""},
      {R"({"zones":["example.com"],"record_names":["a\"b"],"access":"read"})",
       "invalid name pattern"},
      {R"({"zones":["example.com"],"record_names":["*.x.*"],"access":"read"})",
       "invalid name pattern"},
      {R"({"zones":"example.com","access":"read"})", "must be an array"},
      {R"({"zones":["example.com"],"access":"read","extra":1})", "unknown member"},
  };
  for (const auto& c : cases) {
    auto scope = decode(c.body);
    ASSERT_FALSE(scope) << c.body;
    EXPECT_EQ(scope.error().kind, ErrorKind::Invalid);
    // says is a fragment, so the rest of the wording is free to change.
    EXPECT_NE(scope.error().message.find(c.says), std::string::npos) << scope.error().message;
  }
}

TEST(TokenScope, NormalizesAndRoundTrips) {
  auto scope = decode(R"({"zones":["Example.COM.","*.dyn.example.net"],"record_types":["txt"],)"
                      R"("record_names":["_ACME-challenge.*"],"access":"records"})");
  ASSERT_TRUE(scope) << scope.error().message;
  // Zones and names are lowered, the trailing dot of a zone is dropped, and types are raised to
  // upper case.
  EXPECT_EQ(scope->zones, (std::vector<std::string>{"example.com", "*.dyn.example.net"}));
  EXPECT_EQ(scope->recordTypes, std::vector<std::string>{"TXT"});
  EXPECT_EQ(scope->recordNames, std::vector<std::string>{"_acme-challenge.*"});
  EXPECT_EQ(json::serialize(scopeToJson(*scope)),
            R"({"zones":["example.com","*.dyn.example.net"],"record_types":["TXT"],)"
            R"("record_names":["_acme-challenge.*"],"access":"records"})");
  EXPECT_EQ(describeScope(*scope),
            "records on example.com, *.dyn.example.net: TXT named _acme-challenge.*");
}

TEST(TokenScope, MatchesZonesOwnersAndTypes) {
  TokenScope scope{.zones = {"example.com", "*.dyn.example.net"},
                   .recordTypes = {"TXT"},
                   .recordNames = {"_acme-challenge", "_acme-challenge.*", "@"},
                   .access = ScopeAccess::Records};
  struct Case {
    std::string_view zone, owner, type;
    bool covered;
  };
  // Owners may be relative or, with a trailing dot, absolute: in example.com, "example.com." is
  // the same as @. The trailing .* takes one or more labels, so _acme-challenge.a.b matches while
  // x._acme-challenge does not. *.dyn.example.net covers names below dyn.example.net, but neither
  // that name itself nor xdyn.example.net.
  const Case cases[] = {
      {"example.com", "_acme-challenge", "TXT", true},
      {"EXAMPLE.com.", "_ACME-challenge", "TXT", true},
      {"example.com", "_acme-challenge.www", "TXT", true},
      {"example.com", "_acme-challenge.a.b", "TXT", true},
      {"example.com", "_acme-challenge.www.example.com.", "TXT", true},
      {"example.com", "example.com.", "TXT", true},
      {"example.com", "@", "TXT", true},
      {"example.com", "_acme-challenge", "A", false},
      {"example.com", "www", "TXT", false},
      {"example.com", "x._acme-challenge", "TXT", false},
      {"a.dyn.example.net", "_acme-challenge", "TXT", true},
      {"dyn.example.net", "_acme-challenge", "TXT", false},
      {"xdyn.example.net", "_acme-challenge", "TXT", false},
      {"example.org", "_acme-challenge", "TXT", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(coversRecord(scope, c.zone, c.owner, c.type), c.covered)
        << c.zone << " " << c.owner << " " << c.type;
  // The zone matches, but the limits on types and names keep the scope from covering the whole of
  // it. Empty lists set no such limit, as in the next check.
  EXPECT_FALSE(coversWholeZone(scope, "example.com"));
  EXPECT_TRUE(coversWholeZone(
      TokenScope{.zones = {"*"}, .recordTypes = {}, .recordNames = {}, .access = ScopeAccess::Read},
      "anything.test"));
  // Access levels build on each other: Records includes Read but not Zones.
  EXPECT_TRUE(allows(scope, ScopeAccess::Read));
  EXPECT_TRUE(allows(scope, ScopeAccess::Records));
  EXPECT_FALSE(allows(scope, ScopeAccess::Zones));
}

}  // namespace
}  // namespace quorvane::access
