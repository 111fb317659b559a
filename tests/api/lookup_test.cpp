#include "api/tools/lookup_handlers.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "authed_call.hpp"

namespace quorvane::testing {
namespace {

using namespace std::chrono_literals;

// The suite runs in a private network namespace: nothing listens on port 53
// of its loopback unless a test binds it, and nothing leaves the machine.
class LookupEndpoint : public AuthedApiFixture {
 protected:
  void SetUp() override {
    AuthedApiFixture::SetUp();
    startAuthed();
  }
};

TEST_F(LookupEndpoint, RefusedRequests) {
  struct Case {
    std::string body;
    std::string answer;
  };
  for (const auto& c : std::vector<Case>{
           {"", R"({"error":"name is required"})"},
           {"{", R"({"error":"name is required"})"},
           {R"({"type":"A"})", R"({"error":"name is required"})"},
           {R"({"name":""})", R"({"error":"name is required"})"},
           {R"({"name":"a.test","type":7})", R"({"error":"name is required"})"},
           {R"({"name":"a.test","type":"axfr"})", R"({"error":"unsupported query type: AXFR"})"},
           {R"({"name":"a.test","type":"HINFO"})", R"({"error":"unsupported query type: HINFO"})"},
       }) {
    auto response = authed("POST", "/api/v1/admin/lookup", c.body);
    EXPECT_EQ(response.status, 400) << c.body;
    EXPECT_EQ(response.body, c.answer) << c.body;
  }
}

// No server on loopback: dig reports the failure in its own words.
TEST_F(LookupEndpoint, DigFailureIsShownAsItsOutput) {
  for (std::string body : {R"({"name":"a.test","type":" mx "})",
                           R"({"name":"-f/etc/passwd","server":" "})", R"({"name":"   "})"}) {
    auto response = authed("POST", "/api/v1/admin/lookup", body);
    ASSERT_EQ(response.status, 200) << body;
    auto answer = object(response);
    EXPECT_EQ(answer.at("error"), false) << response.body;
    std::string output(answer.at("output").as_string());
    EXPECT_FALSE(output.empty()) << body;
    EXPECT_FALSE(output.ends_with("\n")) << output;
    EXPECT_EQ(output.find("root:"), std::string::npos) << output;
    EXPECT_EQ(output.find("Invalid option"), std::string::npos) << output;
  }
}

TEST_F(LookupEndpoint, SilentServerIsStoppedAtTheLimit) {
  int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(sock, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(53);
  ::inet_pton(AF_INET, "127.0.0.9", &address.sin_addr);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  http::Request request = http::Request::make("POST", "/api/v1/admin/lookup",
                                              R"({"name":"a.test","server":"127.0.0.9"})");
  auto response = api::Lookup(request, 300ms);
  ::close(sock);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, R"({"error":false,"output":""})");
}

TEST_F(LookupEndpoint, MissingDigIsAnError) {
  ::setenv("PATH", (root / "bin").c_str(), 1);
  auto response = authed("POST", "/api/v1/admin/lookup", R"({"name":"a.test"})");
  EXPECT_EQ(response.status, 200);
  auto answer = object(response);
  EXPECT_EQ(answer.at("error"), true);
  EXPECT_TRUE(std::string(answer.at("output").as_string()).starts_with("dig: ")) << response.body;
}

}  // namespace
}  // namespace quorvane::testing
