#pragma once
// The zone reader's state between lines: the current $TTL and $ORIGIN and
// the records kept so far. Lines arrive without their terminators.

#include <string>
#include <string_view>

#include "zones/model.hpp"
#include "zones/zone_parser.hpp"

namespace quorvane::zones {

class ZoneLineReader {
 public:
  void line(std::string_view raw);
  void reserve(size_t records) { records_.reserve(records); }
  Records take() { return std::move(records_); }

 private:
  int64_t defaultTTL_ = kFallbackTTL;
  std::string origin_;
  Records records_;
};

}  // namespace quorvane::zones
