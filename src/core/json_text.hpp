#pragma once
// Writing JSON text by hand for answers too large to build as a document
// first. Strings are escaped exactly as serialize() in core/json.hpp does.

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvane::json {

// `text` as a quoted JSON string.
void appendString(std::string& out, std::string_view text);
void appendInteger(std::string& out, int64_t value);
// "key": the key is written as given, so only plain ASCII keys belong here.
void appendKey(std::string& out, std::string_view key);

}  // namespace quorvane::json
