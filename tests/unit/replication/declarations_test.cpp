/*
 * Checks the BIND text that replicationClauses builds from the secondaries: top-level includes of
 * their key files, clauses repeated for the zones, and the declaration of the catalog zone. The
 * last test puts key files, a zone file, the catalog and zones.conf into a scratch directory and
 * lets named-checkconf load them together, so it needs that program installed.
 */
#include "replication/declarations.hpp"

#include <gtest/gtest.h>

#include "replication/catalog_zone.hpp"
#include "replication/tsig_keys.hpp"
#include "scratch.hpp"
#include "sys/process.hpp"
#include "zones/zone_paths.hpp"

namespace quorvane::replication {
namespace {

// One IPv4 and one IPv6 secondary with different ports, so a swapped address, port or key shows in
// the expected text.
const std::vector<Secondary> kTwo = {
    {.id = "a", .name = "ns2", .address = "192.0.2.2", .port = 53, .keyName = "quorvane-ns2"},
    {.id = "b", .name = "ns3", .address = "2001:db8::3", .port = 5353, .keyName = "quorvane-ns3"},
};

TEST(Declarations, NoSecondariesAddNothing) {
  auto clauses = replicationClauses({}, {}, {{"10.0.0.0/8"}, true}, "/k", "/c", {});
  EXPECT_TRUE(clauses.statements.empty());
  EXPECT_TRUE(clauses.zoneClauses.empty());
  EXPECT_TRUE(clauses.zones.empty());
}

TEST(Declarations, EveryZoneAllowsTheKeysAndTheServerWideList) {
  struct Case {
    ServerWide options;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {{{}, false},
       {"allow-transfer { key \"quorvane-ns2\"; key \"quorvane-ns3\"; };",
        "also-notify { 192.0.2.2 port 53 key \"quorvane-ns2\"; 2001:db8::3 port 5353 key "
        "\"quorvane-ns3\"; };",
        "notify explicit;"}},
      {{{" 10.0.0.0/8 ", "", "!192.0.2.9"}, true},
       {"allow-transfer { key \"quorvane-ns2\"; key \"quorvane-ns3\"; 10.0.0.0/8; !192.0.2.9; };",
        "also-notify { 192.0.2.2 port 53 key \"quorvane-ns2\"; 2001:db8::3 port 5353 key "
        "\"quorvane-ns3\"; };",
        "notify yes;"}},
  };
  for (const auto& c : cases) {
    auto clauses = replicationClauses({}, kTwo, c.options, "/etc/bind/quorvane-keys",
                                      "/data/zones/catalog/catalog.zone", {"example.com"});
    EXPECT_EQ(clauses.zoneClauses, c.expected);
    EXPECT_EQ(clauses.statements,
              (std::vector<std::string>{"include \"/etc/bind/quorvane-keys/quorvane-ns2.key\";",
                                        "include \"/etc/bind/quorvane-keys/quorvane-ns3.key\";"}));
    ASSERT_EQ(clauses.zones.size(), 1u);
    EXPECT_EQ(clauses.zones[0].name, "catalog.quorvane.invalid");
    EXPECT_EQ(clauses.zones[0].clauses, c.expected);
  }
}

TEST(Declarations, AUserZoneOfTheCatalogsNameKeepsItsPlace) {
  // The user's zone already has the catalog's default name. Declaring it again would make named
  // reject the configuration as a duplicate zone.
  auto clauses = replicationClauses({}, kTwo, {}, "/k", "/c", {"catalog.quorvane.invalid"});
  EXPECT_TRUE(clauses.zones.empty());
}

// The whole of zones.conf, with the key files it includes and the catalog
// zone, as the real named-checkconf loads it.
TEST(Declarations, ZonesConfWithSecondariesPassesNamedCheckconf) {
  testing::ScratchDir dir;
  auto mount = dir.path() / "zones";
  auto keys = dir.path() / "keys";
  for (const auto& s : kTwo) {
    auto key = generateKey(s.keyName);
    ASSERT_TRUE(key);
    ASSERT_TRUE(writeKeyFile(keyFile(keys, s.keyName), *key, ""));
  }
  auto zoneFile = zones::ZoneFilePath(mount, "example.com");
  ASSERT_TRUE(zoneFile);
  testing::writeText(*zoneFile,
                     "$TTL 300\n@ IN SOA ns1.example.com. h.example.com. 1 3600 900 604800 300\n"
                     "@ IN NS ns1.example.com.\nns1 IN A 192.0.2.1\n");
  // The catalog file has to exist before the check runs, since zones.conf declares a zone that is
  // loaded from it.
  ASSERT_TRUE(updateCatalogZone(catalogFile(mount), "catalog.quorvane.invalid", {"example.com"}));
  auto clauses = replicationClauses({}, kTwo, {{"localhost"}, false}, keys, catalogFile(mount),
                                    {"example.com"});
  ASSERT_TRUE(zones::UpdateZonesConf(mount, {{.Name = "example.com", .Type = "master"}},
                                     Timestamp::nowLocal(), clauses));
  auto conf = dir.path() / "named.conf";
  testing::writeText(conf, "options {\n    directory \"" + dir.path().string() +
                               "\";\n};\ninclude \"" + (mount / "zones.conf").string() + "\";\n");
  // The -z option loads the primary zones as well as parsing the configuration, so a broken zone
  // or catalog file fails here too.
  auto checked = sys::run(
      {.argv = {"named-checkconf", "-z", conf.string()}, .capture = sys::Capture::Combined});
  ASSERT_TRUE(checked);
  EXPECT_TRUE(checked->ok()) << checked->output << testing::readText(mount / "zones.conf");
}

}  // namespace
}  // namespace quorvane::replication
