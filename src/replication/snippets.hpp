#pragma once
// The configuration a secondary adds to follow this server: for BIND, the
// lines for its options block and the top-level statements; for Knot DNS,
// the sections of its configuration file.

#include <string>

#include "replication/model.hpp"
#include "replication/tsig_keys.hpp"

namespace quorvane::replication {

struct BindSnippet {
  std::string options;     // inside options { }: the catalog-zones statement
  std::string statements;  // key, server per primary address, the catalog as a secondary zone
};

// Both need at least one primary address in `settings`.
BindSnippet bindSnippet(const Settings& settings, const TsigKey& key);
std::string knotSnippet(const Settings& settings, const TsigKey& key);

}  // namespace quorvane::replication
