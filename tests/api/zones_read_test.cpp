/*
 * Checks the reading side of the zones API: the paged list, a single zone with its records, and
 * the export of the raw file. Zones are placed directly on the mount point instead of being
 * created by request, so the handlers must cope with files that have no stored metadata. The last
 * test sends ids that try to climb out of the mount point and compares the whole scratch tree
 * before and after.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "authed_call.hpp"
#include "zones/metadata.hpp"

namespace quorvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

class ZoneRead : public AuthedApiFixture {
 protected:
  void SetUp() override {
    AuthedApiFixture::SetUp();
    startAuthed();
  }

  // A zone file written by hand, as an operator or an older version might.
  void placeZone(std::string_view zone, const std::string& text) {
    // The file sits in nested directories, which have to be made first. Binary mode keeps line
    // ends as given, and placing a zone again replaces its text.
    auto file = zoneFile(zone);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }

  // Keeps the order of the answer, so callers check sorting as well as content. A missing member
  // makes at() throw and fails the test.
  std::vector<std::string> names(const boost::json::object& body) {
    std::vector<std::string> out;
    for (const auto& zone : body.at("data").as_array())
      out.emplace_back(zone.as_object().at("name").as_string());
    return out;
  }
};

// Holds three records as the API counts them, NS, A and MX, since the SOA is reported through
// separate fields. The www record has its own TTL of 300 beside the file's default of 7200.
constexpr std::string_view kHandWritten =
    "; hand-written\n"
    "$TTL 7200\n"
    "$ORIGIN example.com.\n"
    "@ IN SOA ns1.example.net. hostmaster.example.com. ( 2024010101 3600 900 604800 300 )\n"
    "@ IN NS ns1.example.net.\n"
    "www 300 IN A 192.0.2.1\n"
    "@ 600 IN MX 10 mail.example.com.\n";

TEST_F(ZoneRead, ListPagesAndFilters) {
  std::vector<std::string> all;
  // Padding to three digits makes the sorted order equal the numeric one, so a slice of this
  // vector is the expected page.
  for (int i = 0; i < 120; ++i) {
    all.push_back(fmt::format("zone{:03}.example", i));
    placeZone(all.back(), "$TTL 3600\n");
  }
  // The expected page is the slice of count names starting at first. For page 3 with limit 50 that
  // is (3 - 1) * 50 = 100, and 20 of the 120 zones are left.
  struct Case {
    std::string query;
    int64_t page, limit;
    size_t first, count;
  };
  // A limit outside 1 to 500, or one that is no number, falls back to 50 instead of being cut to
  // the nearest bound; a bad page falls back to 1. The last page number is the largest int64_t,
  // where a plain (page - 1) * limit would overflow.
  const Case cases[] = {
      {"", 1, 50, 0, 50},
      {"?page=3&limit=50", 3, 50, 100, 20},
      {"?page=2&limit=7", 2, 7, 7, 7},
      {"?limit=501", 1, 50, 0, 50},
      {"?limit=500", 1, 500, 0, 120},
      {"?limit=0", 1, 50, 0, 50},
      {"?limit=ten", 1, 50, 0, 50},
      {"?page=0", 1, 50, 0, 50},
      {"?page=-4", 1, 50, 0, 50},
      {"?page=2.5", 1, 50, 0, 50},
      {"?page=4", 4, 50, 120, 0},
      {"?page=9223372036854775807", 9223372036854775807, 50, 120, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    auto listed = authed("GET", "/api/v1/zones" + c.query);
    ASSERT_EQ(listed.status, 200);
    auto body = object(listed);
    // For pages past the end first is 120, which makes both iterators end() and the expected list
    // empty.
    std::vector<std::string> expected(all.begin() + c.first, all.begin() + c.first + c.count);
    EXPECT_THAT(names(body), ElementsAreArray(expected));
    // The page is echoed as asked for even when it lies past the end, and total stays at 120 on
    // each page.
    EXPECT_EQ(json::serialize(body.at("meta")),
              fmt::format(R"({{"limit":{},"page":{},"total":120}})", c.limit, c.page));
  }
  EXPECT_EQ(object(authed("GET", "/api/v1/zones?page=4")).at("data").as_array().size(), 0u);
}

// The query decodes to " EXAMPLE ", which must be trimmed and compared without regard to case. The
// total counts the two matches, not the three stored zones.
TEST_F(ZoneRead, ListQueryIgnoresCaseAndBlanksAndShowsDNSSEC) {
  for (auto zone : {"example.com", "example.net", "other.org"}) placeZone(zone, "$TTL 3600\n");
  ASSERT_TRUE(zones::SetDNSSEC(mount, "example.net", true));

  auto body = object(authed("GET", "/api/v1/zones?q=%20EXAMPLE%20"));
  EXPECT_THAT(names(body), ElementsAre("example.com", "example.net"));
  EXPECT_EQ(json::serialize(body.at("meta")), R"({"limit":50,"page":1,"total":2})");
  // The full text pins the member order too. Both times are the zero time, as a zone placed by
  // hand has no recorded ones, even after SetDNSSEC has stored its flag.
  EXPECT_EQ(
      json::serialize(body.at("data").as_array()[1]),
      R"({"id":"example.net","name":"example.net","type":"master","status":"active",)"
      R"("dnssec":true,"created_at":"0001-01-01T00:00:00Z","updated_at":"0001-01-01T00:00:00Z"})");

  // No match must still give an empty array, not null, so that clients can loop over data.
  auto none = authed("GET", "/api/v1/zones?q=nothing");
  EXPECT_EQ(none.body, R"({"data":[],"meta":{"limit":50,"page":1,"total":0}})");
}

// Broken metadata costs the list its DNSSEC flags but not the zones themselves.
TEST_F(ZoneRead, ListWithUnreadableMetadataShowsDNSSECOff) {
  placeZone("example.com", "$TTL 3600\n");
  std::ofstream(mount / "zones-meta.json") << "{broken";
  auto body = object(authed("GET", "/api/v1/zones"));
  EXPECT_FALSE(body.at("data").as_array()[0].as_object().at("dnssec").as_bool());
}

// The zone is found whatever the case of the path, but id and zone_id repeat the spelling of the
// request.
TEST_F(ZoneRead, GetShowsSOAValuesAndRecords) {
  placeZone("example.com", std::string(kHandWritten));
  ASSERT_TRUE(zones::SetDNSSEC(mount, "example.com", true));

  auto got = authed("GET", "/api/v1/zones/Example.COM");
  ASSERT_EQ(got.status, 200) << got.body;
  auto body = object(got);
  std::vector<std::string> keys;
  for (const auto& member : body) keys.emplace_back(member.key());
  // Lists the complete set of keys in order, so an added, dropped or moved member fails here.
  EXPECT_THAT(keys, ElementsAre("admin_email", "default_ttl", "dnssec", "id", "name", "nameserver",
                                "records", "status", "type"));
  EXPECT_EQ(body["id"].as_string(), "Example.COM");
  EXPECT_EQ(body["nameserver"].as_string(), "ns1.example.net");
  // The first dot of the SOA mailbox hostmaster.example.com. is turned back into an @ and the
  // final dot is dropped.
  EXPECT_EQ(body["admin_email"].as_string(), "hostmaster@example.com");
  EXPECT_EQ(body["default_ttl"].as_int64(), 7200);
  EXPECT_TRUE(body["dnssec"].as_bool());
  auto records = body["records"].as_array();
  ASSERT_EQ(records.size(), 3u);
  auto www = records[1].as_object();
  EXPECT_EQ(www["zone_id"].as_string(), "Example.COM");
  EXPECT_EQ(www["name"].as_string(), "www");
  EXPECT_EQ(www["value"].as_string(), "192.0.2.1");
  EXPECT_EQ(www["ttl"].as_int64(), 300);
  // MatchesRegex must match the whole string, so this is exactly eight hex digits. The value
  // itself is left open.
  EXPECT_THAT(std::string(www["id"].as_string()), ::testing::MatchesRegex("[0-9a-f]{8}"));
}

// Without a $TTL line the default is 3600, not the 300 that ends the SOA.
TEST_F(ZoneRead, GetOfAnEmptyZoneHasNoRecordsAndFallbackTTL) {
  placeZone("example.com",
            "@ IN SOA ns1.example.net. hostmaster.example.com. ( 1 3600 900 604800 300 )\n");
  auto body = object(authed("GET", "/api/v1/zones/example.com"));
  EXPECT_EQ(json::serialize(body["records"]), "[]");
  EXPECT_EQ(body["default_ttl"].as_int64(), 3600);
  EXPECT_EQ(body["nameserver"].as_string(), "ns1.example.net");

  // A file with no content at all is still a zone: it is answered with empty SOA values, not as
  // missing.
  placeZone("example.org", "");
  body = object(authed("GET", "/api/v1/zones/example.org"));
  EXPECT_EQ(body["nameserver"].as_string(), "");
  EXPECT_EQ(body["admin_email"].as_string(), "");
  EXPECT_EQ(body["default_ttl"].as_int64(), 3600);
}

TEST_F(ZoneRead, ExportGivesTheFileByteForByteAndAuditsOnlyDownloads) {
  // Quotes, angle brackets, an ampersand and a CRLF line end would show any escaping, line end
  // conversion or rewriting on the way out.
  std::string text = std::string(kHandWritten) + "txt 60 IN TXT \"a <b> & c\"\r\n";
  placeZone("example.com", text);
  struct Case {
    std::string query;
    std::string disposition;
    bool audited;
  };
  const Case cases[] = {
      {"", "attachment; filename=\"example.com.zone\"", true},
      {"?inline=false", "attachment; filename=\"example.com.zone\"", true},
      {"?inline=true", "inline", false},
  };
  // Expected size of the audit log so far. It grows to 2 over the two downloads and must stay
  // there for the inline view.
  std::size_t entries = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    auto exported = authed("GET", "/api/v1/zones/example.com/export" + c.query);
    ASSERT_EQ(exported.status, 200);
    EXPECT_EQ(exported.body, text);
    EXPECT_EQ(exported.headerValue("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(exported.headerValue("Content-Disposition"), c.disposition);
    auto audited = auditLog->Tail(10);
    ASSERT_TRUE(audited);
    if (c.audited) ++entries;
    ASSERT_EQ(audited->size(), entries);
    if (c.audited) {
      EXPECT_EQ(audited->front().action, "EXPORT_ZONE");
      EXPECT_EQ(audited->front().zone, "example.com");
    }
  }
}

// Every file under the scratch host with its content.
std::map<std::string, std::string> snapshot(const std::filesystem::path& root) {
  // A map sorts by path, so two snapshots compare equal whatever order the directory iterator
  // uses.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

TEST_F(ZoneRead, IdsThatLeaveTheMountPointNameNoZone) {
  // What a path-joining handler would reach for "../x" and friends.
  placeZone("example.com", std::string(kHandWritten));
  // Decoy zone files at places a joined path could lead to. A handler that opened one would answer
  // with something other than 404.
  for (auto dir : {root / "x", mount / "x", root / "zones/./x"}) {
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "x.zone") << "$TTL 1\n";
  }
  // Taken after the decoys are in place, so they are part of the comparison.
  auto before = snapshot(root);
  // Pairs the id as sent with the id after decoding, which is the form the detail must show. The
  // ordinary missing.com has to get the same answer as the climbing ids.
  const std::pair<std::string, std::string> ids[] = {
      {"..%2Fx", "../x"},
      {"..", ".."},
      {".", "."},
      {"x%2F..%2F..%2Fx", "x/../../x"},
      {"%2E%2E%2Fx", "../x"},
      {"missing.com", "missing.com"},
  };
  for (const auto& [encoded, id] : ids) {
    for (auto [method, suffix] : std::initializer_list<std::pair<std::string, std::string>>{
             {"GET", ""}, {"PUT", ""}, {"DELETE", ""}, {"GET", "/export"}}) {
      SCOPED_TRACE(method + " " + encoded + suffix);
      auto answered = authed(method, "/api/v1/zones/" + encoded + suffix, "{}");
      EXPECT_EQ(answered.status, 404);
      auto body = object(answered);
      EXPECT_EQ(body["error"].as_string(), "zone not found");
      EXPECT_EQ(body["detail"].as_string(), id);
      EXPECT_EQ(body["code"].as_string(), "ZONE_NOT_FOUND");
    }
  }
  // Covers content as well as names, so a PUT that changed a file or a DELETE that removed one
  // would show here.
  EXPECT_EQ(snapshot(root), before);
}

}  // namespace
}  // namespace quorvane::testing
