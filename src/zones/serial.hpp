#pragma once
// SOA serials of the form YYYYMMDDnn. The date is an argument so the rules
// can be checked for any day; callers pass the host's local date.

#include <string>
#include <string_view>

namespace quorvane::zones {

struct CalendarDate {
  int year = 1970;
  unsigned month = 1;
  unsigned day = 1;
};

CalendarDate todayLocal();

// TODAY00 + 1 when the current serial is missing, not a number or older than
// today; otherwise current + 1. Never lower than the current serial.
std::string nextSerial(std::string_view current, CalendarDate today);

}  // namespace quorvane::zones
