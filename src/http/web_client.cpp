/*
 * Answers browser requests from a table of files held in memory. serveWebClient looks the path up
 * through FileTree::readFile and falls back to serveIndex, so an unknown path gets the index page
 * with status 200, and 404 appears only when the index itself is absent. Both tree lookups are
 * binary searches, so the table must be sorted by name.
 */
#include "http/web_client.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace quorvane::http {
namespace {

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The client's pages may not be framed, run only its own script files (it
// has no inline script), and talk only to this service.
constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data:; font-src 'self' data:; connect-src 'self'; object-src 'none'; "
    "base-uri 'self'; form-action 'self'; frame-ancestors 'none'";

Response withPageHeaders(Response response) {
  response.header("X-Frame-Options", "DENY");
  response.header("Content-Security-Policy", std::string(kContentSecurityPolicy));
  response.header("Referrer-Policy", "same-origin");
  return response;
}

}  // namespace

bool isValidTreeName(std::string_view name) {
  if (name == ".") return true;
  if (name.empty()) return false;
  size_t start = 0;
  while (true) {
    size_t slash = name.find('/', start);
    // For "js/app.js" the elements are "js" (start 0, slash 2) and "app.js" (start 3). With no
    // further slash, npos as the length takes the rest.
    auto element = name.substr(start, slash == std::string_view::npos ? slash : slash - start);
    // A trailing slash leaves an empty last element, so "js/" is refused here.
    if (element.empty() || element == "." || element == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

std::optional<std::string_view> FileTree::readFile(std::string_view name) const {
  if (!isValidTreeName(name)) return std::nullopt;
  auto it = std::lower_bound(files_.begin(), files_.end(), name,
                             [](const EmbeddedFile& f, std::string_view n) { return f.name < n; });
  // lower_bound gives the first name not less than the one sought, which may be a different file,
  // so equality is checked.
  if (it == files_.end() || it->name != name) return std::nullopt;
  return it->bytes;
}

bool FileTree::isDirectory(std::string_view name) const {
  if (!isValidTreeName(name)) return false;
  if (name == ".") return true;
  // Directories have no entries of their own; one exists if some file name starts with it. The
  // added slash keeps "js" from matching "json.txt".
  std::string prefix = std::string(name) + "/";
  auto it = std::lower_bound(files_.begin(), files_.end(), std::string_view(prefix),
                             [](const EmbeddedFile& f, std::string_view n) { return f.name < n; });
  return it != files_.end() && it->name.starts_with(prefix);
}

std::string_view mimeFromPath(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kTypes{{
      {".js", "application/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".json", "application/json"},
      {".html", "text/html; charset=utf-8"},
  }};
  // Endings are compared with case, so "LOGO.PNG" falls through to the generic type.
  for (const auto& [ending, type] : kTypes)
    if (endsWith(path, ending)) return type;
  return "application/octet-stream";
}

Response serveIndex(const FileTree& files) {
  auto index = files.readFile("index.html");
  if (!index)
    return withPageHeaders(
        Response::bytes(404, "text/plain; charset=utf-8", "dashboard not found"));
  return withPageHeaders(Response::bytes(200, "text/html; charset=utf-8", std::string(*index)));
}

Response serveWebClient(const FileTree& files, const Request& request) {
  std::string_view name = request.path;
  // Only one slash is removed: "//x" becomes "/x", whose empty first element makes readFile refuse
  // it, and the index is served.
  if (!name.empty() && name.front() == '/') name.remove_prefix(1);
  if (name.empty()) return serveIndex(files);
  auto bytes = files.readFile(name);
  if (!bytes) return serveIndex(files);
  return withPageHeaders(
      Response::bytes(200, std::string(mimeFromPath(name)), std::string(*bytes)));
}

}  // namespace quorvane::http
