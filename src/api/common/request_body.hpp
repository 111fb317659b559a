#pragma once
// Decoding request bodies into request records. Members the record does
// not have are ignored; a required member must be present and non-empty
// (non-zero). Every error names the member at fault.

#include <boost/json/object.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace quorvane::api {

enum class Need { Optional, Required };

// A body may hold at most this many JSON elements, counted as its commas and
// opening brackets (a bulk request of twenty thousand records stays well
// inside): decoding costs far more memory than the text, so the count is
// checked on the text before anything is decoded.
inline constexpr std::size_t kMaxBodyValues = 200'000;
bool exceedsBodyValues(std::string_view body, std::size_t limit = kMaxBodyValues);

class RequestBody {
 public:
  // The body must be one JSON object.
  static Result<RequestBody> parse(std::string_view body);

  bool has(std::string_view key) const;
  Result<std::string> text(std::string_view key, Need need = Need::Optional) const;
  // Absent or null gives nothing; a required member must be non-zero.
  Result<std::optional<std::int64_t>> integer(std::string_view key,
                                              Need need = Need::Optional) const;
  Result<std::optional<bool>> boolean(std::string_view key, Need need = Need::Optional) const;
  Result<std::vector<std::string>> textList(std::string_view key, Need need = Need::Optional) const;
  // A nested object or array, for records with members of their own.
  const boost::json::value* raw(std::string_view key) const;
  const boost::json::object& object() const { return object_; }

 private:
  explicit RequestBody(boost::json::object object) : object_(std::move(object)) {}
  boost::json::object object_;
};

}  // namespace quorvane::api
