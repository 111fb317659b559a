#pragma once
// Reads the members of one JSON object into a value. The first problem
// sticks and later reads do nothing, so a decoder reads as a flat list of
// members and asks for the outcome once.

#include <boost/json/object.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/time_format.hpp"

namespace quorvane::zones {

// How a member of the wrong kind is reported; "{}" stands for the key.
struct MemberWording {
  std::string_view notText;
  std::string_view notInteger;
};

// Request bodies and the service's model forms.
inline constexpr MemberWording kRequestWording{"{}: expected a string", "{}: expected an integer"};
// The trash file.
inline constexpr MemberWording kStoredWording{"\"{}\" must be a string",
                                              "\"{}\" must be an integer"};

enum class Required { No, Yes };

class MemberReader {
 public:
  explicit MemberReader(const boost::json::object& object, MemberWording wording = kRequestWording)
      : object_(object), wording_(wording) {}

  // A required text must be present and non-empty.
  void text(std::string_view key, std::string& out, Required required = Required::No);
  void integer(std::string_view key, int64_t& out);
  void optionalInteger(std::string_view key, std::optional<int64_t>& out);
  void boolean(std::string_view key, bool& out);
  void time(std::string_view key, std::optional<Timestamp>& out);

  Result<void> outcome() const;

  template <class T>
  Result<T> finish(T value) const {
    if (error_) return std::unexpected(*error_);
    return value;
  }

 private:
  // A member that is missing or null leaves the field as it was.
  const boost::json::value* present(std::string_view key) const;
  void mistake(std::string text);
  void wrongKind(std::string_view pattern, std::string_view key);

  const boost::json::object& object_;
  MemberWording wording_;
  std::optional<Error> error_;
};

}  // namespace quorvane::zones
