#pragma once
// Who asks for a change, as the audit trail and webhooks name them.

#include <memory>
#include <string>

#include "core/token_scope.hpp"

namespace quorvane::api {

struct Actor {
  std::string user = "anonymous";
  std::string ip;
  // A scoped API token's scope; null: the change step checks nothing.
  std::shared_ptr<const TokenScope> scope{};
};

}  // namespace quorvane::api
