#pragma once
// Failure reports on standard error and the clock text shared with the
// access log. Written straight to the descriptor, so a report gets out even
// when the failure came from a stream library.

#include <string>
#include <string_view>

namespace quorvane::http {

// "2026/12/14 - 08:48:38" in local time.
std::string logClock();

// Writes all of text to the descriptor; a closed descriptor loses it.
void writeAll(int fd, std::string_view text);

// Call inside a catch block: writes "[Recovery] CLOCK WHAT failed: CAUSE"
// and a stack to standard error, CAUSE being the caught exception's text.
void reportRecovered(std::string_view what);

}  // namespace quorvane::http
