#pragma once
// What the service reports about BIND's daemon; JSON mapping in
// bind/service_status_json.hpp.

#include <string>

namespace quorvane::bind {

struct ServiceStatus {
  std::string name;
  std::string status;   // "running" or "stopped"
  std::string message;  // left out of JSON when empty
};

struct HealthResponse {
  std::string status;
  std::string version;
  ServiceStatus bind;
};

}  // namespace quorvane::bind
