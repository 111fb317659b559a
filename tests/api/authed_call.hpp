#pragma once
// The whole app over a temporary host, called as an authenticated client
// (the legacy API key, so the audit user is "token:legacy"). The mount point
// and BIND's configuration directory live in the scratch directory; BIND's
// own checkers are real, systemctl is a stand-in that records its calls.

#include <gtest/gtest.h>

#include <boost/json/object.hpp>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "api_fixture.hpp"
#include "core/json.hpp"
#include "sys/process.hpp"
#include "zones/zone_paths.hpp"

namespace quorvane::testing {

inline constexpr std::string_view kTestAPIKey = "test-api-key";

class AuthedApiFixture : public ApiFixture {
 protected:
  void SetUp() override {
    ApiFixture::SetUp();
    mount = root / "zones";
    bindDir = root / "bind";
    std::filesystem::create_directories(mount);
    std::filesystem::create_directories(bindDir);
    std::ofstream(mount / "zones.conf") << "";
    std::ofstream(bindDir / "named.conf")
        << "options { directory \"" << bindDir.string() << "\"; };\ninclude \""
        << (mount / "zones.conf").string() << "\";\n";
    systemctlExits(0);
  }

  // Starts the app; extra lines are appended to config.env.
  void startAuthed(const std::string& extraConfig = "") {
    start("JWT_SECRET=test-secret-0123456789\nAPI_KEY=" + std::string(kTestAPIKey) +
          "\nMOUNT_POINT=" + mount.string() + "\nBIND_CONF_PATH=" + bindDir.string() + "\n" +
          extraConfig);
  }

  http::Response authed(std::string method, std::string target, std::string body = {}) {
    http::Request request =
        http::Request::make(std::move(method), std::move(target), std::move(body));
    request.clientAddress = "192.0.2.10";
    request.headers.add("X-API-Key", std::string(kTestAPIKey));
    return asWritten(app->router().route(request));
  }

  static boost::json::object object(const http::Response& response) {
    auto parsed = json::parse(response.body);
    EXPECT_TRUE(parsed && parsed->is_object()) << response.body;
    return parsed && parsed->is_object() ? parsed->as_object() : boost::json::object{};
  }

  // systemctl answers every call with this exit status (printing `output`)
  // and appends its arguments as one line to systemctlLog().
  void systemctlExits(int status, const std::string& output = "") {
    shim("systemctl", "echo \"$*\" >> '" + (root / "systemctl.calls").string() + "'\nprintf '" +
                          output + "'\nexit " + std::to_string(status));
  }

  std::vector<std::string> systemctlLog() const {
    std::ifstream in(root / "systemctl.calls");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::filesystem::path zoneFile(std::string_view zone) const {
    return *zones::ZoneFilePath(mount, zone);
  }

  static std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The real named-checkzone on a zone file: empty when it loads, else its output.
  std::string checkzoneProblems(std::string_view zone) const {
    auto ran = sys::run(
        {.argv = {"named-checkzone", "-i", "local", std::string(zone), zoneFile(zone).string()},
         .capture = sys::Capture::Combined});
    if (!ran) return ran.error().message;
    return ran->ok() ? "" : ran->output;
  }

  // POST /api/v1/zones, expecting 201.
  boost::json::object createZone(const std::string& body) {
    auto created = authed("POST", "/api/v1/zones", body);
    EXPECT_EQ(created.status, 201) << created.body;
    return object(created);
  }

  std::filesystem::path mount;
  std::filesystem::path bindDir;
};

}  // namespace quorvane::testing
