#include <gmock/gmock.h>

#include <boost/json/parse.hpp>
#include <fstream>
#include <sstream>
#include <type_traits>

#include "api/access/ssl_handlers.hpp"
#include "api/common/handler_context.hpp"
#include "api_fixture.hpp"

namespace quorvane::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class SSLSettings : public ApiFixture {
 protected:
  // Each handler gets the stores it uses, as the route table hands them over.
  template <class Handler>
  http::Response send(Handler handler, std::string body = {}) {
    http::Request request = http::Request::make("POST", "/", std::move(body));
    request.clientAddress = "192.0.2.10";
    api::H& h = app->handlers();
    if constexpr (std::is_invocable_v<Handler, config::Store&, const HostPaths&, http::Request&>)
      return handler(h.Config, h.paths, request);
    else
      return handler(h.Config, request);
  }

  boost::json::object status() {
    auto response = send(api::SettingsSSLStatus);
    EXPECT_EQ(response.status, 200);
    return boost::json::parse(response.body).as_object();
  }

  std::string configText() {
    std::ifstream in(paths.configFile());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

TEST_F(SSLSettings, StatusShowsTheDefaultsAndNoCertificate) {
  start();
  auto response = send(api::SettingsSSLStatus);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, R"({"cert":null,"cert_path":")" + paths.certFile().string() +
                               R"(","enabled":false,"key_path":")" + paths.keyFile().string() +
                               R"(","listen_addr":":8085"})");
}

TEST_F(SSLSettings, StatusShowsNoCertificateForFilesThatHoldNone) {
  std::filesystem::create_directories(root / "tls");
  std::ofstream(root / "tls/plain.crt") << "no PEM block here\n";
  std::ofstream(root / "tls/server.key") << "key\n";
  struct Case {
    std::string cert;
    std::string key;
  } cases[] = {
      {(root / "tls/missing.crt").string(), (root / "tls/server.key").string()},
      {(root / "tls/plain.crt").string(), (root / "tls/server.key").string()},
      {(root / "tls/plain.crt").string(), (root / "tls/missing.key").string()},
  };
  start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cert + " " + c.key);
    ASSERT_TRUE(config->SetMany({{"CERT_PATH", c.cert}, {"KEY_PATH", c.key}}));
    auto shown = status();
    EXPECT_TRUE(shown["cert"].is_null());
    EXPECT_EQ(shown["cert_path"], c.cert.c_str());
    EXPECT_EQ(shown["key_path"], c.key.c_str());
  }
}

TEST_F(SSLSettings, GenerateWritesTheCertificateAndStoresItsPaths) {
  start();
  auto response = send(api::SettingsSSLGenerate, R"({"common_name":"ns1.example.test","years":2})");
  ASSERT_EQ(response.status, 200) << response.body;
  auto body = boost::json::parse(response.body).as_object();
  EXPECT_EQ(body["success"], true);
  EXPECT_EQ(body["message"], "Certificate generated successfully");
  const auto& cert = body["cert"].as_object();
  std::vector<std::string> keys;
  for (const auto& member : cert) keys.emplace_back(member.key());
  EXPECT_THAT(keys, ::testing::ElementsAre("cert_path", "key_path", "expiry", "subject", "issuer",
                                           "valid", "days_left"));
  EXPECT_EQ(cert.at("cert_path"), paths.certFile().string().c_str());
  EXPECT_EQ(cert.at("key_path"), paths.keyFile().string().c_str());
  EXPECT_EQ(cert.at("subject"), "ns1.example.test");
  EXPECT_EQ(cert.at("issuer"), "ns1.example.test");
  EXPECT_EQ(cert.at("valid"), true);
  EXPECT_THAT(cert.at("days_left").as_int64(), ::testing::AnyOf(729, 730));
  EXPECT_THAT(std::string(cert.at("expiry").as_string()), ::testing::EndsWith("Z"));

  EXPECT_THAT(configText(), HasSubstr("CERT_PATH=" + paths.certFile().string() + "\n"));
  EXPECT_THAT(configText(), HasSubstr("KEY_PATH=" + paths.keyFile().string() + "\n"));
  EXPECT_THAT(configText(), Not(HasSubstr("SSL_ENABLED")));

  auto shown = status();
  EXPECT_EQ(shown["cert"], cert);
  EXPECT_EQ(shown["enabled"], false);
}

