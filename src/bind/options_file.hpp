#pragma once
// named.conf.options is shared with the administrator: the service sets the
// options it manages and keeps every other statement, option and comment.

#include <string>
#include <string_view>

#include "bind/bind_options.hpp"
#include "core/error.hpp"

namespace quorvane::bind {

// Whether an option inside `options { }` is one the service writes:
// its words as scanned, e.g. {"check-names", "master", "warn"}.
bool isManagedOption(const std::vector<std::string>& words);

// `existing` with the managed options replaced by those of `options`, placed
// first in its `options { }`; everything else kept byte for byte. Without an
// options block, the generated one is added at the end. Text that cannot be
// read as BIND configuration is an error: nothing of it would be safe to
// keep or to drop.
Result<std::string> MergeOptionsFile(std::string_view existing, const std::string& directory,
                                     const BindOptions& options);

// The check-names policy named applies to primary zones under this options
// text: "fail", "warn" or "ignore"; "fail", BIND's default for primaries,
// unless the options block says otherwise.
std::string PrimaryCheckNames(std::string_view optionsText);

}  // namespace quorvane::bind
