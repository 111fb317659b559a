#pragma once
// The BIND server options an administrator tunes, kept in bind-options.json
// and rendered into BIND's named.conf.options.

#include <cstdint>
#include <string>
#include <vector>

#include "core/error.hpp"

namespace quorvane::bind {

struct BindOptions {
  std::string check_names = "warn";
  bool hide_version = true;
  std::vector<std::string> forwarders;
  std::string forward_mode = "first";
  std::vector<std::string> allow_transfer;
  bool notify_secondaries = false;
  std::int64_t rate_limit_rps = 0;
  bool recursion_enabled = false;
  std::string allow_recursion = "none";
  bool minimal_responses = false;

  friend bool operator==(const BindOptions&, const BindOptions&) = default;
};

// Every member at its zero value: what a decoder starts from, so absent keys
// stay empty, false or 0 instead of taking the defaults.
BindOptions zeroOptions();

// The named.conf.options text; directory "/var/cache/bind" when empty.
std::string GenerateOptions(const std::string& directory, const BindOptions& options);
// The lines inside its `options { }`: the statements this service manages.
std::string ManagedOptionLines(const std::string& directory, const BindOptions& options);

// Values are written into BIND's configuration as they are: refuse anything
// that is not what the option takes, so no value can add statements.
Result<void> ValidateOptions(const BindOptions& options);

}  // namespace quorvane::bind
