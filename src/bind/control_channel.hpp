#pragma once
// BIND's control channel spoken in-process, as rndc speaks it: one TCP
// exchange with named, signed with the key from rndc.key, instead of a
// child process that reads its configuration and key on every call.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace quorvane::bind {

struct ControlKey {
  std::string name;
  std::string algorithm;  // "hmac-sha256", ...
  std::string secret;     // decoded bytes
};

// The first key of an rndc.key file.
Result<ControlKey> parseControlKey(std::string_view text);

struct ControlServer {
  std::string address = "127.0.0.1";
  std::uint16_t port = 953;
  std::chrono::milliseconds limit{30'000};
};

// Sends one command ("reload example.com", "reconfig") and returns named's
// text. Errors of kind Unavailable mean the channel could not be used (no
// connection, a reply that fails its signature, a time-out); other errors
// are named's own refusal of the command.
Result<std::string> controlCommand(const ControlKey& key, std::string_view command,
                                   const ControlServer& server = {});

}  // namespace quorvane::bind
