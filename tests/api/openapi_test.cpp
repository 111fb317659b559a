// The API document and the route table are one description: every route has
// its entry and every entry names a route. Walks the real router.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <set>
#include <string>

#include "api/meta/openapi_document.hpp"
#include "authed_call.hpp"

namespace quorvane::testing {
namespace {

// "GET /zones/:id" as the document writes it: "get /zones/{id}".
std::string documented(const std::string& route) {
  auto space = route.find(' ');
  std::string method = route.substr(0, space);
  // tolower is undefined for negative values, hence the cast to unsigned char first.
  for (auto& c : method) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string path;
  std::string_view rest = std::string_view(route).substr(space + 1);
  while (!rest.empty()) {
    // Searching from index 1 skips the segment's own leading slash, so "/zones/:id" splits into
    // "/zones" and "/:id".
    auto slash = rest.find('/', 1);
    std::string_view segment = rest.substr(0, slash);
    if (segment.starts_with("/:"))
      path += "/{" + std::string(segment.substr(2)) + "}";
    else
      path += segment;
    // The last segment has no slash after it. Leaving here matters, as remove_prefix must not be
    // given npos.
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash);
  }
  return method + " " + path;
}

boost::json::object document() {
  // A document that does not parse fails the test here and yields an empty object, so the helper
  // itself does not dereference a missing result.
  auto parsed = json::parse(api::openapiDocument());
  EXPECT_TRUE(parsed && parsed->is_object());
  return parsed && parsed->is_object() ? parsed->as_object() : boost::json::object{};
}

std::set<std::string> documentedOperations(const boost::json::object& doc) {
  std::set<std::string> operations;
  for (const auto& [path, item] : doc.at("paths").as_object())
    for (const auto& [method, operation] : item.as_object())
      if (method != "parameters") operations.insert(std::string(method) + " " + std::string(path));
  return operations;
}

// Every "$ref" anywhere in value.
void collectRefs(const boost::json::value& value, std::set<std::string>& refs) {
  if (value.is_object()) {
    for (const auto& [key, member] : value.as_object()) {
      // The member is walked even when it is a "$ref", which costs nothing for a string and still
      // finds references nested under a key of that name.
      if (key == "$ref" && member.is_string()) refs.insert(std::string(member.as_string()));
      collectRefs(member, refs);
    }
  } else if (value.is_array()) {
    for (const auto& item : value.as_array()) collectRefs(item, refs);
  }
}

class OpenAPIDocument : public AuthedApiFixture {};

TEST_F(OpenAPIDocument, DescribesEveryRouteOfTheTableAndNothingElse) {
  startAuthed();
  std::set<std::string> routes;
  for (const auto& route : app->router().routeList()) routes.insert(documented(route));
  auto operations = documentedOperations(document());

  std::vector<std::string> undocumented, unrouted;
  // set_difference needs sorted input, which std::set provides. Running it in both directions
  // tells a missing entry from a stale one, and the failure message lists each by name.
  std::ranges::set_difference(routes, operations, std::back_inserter(undocumented));
  std::ranges::set_difference(operations, routes, std::back_inserter(unrouted));
  EXPECT_THAT(undocumented, ::testing::IsEmpty()) << "routes without a document entry";
  EXPECT_THAT(unrouted, ::testing::IsEmpty()) << "document entries without a route";
  // Two empty sets would also match, so this floor catches a route list that came back nearly
  // empty.
  EXPECT_GT(routes.size(), 60u);
}

TEST_F(OpenAPIDocument, IsOpenAPI31AndEveryReferenceResolves) {
  // The document is built without the app, so this test has no need of startAuthed.
  auto doc = document();
  EXPECT_EQ(doc.at("openapi").as_string(), "3.1.0");
  std::set<std::string> refs;
  collectRefs(doc, refs);
  // Without any reference the loop below would pass without checking a thing.
  ASSERT_FALSE(refs.empty());
  // find_pointer is a member of value, not of object, hence the copy into one.
  const boost::json::value whole = doc;
  for (const auto& ref : refs) {
    // References must point into this same document, since they are looked up in it.
    ASSERT_TRUE(ref.starts_with("#/")) << ref;
    boost::system::error_code ec;
    // A JSON pointer without the leading "#".
    EXPECT_NE(whole.find_pointer(std::string_view(ref).substr(1), ec), nullptr) << ref;
  }
}

TEST_F(OpenAPIDocument, EveryOperationAnswersSomethingAndNamesItsPathParameters) {
  auto doc = document();
  for (const auto& [path, item] : doc.at("paths").as_object()) {
    for (const auto& [method, operation] : item.as_object()) {
      // as_object throws on anything else, so path parameters have to be declared on each
      // operation, not in a list shared by the whole path.
      const auto& op = operation.as_object();
      EXPECT_FALSE(op.at("responses").as_object().empty()) << method << " " << path;
      std::set<std::string> declared;
      // An operation without the key leaves declared empty, which is right when its path has no
      // braces. Query and header parameters are passed over.
      if (auto* params = op.if_contains("parameters"))
        for (const auto& p : params->as_array())
          if (p.at("in") == "path") declared.insert(std::string(p.at("name").as_string()));
      std::set<std::string> inPath;
      std::string_view text = path;
      // For "/zones/{id}" the braces are at 7 and 10, so substr(8, 2) gives "id".
      for (auto open = text.find('{'); open != std::string_view::npos;
           open = text.find('{', open + 1))
        inPath.insert(std::string(text.substr(open + 1, text.find('}', open) - open - 1)));
      EXPECT_EQ(declared, inPath) << method << " " << path;
    }
  }
}

TEST_F(OpenAPIDocument, IsServedAsTheOtherAPIRoutesAre) {
  startAuthed();
  // Without credentials the document is refused, though it describes the API rather than any zone.
  EXPECT_EQ(call("GET", "/api/v1/openapi.json").status, 401);
  auto served = authed("GET", "/api/v1/openapi.json");
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.headerValue("Content-Type"), "application/json; charset=utf-8");
  // Comparing parsed objects ignores whitespace and member order, so only a difference in content
  // fails.
  EXPECT_EQ(json::parse(served.body)->as_object(), document());
}

}  // namespace
}  // namespace quorvane::testing
