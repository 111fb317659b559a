#include "api/tools/lookup_handlers.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <latch>
#include <map>

#include "api/guards/slot_limit.hpp"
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

// A UDP socket on 127.0.0.9:53 that takes queries and never answers.
class SilentServer {
 public:
  SilentServer() : sock_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    ::inet_pton(AF_INET, "127.0.0.9", &address.sin_addr);
    bound_ =
        sock_ >= 0 && ::bind(sock_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~SilentServer() { ::close(sock_); }
  bool bound() const { return bound_; }

 private:
  int sock_;
  bool bound_ = false;
};

constexpr std::string_view kSilentLookup = R"({"name":"a.test","server":"127.0.0.9"})";

TEST_F(LookupEndpoint, SilentServerIsStoppedAtTheLimit) {
  SilentServer silent;
  ASSERT_TRUE(silent.bound());
  auto lookups = api::SlotLimit::create(api::kLookupsAtOnce);
  http::Request request =
      http::Request::make("POST", "/api/v1/admin/lookup", std::string(kSilentLookup));
  auto response = api::Lookup(*lookups, request, 300ms);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, R"({"error":false,"output":""})");
  EXPECT_EQ(lookups->held(), 0u);
}

// dig gives up on a silent server after its own single short try and says
// so, well within the process limit.
TEST_F(LookupEndpoint, SilentServerIsReportedByDigItself) {
  SilentServer silent;
  ASSERT_TRUE(silent.bound());
  auto response = authed("POST", "/api/v1/admin/lookup", std::string(kSilentLookup));
  ASSERT_EQ(response.status, 200);
  auto answer = object(response);
  EXPECT_EQ(answer.at("error"), false);
  EXPECT_NE(std::string(answer.at("output").as_string()).find("timed out"), std::string::npos)
      << response.body;
}

// Lookups past the cap are refused at once instead of taking a handler
// thread each while dig waits.
TEST_F(LookupEndpoint, LookupsPastTheCapAreRefusedWithRetryAfter) {
  auto lookups = api::SlotLimit::create(api::kLookupsAtOnce);
  std::vector<std::shared_ptr<void>> running;
  for (std::size_t i = 0; i < api::kLookupsAtOnce; ++i) running.push_back(lookups->tryTake());
  http::Request request =
      http::Request::make("POST", "/api/v1/admin/lookup", R"({"name":"a.test"})");
  auto busy = api::Lookup(*lookups, request);
  EXPECT_EQ(busy.status, 503);
  EXPECT_EQ(busy.headerValue("Retry-After"), "2");
  EXPECT_EQ(busy.body,
            R"({"detail":"try again in a few seconds","error":"too many lookups at once"})");
  running.pop_back();
  EXPECT_EQ(api::Lookup(*lookups, request).status, 200);
}

// Through the route table: of many lookups of a silent server sent at
// once, only the capped number run; the others are told to come back.
TEST_F(LookupEndpoint, TheRouteCapsLookupsRunningTogether) {
  SilentServer silent;
  ASSERT_TRUE(silent.bound());
  constexpr int kSent = 3 * api::kLookupsAtOnce;
  std::vector<std::future<int>> statuses;
  std::latch start(kSent);
  for (int i = 0; i < kSent; ++i)
    statuses.push_back(std::async(std::launch::async, [&] {
      start.arrive_and_wait();
      return authed("POST", "/api/v1/admin/lookup", std::string(kSilentLookup)).status;
    }));
  std::map<int, int> counts;
  for (auto& status : statuses) ++counts[status.get()];
  EXPECT_GE(counts[200], 1);
  EXPECT_LE(counts[200], kSent - 1);
  EXPECT_EQ(counts[200] + counts[503], kSent);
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
