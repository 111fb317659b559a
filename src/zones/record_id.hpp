#pragma once
// A record has no stored key: its ID is a hash of what the parser reads.
// Different records can hash alike (and exact copies always do), so the
// later holders of an ID in file order carry a suffix: every ID a listing
// shows names one record, and a lookup never reaches two.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/error.hpp"

namespace quorvane::zones {

// FNV-1a (32 bit) over name, type, value and decimal TTL separated by NUL
// bytes, as eight lower-case hexadecimal digits.
std::string recordID(std::string_view name, std::string_view type, std::string_view value,
                     int64_t ttl);

// The first holder of an ID keeps it; each later one, in order, gets the
// first free "-2", "-3", ... after it. IDs held once stay as they are.
void disambiguateIDs(std::size_t count, const std::function<std::string&(std::size_t)>& idAt);

template <class Items>
void disambiguateIDs(Items& items) {
  disambiguateIDs(items.size(), [&](std::size_t i) -> std::string& { return items[i].ID; });
}

// Where each ID is held. The one way a request's ID reaches a record or a
// trash entry: it finds exactly one, or says why not. Views into the IDs,
// which must stay unchanged while it is used.
class IDIndex {
 public:
  IDIndex(std::size_t count, const std::function<std::string_view(std::size_t)>& idAt);

  template <class Items>
  static IDIndex of(const Items& items) {
    return IDIndex(items.size(), [&](std::size_t i) -> std::string_view { return items[i].ID; });
  }

  // The position of the one holder: NotFound when none holds the ID,
  // Conflict when several do.
  Result<std::size_t> find(std::string_view id) const;

 private:
  std::unordered_map<std::string_view, std::size_t> at_;
};

}  // namespace quorvane::zones
