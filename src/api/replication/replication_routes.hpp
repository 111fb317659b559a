#pragma once
// The replication rows of the route table, registered in the /api/v1 group.

#include <memory>

#include "api/replication/replication_handlers.hpp"
#include "http/router.hpp"

namespace quorvane::api {

void registerReplicationRoutes(http::Router::Group& api,
                               std::shared_ptr<ReplicationHandlers> handlers);

}  // namespace quorvane::api
