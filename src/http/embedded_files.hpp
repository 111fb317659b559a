#pragma once
// The web client's files, compiled into the executable at build time.

#include <span>
#include <string_view>

namespace quorvane::http {

struct EmbeddedFile {
  std::string_view name;  // relative, slash-separated, e.g. "assets/index.js"
  std::string_view bytes;
};

// Every embedded file, sorted by name. Defined by the generated source.
std::span<const EmbeddedFile> embeddedWebFiles();

}  // namespace quorvane::http
