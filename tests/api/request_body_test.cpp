#include "api/request_body.hpp"

#include <gtest/gtest.h>

namespace quorvane::api {
namespace {

TEST(RequestBodyTest, RefusesWhatIsNotAnObject) {
  for (const char* body : {"", "not json", "[1,2]", "\"text\"", "{\"a\":1"}) {
    SCOPED_TRACE(body);
    EXPECT_FALSE(RequestBody::parse(body));
  }
}

TEST(RequestBodyTest, RequiredMembersMustBePresentAndNonEmpty) {
  auto body = RequestBody::parse(R"({"name":"","ttl":0,"zone":"x","ids":[],"on":false,"other":1})");
  ASSERT_TRUE(body);
  EXPECT_EQ(body->text("name", Need::Required).error().message, R"(member "name" is required)");
  EXPECT_EQ(body->text("missing", Need::Required).error().message,
            R"(member "missing" is required)");
  EXPECT_FALSE(body->integer("ttl", Need::Required));
  EXPECT_FALSE(body->textList("ids", Need::Required));
  EXPECT_EQ(*body->text("zone", Need::Required), "x");
  EXPECT_EQ(*body->text("missing"), "");
  EXPECT_EQ(*body->boolean("on"), std::optional<bool>(false));
}

TEST(RequestBodyTest, WrongTypesNameTheMember) {
  auto body = RequestBody::parse(R"({"name":5,"ttl":"60","ids":["a",2],"flag":"yes","frac":1.5})");
  ASSERT_TRUE(body);
  EXPECT_EQ(body->text("name").error().message, R"(member "name" must be a string)");
  EXPECT_EQ(body->integer("ttl").error().message, R"(member "ttl" must be an integer)");
  EXPECT_EQ(body->integer("frac").error().message, R"(member "frac" must be an integer)");
  EXPECT_EQ(body->textList("ids").error().message, R"(member "ids" must be a list of strings)");
  EXPECT_EQ(body->boolean("flag").error().message, R"(member "flag" must be true or false)");
}

TEST(RequestBodyTest, OptionalIntegersKeepZeroApartFromAbsent) {
  auto body = RequestBody::parse(R"({"zero":0,"big":3600,"null":null})");
  ASSERT_TRUE(body);
  EXPECT_EQ(*body->integer("zero"), std::optional<std::int64_t>(0));
  EXPECT_EQ(*body->integer("big"), std::optional<std::int64_t>(3600));
  EXPECT_EQ(*body->integer("null"), std::nullopt);
  EXPECT_EQ(*body->integer("absent"), std::nullopt);
}

}  // namespace
}  // namespace quorvane::api
