#pragma once
// Secondaries and the replication settings: the handlers of /replication
// and /secondaries.

#include "http/request.hpp"
#include "http/response.hpp"

namespace quorvane::audit {
class Logger;
}
namespace quorvane::replication {
class Replication;
}

namespace quorvane::api {

class ZoneService;

struct ReplicationHandlers {
  replication::Replication& replication;
  ZoneService& zones;
  audit::Logger* audit;
  std::string bindUser;
};

http::Response GetReplicationSettings(ReplicationHandlers& r, const http::Request& request);
http::Response UpdateReplicationSettings(ReplicationHandlers& r, const http::Request& request);
http::Response ListSecondaries(ReplicationHandlers& r, const http::Request& request);
http::Response CreateSecondary(ReplicationHandlers& r, const http::Request& request);
http::Response DeleteSecondary(ReplicationHandlers& r, const http::Request& request);
http::Response GetSecondaryStatus(ReplicationHandlers& r, const http::Request& request);
http::Response GetSecondaryConfig(ReplicationHandlers& r, const http::Request& request);
// Every zone's serial here and at each secondary, from the last round.
http::Response GetZoneReplication(ReplicationHandlers& r, const http::Request& request);

}  // namespace quorvane::api
