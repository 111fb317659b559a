#include <fmt/format.h>

#include "bind/install_steps.hpp"

namespace quorvane::bind {

std::string installerOptionsText(const std::string& cacheDir) {
  return fmt::format(R"(// Quorvane DNS Manager - BIND Options
options {{
    directory "{}";

    // Standalone authoritative server - no recursion
    recursion no;
    allow-recursion {{ none; }};

    // Accept queries from anywhere
    allow-query {{ any; }};

    // Listen on all interfaces
    listen-on {{ any; }};
    listen-on-v6 {{ any; }};

    // DNSSEC validation
    dnssec-validation auto;

    // Disable zone transfers by default
    allow-transfer {{ none; }};

    // Query logging — required for /api/v1/analytics/queries + /tail.
    // Disable in named.conf.options if you serve very high QPS.
    querylog yes;
}};
)",
                     cacheDir);
}

std::string loggingText(const std::filesystem::path& logDir) {
  return fmt::format(R"(// Quorvane DNS Manager - BIND Logging
logging {{
    channel default_log {{
        file "{0}/default.log" versions 3 size 5m;
        print-time yes;
        print-severity yes;
        print-category yes;
    }};

    channel query_log {{
        file "{0}/query.log" versions 3 size 5m;
        print-time yes;
    }};

    category default {{ default_log; }};
    category queries {{ query_log; }};
    category security {{ default_log; }};
}};
)",
                     logDir.string());
}

std::string defaultZonesText(const std::string& confDir) {
  return fmt::format(R"(// Quorvane DNS Manager - Default Zones
// RFC 1912 compliant default zones

zone "localhost" {{
    type master;
    file "{0}/db.local";
}};

zone "127.in-addr.arpa" {{
    type master;
    file "{0}/db.127";
}};

zone "0.in-addr.arpa" {{
    type master;
    file "{0}/db.0";
}};

zone "255.in-addr.arpa" {{
    type master;
    file "{0}/db.255";
}};
)",
                     confDir);
}

std::string localText(const std::string& mountPoint) {
  return fmt::format(R"(// Quorvane DNS Manager - Local Zone Declarations
// Zone files managed at: {0}

include "{0}/zones.conf";
)",
                     mountPoint);
}

const char* const kZonesConfHeader =
    "// Quorvane DNS Manager - Zone Declarations\n"
    "// Auto-generated - do not edit manually\n"
    "\n";

}  // namespace quorvane::bind
