/*
 * Saves zone defaults as JSON in the mount directory and loads them again, and fixes which
 * contents count as empty and which as errors. The fixture gives each test a fresh mount, and
 * tests of unusual input write the file directly instead of going through SaveZoneDefaults.
 */
#include "zones/zone_defaults.hpp"

#include <gtest/gtest.h>

#include "unit/zones/zone_scratch.hpp"

namespace quorvane::zones {
namespace {

using testing::readText;
using testing::ScratchMount;
using testing::writeText;

class ZoneDefaultsTest : public ::testing::Test {
 protected:
  ScratchMount mount;
  // Must match the name the loader uses, or texts written here would never be read.
  std::filesystem::path file() const { return mount.path() / "zone-defaults.json"; }
};

TEST_F(ZoneDefaultsTest, MissingFileGivesEmptyDefaults) {
  auto defaults = LoadZoneDefaults(mount.path());
  ASSERT_TRUE(defaults) << defaults.error().message;
  EXPECT_EQ(*defaults, ZoneDefaults{});
}

TEST_F(ZoneDefaultsTest, SavesIndentedDocumentAndReadsItBack) {
  ZoneDefaults defaults{
      {"ns1.example.net", "ns2.example.net"}, "hostmaster@example.net", "192.0.2.10"};
  ASSERT_TRUE(SaveZoneDefaults(mount.path(), defaults));
  // Indentation, member order and the absent final newline are all fixed by this comparison.
  EXPECT_EQ(readText(file()),
            "{\n"
            "  \"nameservers\": [\n"
            "    \"ns1.example.net\",\n"
            "    \"ns2.example.net\"\n"
            "  ],\n"
            "  \"admin_email\": \"hostmaster@example.net\",\n"
            "  \"server_ip\": \"192.0.2.10\"\n"
            "}");
  EXPECT_EQ(LoadZoneDefaults(mount.path()).value(), defaults);
}

TEST_F(ZoneDefaultsTest, EmptyDefaultsSaveAnEmptyList) {
  ASSERT_TRUE(SaveZoneDefaults(mount.path(), {}));
  EXPECT_EQ(readText(file()),
            "{\n  \"nameservers\": [],\n  \"admin_email\": \"\",\n  \"server_ip\": \"\"\n}");
}

TEST_F(ZoneDefaultsTest, NullAndAbsentMembersAreEmpty) {
  writeText(file(), R"({"nameservers": null, "server_ip": "192.0.2.1"})");
  EXPECT_EQ(LoadZoneDefaults(mount.path()).value(), (ZoneDefaults{{}, "", "192.0.2.1"}));
}

TEST_F(ZoneDefaultsTest, CorruptFileIsAnErrorUntilReplaced) {
  // Covers broken syntax, a top level that is no object, and members of the wrong type. Unlike a
  // missing file, none of these may pass as empty defaults.
  for (std::string corrupt : {"{", "[1]", R"({"nameservers": "ns1"})", R"({"nameservers": [1]})",
                              R"({"admin_email": 5})"}) {
    SCOPED_TRACE(corrupt);
    writeText(file(), corrupt);
    EXPECT_FALSE(LoadZoneDefaults(mount.path()).has_value());
  }
  // Saving does not depend on the old contents, so it repairs a corrupt file.
  ASSERT_TRUE(SaveZoneDefaults(mount.path(), ZoneDefaults{{"ns1.example.net"}, "", ""}));
  EXPECT_EQ(LoadZoneDefaults(mount.path()).value().Nameservers,
            std::vector<std::string>{"ns1.example.net"});
}

}  // namespace
}  // namespace quorvane::zones
