#pragma once
// Waiting until the running BIND answers a zone with the serial just written,
// so that a change's answer means "served", not only "saved".

#include <chrono>
#include <cstdint>
#include <string_view>

#include "sys/soa_query.hpp"

namespace quorvane::bind {

// Zones above this many records answer once their reload is under way: BIND
// takes long enough to load them that holding the request would only add
// waiting to every change.
inline constexpr std::size_t kServedWaitMaxRecords = 10'000;

struct ServingWait {
  sys::DnsServer server{};
  std::chrono::milliseconds limit{3000};
  std::chrono::milliseconds interval{3};
};

// True once server answers zone with serial or a newer one (serial order);
// false when the limit passes first or nothing listens at the server.
bool waitUntilServed(std::string_view zone, std::uint32_t serial, const ServingWait& wait);

}  // namespace quorvane::bind