TEST_F(SSLSettings, GenerateTakesALongCommonName) {
  start();
  std::string name = std::string(200, 'n') + ".example";
  auto response = send(api::SettingsSSLGenerate, R"({"common_name":")" + name + R"("})");
  ASSERT_EQ(response.status, 200) << response.body;
  auto cert = boost::json::parse(response.body).at("cert").as_object();
  EXPECT_EQ(cert.at("subject"), name.c_str());
  EXPECT_EQ(status()["cert"], cert);
}

TEST_F(SSLSettings, GenerateDefaultsToTenYears) {
  start();
  auto response = send(api::SettingsSSLGenerate, R"({"common_name":"ten.example","years":0})");
  ASSERT_EQ(response.status, 200) << response.body;
  auto days = boost::json::parse(response.body).at("cert").at("days_left").as_int64();
  EXPECT_GE(days, 3651);
  EXPECT_LE(days, 3653);
}

TEST_F(SSLSettings, GenerateRefusesABadRequest) {
  start();
  const char* bodies[] = {
      "",
      "not json",
      "[]",
      "{}",
      R"({"common_name":""})",
      R"({"common_name":7})",
      R"({"common_name":"x","years":"2"})",
      R"({"common_name":"x","years":-1})",
      R"({"common_name":"x","years":101})",
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    auto response = send(api::SettingsSSLGenerate, body);
    EXPECT_EQ(response.status, 400);
    auto answer = boost::json::parse(response.body).as_object();
    EXPECT_EQ(answer["error"], "invalid request");
    EXPECT_FALSE(answer["detail"].as_string().empty());
  }
  EXPECT_FALSE(std::filesystem::exists(paths.certFile()));
}

TEST_F(SSLSettings, GenerateReportsACertificateDirectoryItCannotMake) {
  start();
  std::ofstream(paths.certDir()) << "a file where the directory belongs";
  auto response = send(api::SettingsSSLGenerate, R"({"common_name":"x.example"})");
  EXPECT_EQ(response.status, 500);
  auto answer = boost::json::parse(response.body).as_object();
  EXPECT_EQ(answer["error"], "failed to generate certificate");
  EXPECT_THAT(std::string(answer["detail"].as_string()),
              ::testing::StartsWith("create cert dir: "));
}

TEST_F(SSLSettings, ConfigSwitchesTheListenerForTheNextStart) {
  start();
  struct Case {
    std::string body;
    std::string storedEnabled, storedAddr;
    bool shownEnabled;
    std::string shownAddr;
  } cases[] = {
      {R"({"enabled":true,"listen_addr":":9443"})", "true", ":9443", true, ":9443"},
      {R"({"enabled":false})", "false", "", false, ":8085"},
      {R"({"listen_addr":"127.0.0.1:8443"})", "false", "127.0.0.1:8443", false, "127.0.0.1:8443"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto response = send(api::SettingsSSLConfig, c.body);
    ASSERT_EQ(response.status, 200) << response.body;
    EXPECT_EQ(
        response.body,
        R"({"message":"SSL configuration updated. Service restart may be required.","success":true})");
    EXPECT_THAT(configText(), HasSubstr("SSL_ENABLED=" + c.storedEnabled + "\n"));
    EXPECT_THAT(configText(), HasSubstr("SSL_LISTEN_ADDR=" + c.storedAddr + "\n"));
    auto shown = status();
    EXPECT_EQ(shown["enabled"], c.shownEnabled);
    EXPECT_EQ(shown["listen_addr"], c.shownAddr.c_str());
  }
}

TEST_F(SSLSettings, ConfigRefusesABadRequestAndKeepsTheFile) {
  start();
  std::string before = configText();
  const char* bodies[] = {
      "{",
      R"({"enabled":"yes"})",
      R"({"listen_addr":8443})",
      // A line break would forge a second line in config.env.
      "{\"listen_addr\":\":8443\\nJWT_SECRET=swapthis\"}",
      // The port reaches the firewall: a range would put other services behind it.
      R"({"enabled":true,"listen_addr":"1:65535"})",
      R"({"listen_addr":":0"})",
      R"({"listen_addr":":65536"})",
      R"({"listen_addr":"8443"})",
      R"({"listen_addr":"host name:8443"})",
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    auto response = send(api::SettingsSSLConfig, body);
    EXPECT_EQ(response.status, 400);
    auto answer = boost::json::parse(response.body).as_object();
    EXPECT_EQ(answer["error"], "invalid request");
    EXPECT_FALSE(answer["detail"].as_string().empty());
  }
  EXPECT_EQ(configText(), before);
}

}  // namespace
}  // namespace quorvane::testing
