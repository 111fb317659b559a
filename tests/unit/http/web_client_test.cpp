/*
 * Checks how the embedded web client is served, by calling the functions directly on a small file
 * table without a server. A request for a path in the table gets that file with a type chosen by
 * its ending. Other paths get the index page with status 200, and a 404 is left for a tree that
 * has no index. The last test covers the name rules and directory lookups of the file tree itself.
 */
#include "http/web_client.hpp"

#include <gtest/gtest.h>

namespace quorvane::http {
namespace {

// The two asset files come first, and the missing-index test relies on that when it takes only the
// first two entries.
const EmbeddedFile kFiles[] = {
    {"assets/index-abc.css", "body{}"},
    {"assets/index-abc.js", "console.log(1)"},
    {"favicon.svg", "<svg/>"},
    {"fonts/inter.woff2", "wOF2"},
    {"index.html", "<!doctype html><title>Quorvane DNS Manager</title>"},
};

Response get(const FileTree& tree, std::string target) {
  Request request = Request::make("GET", std::move(target));
  return serveWebClient(tree, request);
}

TEST(MimeFromPathTest, ChoosesByEnding) {
  // Endings are matched by case, so a.JS falls back to the general binary type, and so does "js",
  // which has no dot.
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {
      {"a.js", "application/javascript; charset=utf-8"},
      {"a.css", "text/css; charset=utf-8"},
      {"a.svg", "image/svg+xml"},
      {"a.png", "image/png"},
      {"a.woff2", "font/woff2"},
      {"a.woff", "font/woff"},
      {"a.json", "application/json"},
      {"a.html", "text/html; charset=utf-8"},
      {"a.JS", "application/octet-stream"},
      {"a.txt", "application/octet-stream"},
      {"js", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(mimeFromPath(c.path), c.type) << c.path;
}

TEST(WebClientTest, ServesFilesWithTheirTypes) {
  FileTree tree(kFiles);
  auto js = get(tree, "/assets/index-abc.js");
  EXPECT_EQ(js.status, 200);
  EXPECT_EQ(js.body, "console.log(1)");
  EXPECT_EQ(js.headerValue("Content-Type"), "application/javascript; charset=utf-8");
  EXPECT_EQ(get(tree, "/favicon.svg").headerValue("Content-Type"), "image/svg+xml");
}

TEST(WebClientTest, AnythingElseGetsTheIndexPage) {
  FileTree tree(kFiles);
  // Several of these would reach a real file if dots, doubled slashes or escapes were resolved,
  // such as /./favicon.svg. They get the index page instead, so paths are matched as they stand.
  for (const char* target :
       {"/", "/dashboard", "/zones/example.com", "/assets", "/assets/", "/../index.html",
        "/assets/../index.html", "/assets/..%2f..%2fetc/passwd", "/./favicon.svg", "//favicon.svg",
        "/api/v1/nope", "/index.html/", "/."}) {
    SCOPED_TRACE(target);
    auto response = get(tree, target);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.headerValue("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(response.body, "<!doctype html><title>Quorvane DNS Manager</title>");
  }
}

TEST(WebClientTest, MissingIndexIsA404) {
  FileTree tree(std::span<const EmbeddedFile>(kFiles, 2));
  auto response = get(tree, "/dashboard");
  EXPECT_EQ(response.status, 404);
  EXPECT_EQ(response.body, "dashboard not found");
  EXPECT_EQ(get(tree, "/assets/index-abc.js").status, 200);
}

TEST(FileTreeTest, ValidNames) {
  for (const char* name : {".", "a", "a/b", "assets/x.js"})
    EXPECT_TRUE(isValidTreeName(name)) << name;
  // Empty parts and the parts "." and ".." are refused wherever they occur; "." is valid only as
  // the whole name, where it stands for the root.
  for (const char* name : {"", "/a", "a/", "a//b", "./a", "a/./b", "..", "a/../b", "a/.."})
    EXPECT_FALSE(isValidTreeName(name)) << name;
  FileTree tree(kFiles);
  EXPECT_TRUE(tree.isDirectory("assets"));
  EXPECT_TRUE(tree.isDirectory("."));
  // "asset" begins the same text as "assets/" but is no complete path part, so it is no directory.
  EXPECT_FALSE(tree.isDirectory("asset"));
  EXPECT_FALSE(tree.readFile("assets").has_value());
}

}  // namespace
}  // namespace quorvane::http
