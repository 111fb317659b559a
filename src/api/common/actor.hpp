#pragma once
// Who asks for a change, as the audit trail and webhooks name them.

#include <string>

namespace quorvane::api {

struct Actor {
  std::string user = "anonymous";
  std::string ip;
};

}  // namespace quorvane::api
