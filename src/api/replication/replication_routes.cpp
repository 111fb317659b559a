/*
 * Maps the replication settings, secondary and zone serial paths to their handlers on the given
 * group. The route closures share one ReplicationHandlers, which lives as long as any of them.
 */
#include "api/replication/replication_routes.hpp"

namespace quorvane::api {

void registerReplicationRoutes(http::Router::Group& api,
                               std::shared_ptr<ReplicationHandlers> handlers) {
  // Captures by value, because the closures run long after this function has returned.
  auto with = [handlers](auto handler) {
    return [handlers, handler](http::Request& request) { return handler(*handlers, request); };
  };
  api.get("/replication/settings", with(GetReplicationSettings));
  api.put("/replication/settings", with(UpdateReplicationSettings));
  api.get("/secondaries", with(ListSecondaries));
  api.post("/secondaries", with(CreateSecondary));
  api.del("/secondaries/:id", with(DeleteSecondary));
  api.get("/secondaries/:id/status", with(GetSecondaryStatus));
  api.get("/secondaries/:id/config", with(GetSecondaryConfig));
  api.get("/zones/:id/replication", with(GetZoneReplication));
}

}  // namespace quorvane::api
