/*
 * Drives a webhook Store against real HTTP receivers on the loopback interface and checks what
 * arrives, what gets stamped and which errors come back. The fixture opens the Store on a file in
 * a scratch directory with a counting clock. Tests add webhooks through Create or write them
 * straight into the file, then call Dispatch for background delivery or Test for a direct ping.
 * Dispatch can return before its deliveries are done, so waitIdle has to come before checks on
 * final stamps and request counts. URLs with refused schemes enter through the file, because
 * Create turns them down.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <atomic>
#include <fstream>
#include <set>
#include <thread>

#include "core/host_paths.hpp"
#include "core/json.hpp"
#include "observe/webhook.hpp"
#include "observe/webhook_json.hpp"
#include "unit/access/scratch_dir.hpp"
#include "webhook_receiver.hpp"

namespace quorvane::webhooks {
namespace {

namespace fs = std::filesystem;
using quorvane::testing::LoopbackReceiver;
using quorvane::testing::ReceivedRequest;
using quorvane::testing::Reply;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;

constexpr long long kNow = 1700000000;

// Computes the expected signature with OpenSSL directly rather than through the library's own
// signing code, so a mistake there cannot cancel itself out. SHA-256 gives 32 bytes, hence 64
// lowercase hex digits.
std::string hmacHex(std::string_view key, std::string_view body) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(body.data()), body.size(), mac, &length);
  std::string hex;
  // Two hex digits plus the terminating NUL that snprintf writes.
  char digits[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(digits, sizeof digits, "%02x", mac[i]);
    hex += digits;
  }
  return hex;
}

// Answers by path: "/status/404" with 404, "/silent" never, anything else 200.
std::optional<Reply> byPath(const ReceivedRequest& request) {
  if (request.target == "/silent") return std::nullopt;
  // "/status/" is eight characters long, so substr(8) of "/status/404" leaves "404". A target
  // without a number after the prefix would make stoi throw on the receiver's thread.
  if (request.target.starts_with("/status/"))
    return Reply{.status = std::stoi(request.target.substr(8))};
  return Reply{};
}

class WebhookDelivery : public ::testing::Test {
 protected:
  // The path comes from the same HostPaths rule the program uses, rooted in the scratch directory,
  // so each test starts without a webhook file.
  void SetUp() override { file = HostPaths::rootedAt(scratch.path()).webhooksFile(); }

  // Each call of the clock is one second later, so every stamp is distinct.
  void open(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    // The clock lambda captures the fixture and may be called from delivery threads, which is why
    // ticks is atomic. The first call yields kNow itself, the second kNow + 1.
    auto opened = Store::Open(
        file, {.clock = [this] { return SysNanos(std::chrono::seconds(kNow + ticks++)); },
               .deliveryLimit = limit});
    ASSERT_TRUE(opened) << opened.error().message;
    store = std::move(*opened);
  }

  // Webhooks straight into the file, as an older or hand-edited list may hold.
  void openWith(const std::vector<Webhook>& list,
                std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    fs::create_directories(file.parent_path());
    // The temporary stream is flushed and closed at the end of this statement, so the Store opened
    // next reads the complete list.
    std::ofstream(file) << encodeList(list);
    open(limit);
  }

  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. On failure the
  // test is marked failed and goes on with an empty Webhook.
  Webhook created(std::string url, std::string secret = "", std::vector<std::string> events = {}) {
    auto webhook = store->Create("hook", std::move(url), std::move(secret), std::move(events));
    EXPECT_TRUE(webhook) << webhook.error().message;
    return webhook ? *webhook : Webhook{};
  }

  // Looks the webhook up in a fresh List, so the result is a snapshot with its secret masked.
  // Callers dereference it at once and must therefore pass an id that is in the store.
  std::optional<Webhook> listed(const std::string& id) {
    for (auto& w : store->List()) {
      if (w.id == id) return w;
    }
    return std::nullopt;
  }

  static Event change(std::string name) {
    return {.event = std::move(name), .zone = "example.com", .actor = "admin"};
  }

  testing::ScratchDir scratch;
  fs::path file;
  std::atomic<long long> ticks{0};
  LoopbackReceiver receiver{byPath};
  // Declared last and so destroyed first, while the ticks read by its clock, the receiver and the
  // scratch directory still exist.
  std::unique_ptr<Store> store;
};

TEST_F(WebhookDelivery, PostsTheExactBodySignedWithNoOtherHeadersOfOurs) {
  open();
  auto signedHook = created(receiver.url("/signed"), "s3cr3t");
  auto plainHook = created(receiver.url("/plain"));
  // The timestamp is set by hand so that encodeEvent below produces the very bytes the delivery is
  // expected to send.
  Event event{
      .event = "record.created",
      .zone = "example.com",
      .record = RecordPayload{{"www", "A", "192.0.2.1", 300}, "1700000000000000000", "example.com"},
      .actor = "admin",
      .timestamp = Timestamp{SysNanos(std::chrono::seconds(kNow)), {}}};
  store->Dispatch(event);
  store->waitIdle();

  std::string body = encodeEvent(event);
  auto signedCalls = receiver.requestsTo("/signed");
  auto plainCalls = receiver.requestsTo("/plain");
  ASSERT_EQ(signedCalls.size(), 1u);
  ASSERT_EQ(plainCalls.size(), 1u);
  // Signed or not, both endpoints must get the same body and the same fixed headers; only the
  // signature may differ.
  for (const auto& call : {signedCalls[0], plainCalls[0]}) {
    EXPECT_EQ(call.method, "POST");
    EXPECT_EQ(call.body, body);
    EXPECT_EQ(call.header("Content-Type"), "application/json");
    EXPECT_EQ(call.header("User-Agent"), "Quorvane-DNS-Manager/1.0");
  }
  // Compares the whole set of names, so an additional header such as Accept fails the test. Names
  // are matched here with their exact case, unlike in header().
  std::set<std::string> names;
  for (const auto& [name, value] : signedCalls[0].headers) names.insert(name);
  EXPECT_EQ(names, (std::set<std::string>{"Host", "User-Agent", "Content-Type", "Content-Length",
                                          "X-Webhook-Signature"}));
  // A missing header becomes an empty string, which fails the pattern instead of dereferencing an
  // empty optional.
  auto signature = signedCalls[0].header("X-Webhook-Signature").value_or("");
  EXPECT_THAT(signature, MatchesRegex("sha256=[0-9a-f]{64}"));
  // The signature is recomputed over the bytes that arrived, which is what a real endpoint would
  // have to do to verify it.
  EXPECT_EQ(signature, "sha256=" + hmacHex("s3cr3t", signedCalls[0].body));
  EXPECT_FALSE(plainCalls[0].header("X-Webhook-Signature"));

  EXPECT_TRUE(listed(signedHook.id)->lastTriggered);
  EXPECT_TRUE(listed(plainHook.id)->lastTriggered);
}

TEST_F(WebhookDelivery, EventFilterMatchesExactNamesOnly) {
  open();
  created(receiver.url("/all"));
  created(receiver.url("/created"), "", {"record.created"});
  // Create accepts filters that match no known event; such a webhook simply stays silent. This one
  // differs from "record.created" in case alone.
  auto otherCase = created(receiver.url("/case"), "", {"Record.Created"});
  auto unknown = created(receiver.url("/unknown"), "", {"zone.renamed"});
  const char* changes[] = {"zone.created", "zone.deleted", "record.created", "record.updated",
                           "record.deleted"};
  for (const char* name : changes) store->Dispatch(change(name));
  store->waitIdle();

  std::vector<std::string> seen;
  for (auto& call : receiver.requestsTo("/all")) {
    auto parsed = json::parse(call.body);
    ASSERT_TRUE(parsed);
    seen.emplace_back(parsed->as_object().at("event").as_string());
  }
  // Deliveries may overlap, so the order of arrival is not fixed and only the set of names is
  // compared.
  EXPECT_THAT(seen, UnorderedElementsAre("zone.created", "zone.deleted", "record.created",
                                         "record.updated", "record.deleted"));
  EXPECT_EQ(receiver.requestsTo("/created").size(), 1u);
  EXPECT_THAT(receiver.requestsTo("/case"), IsEmpty());
  EXPECT_THAT(receiver.requestsTo("/unknown"), IsEmpty());
  // A webhook whose filter rejects every event must not be stamped either, since nothing was sent
  // to it.
  EXPECT_FALSE(listed(otherCase.id)->lastTriggered);
  EXPECT_FALSE(listed(unknown.id)->lastTriggered);
}

TEST_F(WebhookDelivery, AnyAnswerCountsButSilenceAndRefusedURLsLeaveNoTrace) {
  LoopbackReceiver bystander;  // must never be spoken to in another protocol
  auto target = scratch.path() / "target.txt";
  std::ofstream(target) << "local file";
  // Pairs a URL with whether dispatching to it must leave a lastTriggered stamp. An HTTP answer of
  // 404 or 500 still counts as triggered; no answer, a refused scheme or an unparsable URL does
  // not.
  struct Case {
    std::string url;
    bool stamped;
  } cases[] = {
      {receiver.url("/status/500"), true},
      {receiver.url("/status/404"), true},
      {receiver.url("/silent"), false},
      {"file://" + target.string(), false},
      {"gopher://127.0.0.1:" + std::to_string(bystander.port()) + "/_QUIT", false},
      {"dict://127.0.0.1:" + std::to_string(bystander.port()) + "/info", false},
      {"http://[not a host/", false},
  };
  std::vector<Webhook> list;
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Fourteen zeros and a two-digit number make 16-character ids, from "0000000000000010" for the
    // first case to "0000000000000016" for the seventh.
    list.push_back({"00000000000000" + std::to_string(10 + i),
                    "h",
                    cases[i].url,
                    "",
                    {},
                    std::nullopt,
                    std::nullopt});
  }
  // The short limit ends the delivery to "/silent", which would otherwise keep waitIdle waiting
  // for the default ten seconds.
  openWith(list, std::chrono::milliseconds(300));
  store->Dispatch(change("zone.created"));
  store->waitIdle();

  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(listed(list[i].id)->lastTriggered.has_value(), cases[i].stamped) << cases[i].url;
  }
  // The receiver counts a connection before reading from it, so even a client that speaks gopher
  // or dict and never sends HTTP would show up here.
  EXPECT_EQ(bystander.connections(), 0);
  // The file holds the stamps of the answered deliveries, too.
  auto reread = decodeList([&] {
    std::ostringstream t;
    t << std::ifstream(file).rdbuf();
    return t.str();
  }());
  ASSERT_TRUE(reread);
  // List can be compared directly with the file because no webhook here has a secret that it would
  // mask.
  EXPECT_EQ(*reread, [&] {
    std::vector<Webhook> inMemory;
    for (auto& w : store->List()) inMemory.push_back(w);
    return inMemory;
  }());
}

TEST_F(WebhookDelivery, TestPingReportsTheOutcomeAndIgnoresTheFilter) {
  LoopbackReceiver bystander;
  // A 302 without a Location header has nowhere to lead and counts as delivered, while 404 and 503
  // are reported as errors.
  struct Case {
    std::string url;
    std::optional<std::string> error;  // nothing: delivered
  } cases[] = {
      {receiver.url("/status/200"), std::nullopt},
      {receiver.url("/status/302"), std::nullopt},
      {receiver.url("/status/404"), "remote returned 404"},
      {receiver.url("/status/503"), "remote returned 503"},
  };
  std::vector<Webhook> list;
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The filter names only "record.created", so a ping that arrives shows that Test does not
    // consult it.
    list.push_back({"00000000000000" + std::to_string(10 + i),
                    "h",
                    cases[i].url,
                    "k",
                    {"record.created"},
                    std::nullopt,
                    std::nullopt});
  }
  list.push_back(
      {"silent0000000000", "h", receiver.url("/silent"), "", {}, std::nullopt, std::nullopt});
  list.push_back({"gopher0000000000",
                  "h",
                  "gopher://127.0.0.1:" + std::to_string(bystander.port()) + "/_x",
                  "",
                  {},
                  std::nullopt,
                  std::nullopt});
  openWith(list, std::chrono::milliseconds(300));

  for (size_t i = 0; i < std::size(cases); ++i) {
    // Test returns the outcome itself, so no waitIdle is needed and the pings arrive in the order
    // of the cases.
    auto tested = store->Test(list[i].id);
    if (cases[i].error) {
      ASSERT_FALSE(tested) << cases[i].url;
      EXPECT_EQ(tested.error().message, *cases[i].error);
    } else {
      EXPECT_TRUE(tested) << cases[i].url << ": " << tested.error().message;
    }
  }
  auto pings = receiver.requests();
  // One request for each case also shows that an error status is not retried.
  ASSERT_EQ(pings.size(), std::size(cases));
  // The first ping takes the first tick of the clock, 1700000000, which is 22:13:20 UTC. A clock
  // call added before it, in opening the store for instance, would shift this expected text.
  EXPECT_EQ(pings[0].body,
            R"({"event":"ping","actor":"system","timestamp":"2023-11-14T22:13:20Z"})");
  EXPECT_EQ(pings[0].header("X-Webhook-Signature"), "sha256=" + hmacHex("k", pings[0].body));

  auto silent = store->Test("silent0000000000");
  ASSERT_FALSE(silent);
  // Only the start and the words "timed out" are fixed; the rest of the message is left open.
  EXPECT_THAT(silent.error().message, StartsWith("Post \"" + receiver.url("/silent") + "\": "));
  EXPECT_THAT(silent.error().message, HasSubstr("timed out"));
  EXPECT_FALSE(store->Test("gopher0000000000"));
  EXPECT_EQ(bystander.connections(), 0);
  auto missing = store->Test("ffffffffffffffff");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "webhook not found");

  // Pings leave lastTriggered alone, even those that were delivered; only dispatched events set
  // it.
  for (const auto& w : store->List()) EXPECT_FALSE(w.lastTriggered) << w.url;
}

TEST_F(WebhookDelivery, RedirectsAreFollowedOverHttpOnly) {
  LoopbackReceiver bystander;
  // Answers "/moved" with a redirect to the ordinary receiver, "/to-file" with one to a local
  // file, and any other target with one to the gopher address of the bystander.
  LoopbackReceiver redirecting([&](const ReceivedRequest& request) -> std::optional<Reply> {
    if (request.target == "/moved")
      return Reply{.status = 307, .headers = {{"Location", receiver.url("/final")}}};
    if (request.target == "/to-file")
      return Reply{.status = 307, .headers = {{"Location", "file:///etc/hostname"}}};
    return Reply{.status = 302,
                 .headers = {{"Location",
                              "gopher://127.0.0.1:" + std::to_string(bystander.port()) + "/_x"}}};
  });
  open();
  // All three URLs are plain http and pass Create, so the scheme has to be checked again when a
  // redirect is followed.
  auto moved = created(redirecting.url("/moved"), "k");
  auto toFile = created(redirecting.url("/to-file"));
  auto toGopher = created(redirecting.url("/to-gopher"));

  EXPECT_TRUE(store->Test(moved.id));
  auto finals = receiver.requestsTo("/final");
  ASSERT_EQ(finals.size(), 1u);
  // Status 307 requires the method and body to be kept, so the second request must be the same
  // POST and not a GET.
  EXPECT_EQ(finals[0].method, "POST");
  EXPECT_EQ(finals[0].body, redirecting.requestsTo("/moved").at(0).body);
  EXPECT_FALSE(store->Test(toFile.id));
  EXPECT_FALSE(store->Test(toGopher.id));
  EXPECT_EQ(bystander.connections(), 0);
}

TEST_F(WebhookDelivery, ADeliveryDoesNotWaitBehindSlowEndpoints) {
  LoopbackReceiver slow([](const ReceivedRequest&) { return std::nullopt; });
  // The limit is far longer than the 60 seconds waitForRequests allows, so no slow delivery can
  // time out and hide a fast one that was stuck behind it.
  open(std::chrono::minutes(5));
  std::vector<std::string> slowIDs;
  for (int i = 0; i < 6; ++i) slowIDs.push_back(created(slow.url("/s" + std::to_string(i))).id);
  auto fast = created(receiver.url("/fast"));
  store->Dispatch(change("zone.created"));

  // All six slow endpoints hold their connections while the fast one answers.
  ASSERT_TRUE(receiver.waitForRequests(1));
  // The receiver records a request and holds its connection under one lock, so after this wait all
  // six connections are there for release to answer.
  ASSERT_TRUE(slow.waitForRequests(6));
  EXPECT_EQ(slow.connections(), 6);
  for (const auto& id : slowIDs) EXPECT_FALSE(listed(id)->lastTriggered);

  slow.release();
  // The held connections have now been answered with 200, so the slow deliveries can finish and
  // their stamps appear.
  store->waitIdle();
  EXPECT_TRUE(listed(fast.id)->lastTriggered);
  for (const auto& id : slowIDs) EXPECT_TRUE(listed(id)->lastTriggered) << id;
}

TEST_F(WebhookDelivery, ABurstBeyondFourThousandEventsIsDeliveredWhole) {
  open();
  auto hook = created(receiver.url("/burst"));
  constexpr int kBurst = 4'500;
  for (int i = 0; i < kBurst; ++i) store->Dispatch(change("record.updated"));
  store->waitIdle();

  EXPECT_EQ(receiver.requestsTo("/burst").size(), static_cast<size_t>(kBurst));
  EXPECT_TRUE(listed(hook.id)->lastTriggered);
  // Takes the state in memory, then reopens the store from disk. The clock never repeats a value,
  // so a file left with an older stamp would differ.
  auto inMemory = store->List();
  store.reset();
  open();
  EXPECT_EQ(store->List(), inMemory);
}

TEST_F(WebhookDelivery, TransportErrorsNameTheURLQuoted) {
  // Starts a receiver and destroys it at once, which yields a port that was just free and on which
  // nothing listens any more, so a connection is refused.
  unsigned short closedPort = [] {
    LoopbackReceiver gone;
    return gone.port();
  }();
  std::string base = "http://127.0.0.1:" + std::to_string(closedPort);
  struct Case {
    std::string url;
    std::string prefix;
  } cases[] = {
      {base + "/plain", "Post \"" + base + "/plain\": "},
      {base + "/a\"b", "Post \"" + base + "/a\\\"b\": "},
      {"http://[not a host/", "Post \"http://[not a host/\": "},
  };
  std::vector<Webhook> list;
  for (size_t i = 0; i < std::size(cases); ++i) {
    list.push_back({"00000000000000" + std::to_string(10 + i),
                    "h",
                    cases[i].url,
                    "",
                    {},
                    std::nullopt,
                    std::nullopt});
  }
  openWith(list, std::chrono::milliseconds(300));
  for (size_t i = 0; i < std::size(cases); ++i) {
    auto tested = store->Test(list[i].id);
    ASSERT_FALSE(tested) << cases[i].url;
    EXPECT_THAT(tested.error().message, StartsWith(cases[i].prefix));
    // Some reason must follow the prefix; its wording depends on the failure and is not checked.
    EXPECT_GT(tested.error().message.size(), cases[i].prefix.size());
  }
}

TEST_F(WebhookDelivery, ConcurrentDispatchesLoseNoStampAndTheFileEndsNewest) {
  open();
  std::vector<std::string> ids;
  for (int i = 0; i < 6; ++i) ids.push_back(created(receiver.url("/h" + std::to_string(i))).id);
  std::vector<std::jthread> announcers;
  for (int t = 0; t < 4; ++t) {
    announcers.emplace_back([this] {
      for (int n = 0; n < 5; ++n) store->Dispatch(change("record.updated"));
    });
  }
  // Destroying a jthread joins it, so every Dispatch has returned before waitIdle is called.
  // Without that, the pool could look idle between two announcements.
  announcers.clear();
  store->waitIdle();

  // Four threads with five events each make 20 dispatches, and each goes to six webhooks: 120
  // requests.
  EXPECT_EQ(receiver.requests().size(), 6u * 20u);
  auto inMemory = store->List();
  for (const auto& w : inMemory) EXPECT_TRUE(w.lastTriggered) << w.id;
  store.reset();
  open();
  // Deliveries finish in any order, yet the last write of the file must carry the newest stamp of
  // every webhook, or the reopened list differs.
  EXPECT_EQ(store->List(), inMemory);
}

}  // namespace
}  // namespace quorvane::webhooks
