#pragma once
// named-checkzone's output told in the terms the administrator sees: each
// problem with the record (name and type) it concerns, no file paths or line
// numbers of a file the administrator never sees, and no line twice.

#include <string>
#include <string_view>
#include <vector>

namespace quorvane::bind {

struct CheckMessage {
  std::string text;                // one problem a line
  std::vector<std::string> lines;  // the checker's own output, a line each
};

// `output` names the checked file `checked`, whose text is `fileText`; `zone`
// is the zone's name.
CheckMessage explainCheckOutput(std::string_view output, std::string_view checked,
                                std::string_view fileText, std::string_view zone);

}  // namespace quorvane::bind
