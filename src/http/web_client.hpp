#pragma once
// Serving the embedded browser client: the index page, its files, and the
// fallback that answers every path no route matches.

#include <optional>
#include <span>
#include <string_view>

#include "http/embedded_files.hpp"
#include "http/request.hpp"
#include "http/response.hpp"

namespace quorvane::http {

// A read-only tree of files named by relative, slash-separated paths.
class FileTree {
 public:
  explicit FileTree(std::span<const EmbeddedFile> files) : files_(files) {}
  // The file's bytes; nothing for a directory, an invalid name or no file.
  std::optional<std::string_view> readFile(std::string_view name) const;
  bool isDirectory(std::string_view name) const;

 private:
  std::span<const EmbeddedFile> files_;
};

// Relative, slash-separated, no empty, "." or ".." element, no trailing "/";
// "." alone names the root.
bool isValidTreeName(std::string_view name);

std::string_view mimeFromPath(std::string_view path);

Response serveIndex(const FileTree& files);

// The fallback for every unmatched request, whatever its method.
Response serveWebClient(const FileTree& files, const Request& request);

}  // namespace quorvane::http
