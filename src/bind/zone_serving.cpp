/*
 * Polls a server for a zone's SOA serial until it equals or passes the wanted one, giving up at
 * the deadline or once the server is unreachable.
 */
#include "bind/zone_serving.hpp"

#include <thread>

namespace quorvane::bind {

bool waitUntilServed(std::string_view zone, std::uint32_t serial, const ServingWait& wait) {
  auto deadline = std::chrono::steady_clock::now() + wait.limit;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    auto served = sys::querySoaSerial(zone, wait.server, left);
    if (served && (*served == serial || sys::serialNewer(*served, serial))) return true;
    // Other query errors are retried until the deadline.
    if (!served && served.error().kind == sys::SoaQueryError::Kind::Unreachable) return false;
    std::this_thread::sleep_for(wait.interval);
  }
}

}  // namespace quorvane::bind
