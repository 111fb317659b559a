/*
 * Pins down how RequestBody reads a JSON request: what parse refuses, and how the typed readers
 * treat absent, empty and mistyped members. parse yields the body or an error, and the readers in
 * turn yield a value or an error whose message names the member.
 */
#include "api/common/request_body.hpp"

#include <gtest/gtest.h>

namespace quorvane::api {
namespace {

TEST(RequestBodyTest, RefusesWhatIsNotAnObject) {
  for (const char* body : {"", "not json", "[1,2]", "\"text\"", "{\"a\":1"}) {
    SCOPED_TRACE(body);
    EXPECT_FALSE(RequestBody::parse(body));
  }
}

TEST(RequestBodyTest, ABodyWithTooManyValuesIsRefusedBeforeDecoding) {
  // For the larger count the items alone give 2 * 100'000 - 1 = 199'999 elements, and the
  // enclosing brackets carry it past 200'000; 99'990 items stay just below.
  auto items = [](int count) {
    std::string text = R"({"zone_id":"example.com","records":[)";
    for (int i = 0; i < count; ++i) text += i == 0 ? "{}" : ",{}";
    return text + "]}";
  };
  // Two elements an item: its opening bracket and the comma before the next.
  EXPECT_FALSE(exceedsBodyValues(items(99'990)));
  EXPECT_TRUE(exceedsBodyValues(items(100'000)));
  // Commas and brackets inside strings are text, not values.
  std::string quoted = R"({"value":")" + std::string(200'000, ',') + R"(\",[{"})";
  // The \" is an escaped quote, so the string runs on and the brackets after it are text as well.
  EXPECT_FALSE(exceedsBodyValues(quoted));
  EXPECT_TRUE(RequestBody::parse(quoted));
  auto refused = RequestBody::parse(items(100'000));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "request body holds more than 200000 JSON elements");
}

TEST(RequestBodyTest, RequiredMembersMustBePresentAndNonEmpty) {
  auto body = RequestBody::parse(R"({"name":"","ttl":0,"zone":"x","ids":[],"on":false,"other":1})");
  ASSERT_TRUE(body);
  EXPECT_EQ(body->text("name", Need::Required).error().message, R"(member "name" is required)");
  EXPECT_EQ(body->text("missing", Need::Required).error().message,
            R"(member "missing" is required)");
  // Required treats 0 like an absent number and [] like an absent list.
  EXPECT_FALSE(body->integer("ttl", Need::Required));
  EXPECT_FALSE(body->textList("ids", Need::Required));
  EXPECT_EQ(*body->text("zone", Need::Required), "x");
  // Without Required, an absent text reads as empty and is no error.
  EXPECT_EQ(*body->text("missing"), "");
  EXPECT_EQ(*body->boolean("on"), std::optional<bool>(false));
}

TEST(RequestBodyTest, WrongTypesNameTheMember) {
  auto body = RequestBody::parse(R"({"name":5,"ttl":"60","ids":["a",2],"flag":"yes","frac":1.5})");
  ASSERT_TRUE(body);
  EXPECT_EQ(body->text("name").error().message, R"(member "name" must be a string)");
  EXPECT_EQ(body->integer("ttl").error().message, R"(member "ttl" must be an integer)");
  EXPECT_EQ(body->integer("frac").error().message, R"(member "frac" must be an integer)");
  // One element of the wrong type refuses the whole list.
  EXPECT_EQ(body->textList("ids").error().message, R"(member "ids" must be a list of strings)");
  EXPECT_EQ(body->boolean("flag").error().message, R"(member "flag" must be true or false)");
}

TEST(RequestBodyTest, OptionalIntegersKeepZeroApartFromAbsent) {
  auto body = RequestBody::parse(R"({"zero":0,"big":3600,"null":null})");
  ASSERT_TRUE(body);
  EXPECT_EQ(*body->integer("zero"), std::optional<std::int64_t>(0));
  EXPECT_EQ(*body->integer("big"), std::optional<std::int64_t>(3600));
  // An explicit null reads like an absent member.
  EXPECT_EQ(*body->integer("null"), std::nullopt);
  EXPECT_EQ(*body->integer("absent"), std::nullopt);
}

}  // namespace
}  // namespace quorvane::api
