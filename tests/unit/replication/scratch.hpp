#pragma once
// A fresh directory per test, removed afterwards, and small file helpers.

#include "unit/zones/zone_scratch.hpp"

namespace quorvane::replication::testing {

using ScratchDir = zones::testing::ScratchMount;
using zones::testing::readText;
using zones::testing::writeText;

}  // namespace quorvane::replication::testing
