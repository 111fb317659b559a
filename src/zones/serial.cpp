/*
 * Supplies the local date and computes the next zone serial from a date.
 */
#include "zones/serial.hpp"

#include <chrono>

#include "core/time_format.hpp"
#include "zones/zone_text.hpp"

namespace quorvane::zones {

CalendarDate todayLocal() {
  auto now =
      std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
  LocalDateTime local = localDateTime(now);
  return CalendarDate{local.year, unsigned(local.month), unsigned(local.day)};
}

// For 7 March 2024 base is 2024030700: a current 2024030605 gives 2024030701, 2024030705 gives
// 2024030706, and 2024030799 runs on to 2024030800.
std::string nextSerial(std::string_view current, CalendarDate today) {
  uint64_t base = (uint64_t(today.year) * 10000 + today.month * 100 + today.day) * 100;
  auto serial = text::parseUnsigned(current);
  uint64_t next = (!serial || *serial < base) ? base + 1 : *serial + 1;
  return std::to_string(next);
}

}  // namespace quorvane::zones
