#pragma once
// This server's public name and address, asked for during set-up, become
// the zone defaults: a first zone then gets a name server with its address.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace quorvane::api {

struct ServerIdentity {
  std::string name;     // host name; "" when not given
  std::string address;  // IPv4; "" when not given
  bool given() const { return !name.empty() || !address.empty(); }
};

// "server_name" and "server_ip" of a set-up body, checked as the zone
// defaults check them; a body without them gives an empty identity.
Result<ServerIdentity> serverIdentityOf(std::string_view body);

// The name first among the default name servers, the address as the
// server's; the rest of the defaults stays as it was.
Result<void> saveServerIdentity(const std::filesystem::path& mount, const ServerIdentity& identity);

}  // namespace quorvane::api
