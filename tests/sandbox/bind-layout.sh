# shellcheck shell=bash
# Writes BIND's configuration in the service's own layout: the main file with
# its includes, options, logging, default zones and local declarations, and an
# empty zone list under the mount point. Sourced by tests/sandbox/boot.
#
# The texts are the installer's, except that named listens on loopback only.

readonly BIND_DIR=/etc/bind
readonly ZONE_MOUNT=/data/zones

writeNamedConf() {
  cat >"$BIND_DIR/named.conf" <<CONF
// Quorvane DNS Manager - Main BIND Configuration
// Managed by Quorvane DNS Manager - do not edit directly

include "$BIND_DIR/named.conf.options";
include "$BIND_DIR/named.conf.logging";
include "$BIND_DIR/named.conf.default-zones";
include "$BIND_DIR/named.conf.local";
CONF
}

writeOptions() {
  cat >"$BIND_DIR/named.conf.options" <<'CONF'
// Quorvane DNS Manager - BIND Options
options {
    directory "/var/cache/bind";

    // Standalone authoritative server - no recursion
    recursion no;
    allow-recursion { none; };

    // Accept queries from anywhere
    allow-query { any; };

    // The sandbox's named answers on loopback only
    listen-on { 127.0.0.1; };
    listen-on-v6 { ::1; };

    // DNSSEC validation
    dnssec-validation auto;

    // Disable zone transfers by default
    allow-transfer { none; };

    // Query logging — required for /api/v1/analytics/queries + /tail.
    // Disable in named.conf.options if you serve very high QPS.
    querylog yes;
};
CONF
}

writeLogging() {
  cat >"$BIND_DIR/named.conf.logging" <<'CONF'
// Quorvane DNS Manager - BIND Logging
logging {
    channel default_log {
        file "/var/log/named/default.log" versions 3 size 5m;
        print-time yes;
        print-severity yes;
        print-category yes;
    };

    channel query_log {
        file "/var/log/named/query.log" versions 3 size 5m;
        print-time yes;
    };

    category default { default_log; };
    category queries { query_log; };
    category security { default_log; };
};
CONF
}

writeDefaultZones() {
  local zone file
  {
    printf '// Quorvane DNS Manager - Default Zones\n// RFC 1912 compliant default zones\n'
    for zone in localhost:db.local 127.in-addr.arpa:db.127 0.in-addr.arpa:db.0 255.in-addr.arpa:db.255; do
      file=${zone#*:}
      printf '\nzone "%s" {\n    type master;\n    file "%s/%s";\n};\n' "${zone%%:*}" "$BIND_DIR" "$file"
    done
  } >"$BIND_DIR/named.conf.default-zones"
}

writeLocal() {
  cat >"$BIND_DIR/named.conf.local" <<CONF
// Quorvane DNS Manager - Local Zone Declarations
// Zone files managed at: $ZONE_MOUNT

include "$ZONE_MOUNT/zones.conf";
CONF
}

writeZoneList() {
  mkdir -p "$ZONE_MOUNT"
  chmod 0755 "$ZONE_MOUNT"
  printf '// Quorvane DNS Manager - Zone Declarations\n// Auto-generated - do not edit manually\n\n' >"$ZONE_MOUNT/zones.conf"
  chmod 0644 "$ZONE_MOUNT/zones.conf"
}

# The distribution's zone data files (db.local, db.127, ...) are copied in
# beforehand, as the BIND package would have installed them.
writeBindLayout() {
  writeNamedConf
  writeOptions
  writeLogging
  writeDefaultZones
  writeLocal
  writeZoneList
  rndc-confgen -a -u bind -c "$BIND_DIR/rndc.key" >/dev/null 2>&1
  chmod 0644 "$BIND_DIR"/named.conf*
  chmod 0640 "$BIND_DIR/rndc.key"
  chown -R bind:bind "$BIND_DIR"
  named-checkconf "$BIND_DIR/named.conf"
}
