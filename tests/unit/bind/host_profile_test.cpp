/*
 * Checks how an os-release file selects the Debian or the RHEL profile of BIND paths, user and
 * packages. readOSRelease extracts the ID and ID_LIKE values, detect maps them to a profile on
 * every call, and Detect does the same for a host root but remembers its first answer for the
 * whole process. Anything unrecognized, including a missing file, ends up as Debian.
 */
#include "bind/host_profile.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/process_scratch.hpp"

namespace quorvane::bind {
namespace {

namespace fs = std::filesystem;

fs::path scratchDir() {
  return test_support::processScratchDir();
}

fs::path writeOSRelease(const std::string& name, const std::string& contents) {
  // The name keeps the cases' files apart, and binary mode writes the bytes of the "crlf" case
  // unchanged.
  auto path = scratchDir() / ("os-release-" + name);
  std::ofstream(path, std::ios::binary) << contents;
  return path;
}

TEST(HostProfile, FamilyFromOSRelease) {
  struct Case {
    std::string name, contents, family;
  };
  // ID is tried as well as the words of ID_LIKE, and whole words must match, so "rhelish" is not
  // rhel. Single quotes are not stripped and blanks around "=" spoil the key, so both fall back to
  // debian. In the long-line case reading stops at the 70000-character line, so the later
  // ID=debian is never seen and rocky stands.
  const Case cases[] = {
      {"ubuntu", "NAME=\"Ubuntu\"\nID=ubuntu\nID_LIKE=debian\n", "debian"},
      {"rocky", "ID=\"rocky\"\nID_LIKE=\"rhel centos fedora\"\n", "rhel"},
      {"alma", "ID=AlmaLinux\n", "rhel"},
      {"oracle", "ID=ol\n", "rhel"},
      {"like-only", "ID=somethingnew\nID_LIKE=\"rhel centos fedora\"\n", "rhel"},
      {"suse", "ID=opensuse-leap\nID_LIKE=\"suse opensuse\"\n", "debian"},
      {"single-quotes", "ID='rhel'\n", "debian"},
      {"blanks-around-equals", "ID = rhel\n", "debian"},
      {"rhelish", "ID=foo\nID_LIKE=rhelish\n", "debian"},
      {"later-line-wins", "ID=fedora\nID=debian\n", "debian"},
      {"crlf", "ID=centos\r\n", "rhel"},
      {"no-newline", "ID=fedora", "rhel"},
      {"tabs", "ID=x\nID_LIKE=\"\tfedora\t\"\n", "rhel"},
      {"too-long-line-stops-reading",
       "ID=rocky\nPRETTY=" + std::string(70000, 'x') + "\nID=debian\n", "rhel"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detect(writeOSRelease(c.name, c.contents)).Family, c.family) << c.name;
  }
}

TEST(HostProfile, ReadOSReleaseStripsDoubleQuotesAndLowerCases) {
  // All double quotes at either end go, so ""Rocky" becomes rocky, while the inner single quotes
  // and the trailing blank survive.
  auto ids = readOSRelease(writeOSRelease("values", "ID=\"\"Rocky\"\nID_LIKE=\"RHEL 'x' \"\n"));
  EXPECT_EQ(ids.first, "rocky");
  EXPECT_EQ(ids.second, "rhel 'x' ");
  EXPECT_EQ(readOSRelease(scratchDir() / "absent-os-release"),
            (std::pair<std::string, std::string>{"", ""}));
}

TEST(HostProfile, MissingFileGivesTheDebianProfile) {
  Info info = detect(scratchDir() / "absent-os-release");
  EXPECT_EQ(info.Family, "debian");
  EXPECT_EQ(info.BindConfPath, "/etc/bind");
  EXPECT_EQ(info.BindMainConf, "/etc/bind/named.conf");
  EXPECT_EQ(info.BindCacheDir, "/var/cache/bind");
  EXPECT_EQ(info.BindUser, "bind");
  EXPECT_EQ(info.BindPackages,
            (std::vector<std::string>{"bind9", "bind9utils", "bind9-doc", "dnsutils"}));
  EXPECT_EQ(info.PackageManager, "apt-get");
  EXPECT_EQ(info.RFC1912Zones, "");
  // Only required to be set; the RHEL test below requires the same value there.
  EXPECT_FALSE(info.DNSCheckHost.empty());
}

TEST(HostProfile, RhelProfileFields) {
  Info info = detect(writeOSRelease("fedora", "ID=fedora\n"));
  EXPECT_EQ(info.Family, "rhel");
  EXPECT_EQ(info.BindConfPath, "/etc/named");
  EXPECT_EQ(info.BindMainConf, "/etc/named.conf");
  EXPECT_EQ(info.BindCacheDir, "/var/named");
  EXPECT_EQ(info.BindUser, "named");
  EXPECT_EQ(info.BindPackages, (std::vector<std::string>{"bind", "bind-utils"}));
  EXPECT_EQ(info.PackageManager, "dnf");
  // Set for this family only; the Debian profile leaves it empty.
  EXPECT_EQ(info.RFC1912Zones, "/etc/named.rfc1912.zones");
  EXPECT_EQ(info.DNSCheckHost, debianProfile().DNSCheckHost);
}

// Has to make the first call to Detect in the process, or the cached family could be another one.
// The tests above use detect, which takes a file path and does not disturb this.
TEST(HostProfile, DetectRunsOnceAndCaches) {
  auto rootA = scratchDir() / "detect-a";
  auto rootB = scratchDir() / "detect-b";
  fs::create_directories(rootA / "etc");
  fs::create_directories(rootB / "etc");
  std::ofstream(rootA / "etc/os-release") << "ID=rocky\n";
  std::ofstream(rootB / "etc/os-release") << "ID=debian\n";
  EXPECT_EQ(Detect(HostPaths::rootedAt(rootA)).Family, "rhel");
  // rootB says debian, so getting rhel shows that the second root was not consulted.
  EXPECT_EQ(Detect(HostPaths::rootedAt(rootB)).Family, "rhel");
}

}  // namespace
}  // namespace quorvane::bind
