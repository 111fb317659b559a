/*
 * Sends create, list and delete requests for templates through the authenticated API and checks
 * statuses, bodies and the stored file. A fresh listing holds four built-in templates at indexes 0
 * to 3, with stored ones after them, and the counts and index 4 in the tests rest on that. Some
 * tests write the store file by hand, which must happen before the requests that are meant to meet
 * it. Others look at the file afterwards, to see that a refused or failed request left it alone.
 */
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/json/array.hpp>
#include <fstream>

#include "authed_call.hpp"

namespace quorvane::testing {
namespace {

using ::testing::HasSubstr;

// 1048576 bytes, the same figure the size refusals quote in their detail text.
constexpr std::size_t kMiB = 1 << 20;

class TemplateEndpoints : public AuthedApiFixture {
 protected:
  void SetUp() override {
    AuthedApiFixture::SetUp();
    startAuthed();
  }

  // Falls back to an empty array when the body is not a JSON array, so a bad answer shows up as a
  // wrong count in the caller. The status check is EXPECT because ASSERT cannot be used in a
  // function that returns a value.
  boost::json::array listed() {
    auto response = authed("GET", "/api/v1/templates");
    EXPECT_EQ(response.status, 200) << response.body;
    auto parsed = json::parse(response.body);
    return parsed && parsed->is_array() ? parsed->as_array() : boost::json::array{};
  }
};

TEST_F(TemplateEndpoints, CreateListDelete) {
  // The lower-case type and the one-label value would show any normalising done on the way into
  // the store.
  auto created = authed("POST", "/api/v1/templates",
                        R"({"name":"Office","description":"d","records":[)"
                        R"({"name":"@","type":"mx","value":"mail","ttl":60,"priority":5}]})");
  ASSERT_EQ(created.status, 201) << created.body;
  auto made = object(created);
  std::string id(made.at("id").as_string());
  EXPECT_TRUE(id.starts_with("custom-"));
  // Checked, but stored as sent.
  EXPECT_EQ(json::serialize(made.at("records")),
            R"([{"name":"@","type":"mx","value":"mail","ttl":60,"priority":5}])");

  // A name is enough to create a template: absent records come back as an empty array, and the id
  // must differ from the first one.
  auto bare = object(authed("POST", "/api/v1/templates", R"({"name":"Bare"})"));
  EXPECT_EQ(json::serialize(bare.at("records")), "[]");
  EXPECT_NE(bare.at("id"), made.at("id"));

  auto list = listed();
  // Four built-ins plus the two made here. The size is asserted first because the lines below
  // index into the array.
  ASSERT_EQ(list.size(), 6u);
  EXPECT_EQ(list[0].as_object().at("id"), "basic-web");
  EXPECT_EQ(list[4].as_object().at("id"), made.at("id"));
  // Keys in definition order.
  EXPECT_TRUE(json::serialize(list[0]).starts_with(
      R"({"id":"basic-web","name":"Basic Web","description":"A record at apex + www CNAME","builtin":true,"records":[{"name":"@","type":"A","value":"{{web_address}}","ttl":3600})"));

  auto deleted = authed("DELETE", "/api/v1/templates/" + id);
  EXPECT_EQ(deleted.status, 200);
  EXPECT_EQ(deleted.body, R"({"message":"template deleted"})");
  EXPECT_EQ(listed().size(), 5u);
}

TEST_F(TemplateEndpoints, Errors) {
  struct Case {
    std::string method, target, body;
    int status;
    // A fragment to look for in the body, not the whole answer.
    std::string answer;
  };
  // Broken JSON and a name of the wrong type give the same error, while a missing name has its
  // own. Deleting an unknown id answers 400, not 404. The backslashes in the raw strings are the
  // JSON escapes expected in the body.
  for (
      const auto& c : std::vector<Case>{
          {"POST", "/api/v1/templates", "{", 400, R"("error":"invalid request")"},
          {"POST", "/api/v1/templates", R"({"name":5})", 400, R"("error":"invalid request")"},
          {"POST", "/api/v1/templates", R"({"description":"x"})", 400,
           R"({"detail":"","error":"name is required"})"},
          {"DELETE", "/api/v1/templates/email", "", 400,
           R"({"detail":"cannot delete built-in template \"email\"","error":"failed to delete template"})"},
          {"DELETE", "/api/v1/templates/custom-9", "", 400,
           R"({"detail":"template \"custom-9\" not found","error":"failed to delete template"})"},
      }) {
    auto response = authed(c.method, c.target, c.body);
    EXPECT_EQ(response.status, c.status) << c.target << " " << c.body;
    EXPECT_NE(response.body.find(c.answer), std::string::npos) << response.body;
  }
}

// Builds a JSON array of A records named h0, h1 and so on; the doubled braces are how fmt writes
// literal ones. The value goes in unescaped, so it must not hold quotes or backslashes.
std::string recordsJson(std::size_t count, std::string_view value = "192.0.2.1") {
  std::string out = "[";
  for (std::size_t i = 0; i < count; ++i)
    out += fmt::format(R"({}{{"name":"h{}","type":"A","value":"{}","ttl":300}})", i ? "," : "", i,
                       value);
  return out + "]";
}

