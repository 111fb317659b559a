#include <gtest/gtest.h>

#include <boost/json/array.hpp>
#include <fstream>

#include "authed_call.hpp"

namespace quorvane::testing {
namespace {

class TemplateEndpoints : public AuthedApiFixture {
 protected:
  void SetUp() override {
    AuthedApiFixture::SetUp();
    startAuthed();
  }

  boost::json::array listed() {
    auto response = authed("GET", "/api/v1/templates");
    EXPECT_EQ(response.status, 200) << response.body;
    auto parsed = json::parse(response.body);
    return parsed && parsed->is_array() ? parsed->as_array() : boost::json::array{};
  }
};

TEST_F(TemplateEndpoints, CreateListDelete) {
  auto created = authed("POST", "/api/v1/templates",
                        R"({"name":"Office","description":"d","records":[)"
                        R"({"name":"@","type":"NOPE","value":"","ttl":60,"priority":5}]})");
  ASSERT_EQ(created.status, 201) << created.body;
  auto made = object(created);
  std::string id(made.at("id").as_string());
  EXPECT_TRUE(id.starts_with("custom-"));
  EXPECT_EQ(json::serialize(made.at("records")),
            R"([{"name":"@","type":"NOPE","value":"","ttl":60,"priority":5}])");

  auto bare = object(authed("POST", "/api/v1/templates", R"({"name":"Bare"})"));
  EXPECT_EQ(json::serialize(bare.at("records")), "[]");
  EXPECT_NE(bare.at("id"), made.at("id"));

  auto list = listed();
  ASSERT_EQ(list.size(), 6u);
  EXPECT_EQ(list[0].as_object().at("id"), "basic-web");
  EXPECT_EQ(list[4].as_object().at("id"), made.at("id"));
  // Keys in definition order.
  EXPECT_TRUE(json::serialize(list[0]).starts_with(
      R"({"id":"basic-web","name":"Basic Web","description":"A record at apex + www CNAME","builtin":true,"records":[{"name":"@","type":"A","value":"0.0.0.0","ttl":3600})"));

  auto deleted = authed("DELETE", "/api/v1/templates/" + id);
  EXPECT_EQ(deleted.status, 200);
  EXPECT_EQ(deleted.body, R"({"message":"template deleted"})");
  EXPECT_EQ(listed().size(), 5u);
}

TEST_F(TemplateEndpoints, Errors) {
  struct Case {
    std::string method, target, body;
    int status;
    std::string answer;
  };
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

TEST_F(TemplateEndpoints, UnreadableFileFailsEveryEndpointAndIsKept) {
  std::ofstream(paths.templatesFile()) << "not json";
  auto list = authed("GET", "/api/v1/templates");
  EXPECT_EQ(list.status, 500);
  EXPECT_NE(list.body.find(R"("error":"failed to list templates")"), std::string::npos);
  EXPECT_EQ(authed("POST", "/api/v1/templates", R"({"name":"x"})").status, 500);
  // A damaged file is the host's fault, whichever endpoint meets it.
  EXPECT_EQ(authed("DELETE", "/api/v1/templates/custom-1").status, 500);
  EXPECT_EQ(readText(paths.templatesFile()), "not json");
}

}  // namespace
}  // namespace quorvane::testing