// Each bound answers 400 naming the field; nothing is stored.
TEST_F(TemplateEndpoints, RefusesWhatNoZoneCouldTakeNamingTheField) {
  struct Case {
    std::string body, detail;
  };
  // 1000 records with 1100-byte values come to at least 1,100,000 bytes, over the 1,048,576 limit
  // while still within the record count, so the size bound is what answers.
  std::string big(1100, 'x');
  // Record indexes in the details count from zero: the case with a good first record and an empty
  // second value expects records[1]. The name of 65 characters is one past its bound, and a\nb is
  // a JSON escape, so that value carries a real newline.
  for (const auto& c : std::vector<Case>{
           {R"({"name":")" + std::string(65, 'n') + R"("})", "name: must be 1 to 64 characters"},
           {R"({"name":"a/b"})", "name: only letters, digits, blanks"},
           {R"({"name":"<script>"})", "name: only letters"},
           {R"({"name":" Office"})", "name: must not begin or end with a blank"},
           {R"({"name":"T","records":)" + recordsJson(1001) + "}",
            "records: at most 1000 records, got 1001"},
           {R"({"name":"T","description":")" + std::string(kMiB, 'd') + R"("})",
            "template: at most 1048576 bytes"},
           {R"({"name":"T","records":)" + recordsJson(1000, big) + "}",
            "template: at most 1048576 bytes"},
           {R"({"name":"T","records":[{"name":"@","type":"SOA","value":"x","ttl":60}]})",
            R"(records[0]: unsupported record type \"SOA\")"},
           {R"({"name":"T","records":[{"name":"@","type":"A","value":"192.0.2.1"},)"
            R"({"name":"www","type":"A","value":"","ttl":60}]})",
            "records[1]: "},
           {R"({"name":"T","records":[{"name":"bad name!","type":"A","value":"192.0.2.1"}]})",
            "records[0]: "},
           {R"({"name":"T","records":[{"name":"@","type":"TXT","value":"a\nb"}]})", "records[0]: "},
           {R"({"name":"T","records":[{"name":"@","type":"MX","value":"mail","priority":70000}]})",
            "records[0]: priority must be from 0 to 65535"},
       }) {
    // Messages cut the bodies short because some requests here run past a mebibyte.
    auto response = authed("POST", "/api/v1/templates", c.body);
    EXPECT_EQ(response.status, 400) << c.body.substr(0, 120);
    EXPECT_THAT(response.body, HasSubstr(R"("error":"invalid template")"));
    EXPECT_THAT(response.body, HasSubstr(c.detail)) << response.body.substr(0, 300);
  }
  EXPECT_EQ(listed().size(), 4u);
  EXPECT_FALSE(std::filesystem::exists(paths.templatesFile()));
}

// The built-in templates pass every check, so a copy of each is taken.
TEST_F(TemplateEndpoints, CopiesOfTheBuiltInsAreAccepted) {
  // The loop walks a snapshot taken before the first POST, so the copies it adds are not visited.
  // Each copy keeps its built-in's name, which must therefore be accepted twice.
  for (const auto& builtin : listed()) {
    boost::json::object body{{"name", builtin.as_object().at("name")},
                             {"description", builtin.as_object().at("description")},
                             {"records", builtin.as_object().at("records")}};
    auto response = authed("POST", "/api/v1/templates", json::serialize(body));
    EXPECT_EQ(response.status, 201) << response.body;
  }
  EXPECT_EQ(listed().size(), 8u);
}

// A file written before the checks keeps working: its templates are
// listed and deleted as they are, and new ones are added beside them.
TEST_F(TemplateEndpoints, StoredTemplatesThatTheChecksRefuseStayUsable) {
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // first request reads it.
  std::ofstream(paths.templatesFile())
      << R"([{"id":"custom-1","name":"<old/name>","description":"","builtin":false,)"
         R"("records":[{"name":"@","type":"NOPE","value":"","ttl":0}]}])";
  auto list = listed();
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[4].as_object().at("name"), "<old/name>");
  EXPECT_EQ(authed("POST", "/api/v1/templates", R"({"name":"New"})").status, 201);
  EXPECT_EQ(authed("DELETE", "/api/v1/templates/custom-1").status, 200);
  // Four built-ins and the new template: with the old entry gone, the new one moves up to index 4.
  list = listed();
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[4].as_object().at("name"), "New");
}

TEST_F(TemplateEndpoints, UnreadableFileFailsEveryEndpointAndIsKept) {
  std::ofstream(paths.templatesFile()) << "not json";
  auto list = authed("GET", "/api/v1/templates");
  EXPECT_EQ(list.status, 500);
  EXPECT_NE(list.body.find(R"("error":"failed to list templates")"), std::string::npos);
  EXPECT_EQ(authed("POST", "/api/v1/templates", R"({"name":"x"})").status, 500);
  // A damaged file is the host's fault, whichever endpoint meets it.
  EXPECT_EQ(authed("DELETE", "/api/v1/templates/custom-1").status, 500);
  // A failed create or delete must not write over the damaged file, or its contents would be lost.
  EXPECT_EQ(readText(paths.templatesFile()), "not json");
}

}  // namespace
}  // namespace quorvane::testing
