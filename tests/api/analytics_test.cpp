// The dashboard endpoints through the real router: histogram over a query
// log in the scratch host, type counts over real zone files, the journal
// through a journalctl stand-in (no systemd here), the live stream over the
// real tail.
#include <gtest/gtest.h>

#include <boost/json/array.hpp>
#include <boost/json/serialize.hpp>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "../unit/observe/query_log_fixture.hpp"
#include "authed_call.hpp"
#include "core/time_format.hpp"

namespace quorvane::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using analytics::testing::queryLine;

// Collects what a stream writes; "gone" plays a client that hung up.
class RecordingWriter : public http::StreamWriter {
 public:
  // Keeps the chunk even after hangUp and reports the lost client through the return value, as a
  // real connection notices on writing.
  bool write(std::string_view chunk) override {
    std::lock_guard lock(mutex_);
    text_ += chunk;
    changed_.notify_all();
    return !gone_;
  }
  // Read without the mutex, which is why gone_ is atomic: the streaming thread asks while the test
  // thread hangs up.
  bool clientGone() const override { return gone_; }
  void hangUp() { gone_ = true; }

  // Waits until the text holds needle; false after a generous hang guard.
  bool waitFor(std::string_view needle) {
    std::unique_lock lock(mutex_);
    // The predicate is tested before the first wait, so text that arrived earlier counts and no
    // notification can be missed.
    return changed_.wait_for(lock, seconds(60),
                             [&] { return text_.find(needle) != std::string::npos; });
  }
  // Returns a copy made under the lock, so the caller can search it while the stream is still
  // writing.
  std::string text() {
    std::lock_guard lock(mutex_);
    return text_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string text_;
  std::atomic<bool> gone_ = false;
};

class AnalyticsApiTest : public AuthedApiFixture {
 protected:
  // Appends, so repeated calls grow one log as a running server would. The stream closes on
  // return, and the lines are then visible to other readers.
  void writeLog(const std::vector<std::string>& lines, const fs::path& file = {}) {
    fs::path target = file.empty() ? paths.queryLog() : file;
    fs::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::app);
    for (const auto& line : lines) out << line << '\n';
  }

  // Sharing its name with the json namespace is harmless: a name before :: is looked up among
  // namespaces and types only. A body that does not parse fails the test and gives a null value.
  boost::json::value json(const http::Response& response) {
    auto parsed = json::parse(response.body);
    EXPECT_TRUE(parsed) << response.body;
    return parsed ? *parsed : boost::json::value();
  }

  // Taken once per test, so log lines are placed relative to one instant. The server reads its own
  // clock slightly later, hence offsets of whole minutes, well away from the range's edges.
  SysNanos now = Timestamp::nowUTC().instant;
};

TEST_F(AnalyticsApiTest, EveryEndpointNeedsCredentials) {
  startAuthed();
  for (const char* path : {"/api/v1/analytics/types", "/api/v1/analytics/queries",
                           "/api/v1/analytics/tail", "/api/v1/system/events"}) {
    EXPECT_EQ(call("GET", path).status, 401) << path;
  }
}

TEST_F(AnalyticsApiTest, HistogramReadsTheLogAndItsRotatedCopies) {
  startAuthed();
  // The second name differs in case and has a trailing dot, and the third merely ends in the same
  // letters as the zone; the last line must be passed over without failing the read.
  writeLog({queryLine(now - minutes(10), "www.example.com"),
            queryLine(now - minutes(20), "Mail.Example.COM."),
            queryLine(now - minutes(30), "badexample.com"), "not a query"});
  // Three hours back lies inside the default 24 hours but outside the one-hour range asked for
  // below.
  writeLog({queryLine(now - hours(3), "old.example.com")}, paths.bindLogDir / "query.log.0");

  // Three queries from the current log and one from the rotated copy make 4.
  auto all = json(authed("GET", "/api/v1/analytics/queries"));
  EXPECT_EQ(all.at("total"), 4);
  EXPECT_EQ(all.at("range"), "24h0m0s");
  EXPECT_EQ(std::string_view(all.at("path").as_string()), paths.queryLog().string());
  EXPECT_EQ(all.at("buckets").as_array().size(), 24u);
  auto first = all.at("buckets").at(0).as_object();
  EXPECT_EQ(first.begin()->key(), "start") << "members in definition order";

  // Leaves 2 of the 4: badexample.com does not match at a label boundary, and the rotated entry is
  // too old. The zone is given with a trailing dot, which must not matter.
  auto zone = json(authed("GET", "/api/v1/analytics/queries?range=1h&buckets=6&zone=example.com."));
  EXPECT_EQ(zone.at("total"), 2);
  EXPECT_EQ(zone.at("range"), "1h0m0s");
}

TEST_F(AnalyticsApiTest, HistogramParametersFallBackToTheirDefaults) {
  startAuthed();
  struct Case {
    const char* query;
    size_t buckets;
    const char* range;
  };
  // A bad value never fails the request, and each parameter falls back on its own: buckets=-3
  // gives 24 while range=90m beside it still holds. Too many buckets are cut to 1440, even for a
  // number that overflows 64 bits, whereas zero, negative or non-numeric counts give 24. Days work
  // alone, 7d being 168h, but not combined as in 1d12h.
  const Case cases[] = {
      {"", 24, "24h0m0s"},
      {"?buckets=5000", 1440, "24h0m0s"},
      {"?buckets=abc", 24, "24h0m0s"},
      {"?buckets=0", 24, "24h0m0s"},
      {"?buckets=-3&range=90m", 24, "1h30m0s"},
      {"?buckets=99999999999999999999", 1440, "24h0m0s"},
      {"?range=7d&buckets=7", 7, "168h0m0s"},
      {"?range=0d&buckets=2", 2, "24h0m0s"},
      {"?range=d&buckets=3", 3, "24h0m0s"},
      {"?range=-2h&buckets=4", 4, "24h0m0s"},
      {"?range=1d12h&buckets=5", 5, "24h0m0s"},
  };
  for (const auto& c : cases) {
    auto response = authed("GET", std::string("/api/v1/analytics/queries") + c.query);
    ASSERT_EQ(response.status, 200) << c.query;
    auto series = json(response);
    EXPECT_EQ(series.at("buckets").as_array().size(), c.buckets) << c.query;
    EXPECT_EQ(series.at("range"), c.range) << c.query;
    EXPECT_EQ(series.at("total"), 0) << "no query log: " << c.query;
  }
}

TEST_F(AnalyticsApiTest, AnUnreadableQueryLogIsA500) {
  startAuthed();
  // A directory in the log's place makes reading fail even for root, whom permission bits would
  // not stop.
  fs::create_directories(paths.queryLog());
  auto response = authed("GET", "/api/v1/analytics/queries");
  EXPECT_EQ(response.status, 500);
  auto body = object(response);
  EXPECT_EQ(body.at("error"), "query log read failed");
  EXPECT_NE(std::string(body.at("detail").as_string()).find(paths.queryLog().string()),
            std::string::npos);
  EXPECT_FALSE(body.contains("code"));
}

TEST_F(AnalyticsApiTest, TypeCountsSkipZonesThatDoNotParse) {
  startAuthed();
  createZone(
      R"({"name":"example.com","nameserver":"ns1.example.net","admin_email":"h@example.com"})");
  createZone(
      R"({"name":"example.org","nameserver":"ns1.example.net","admin_email":"h@example.org"})");
  for (
      const char* body :
      {R"({"zone_id":"example.com","name":"www","type":"A","value":"192.0.2.1"})",
       R"({"zone_id":"example.com","name":"ftp","type":"A","value":"192.0.2.2"})",
       R"({"zone_id":"example.com","name":"@","type":"MX","value":"mail.example.com.","priority":10})",
       R"({"zone_id":"example.com","name":"v6","type":"AAAA","value":"2001:db8::1"})"}) {
    EXPECT_EQ(authed("POST", "/api/v1/records", body).status, 201) << body;
  }
  // One overlong line makes the second zone unreadable. Were it still counted, its own NS record
  // would raise the NS count below to 2.
  std::ofstream(zoneFile("example.org"), std::ios::app) << std::string(70000, 'x') << "\n";

  auto counts = json(authed("GET", "/api/v1/analytics/types")).as_array();
  // Ties in byte order of the type names.
  boost::json::array expected{{{"type", "A"}, {"count", 2}},
                              {{"type", "NS"}, {"count", 1}},
                              {{"type", "AAAA"}, {"count", 1}},
                              {{"type", "MX"}, {"count", 1}}};
  // A leads with 2, so sorting starts at the second element; the three types with a count of 1
  // become AAAA, MX, NS.
  std::sort(expected.begin() + 1, expected.end(), [](const auto& a, const auto& b) {
    return a.at("type").as_string() < b.at("type").as_string();
  });
  EXPECT_EQ(counts, expected) << json::serialize(counts);
}

TEST_F(AnalyticsApiTest, TypeCountsOfAnEmptyMountAreAnEmptyList) {
  startAuthed();
  auto response = authed("GET", "/api/v1/analytics/types");
  EXPECT_EQ(response.status, 200);
  // Compares the raw body, since a null would also pass for "nothing" in a looser check.
  EXPECT_EQ(response.body, "[]");
}

TEST_F(AnalyticsApiTest, JournalEventsAskJournalctlForTheBindUnit) {
  shim("journalctl", "echo \"$*\" >> '" + (root / "journalctl.calls").string() +
                         "'\n"
                         "echo '{\"__REALTIME_TIMESTAMP\":\"1765700000000000\",\"PRIORITY\":\"3\","
                         "\"MESSAGE\":\"zone example.com/IN: not loaded\"}'\n"
                         "echo '{\"__REALTIME_TIMESTAMP\":\"1765699999000000\",\"PRIORITY\":\"6\","
                         "\"MESSAGE\":\"running\"}'");
  startAuthed("BIND_SERVICE=bind9\n");
  auto response = authed("GET", "/api/v1/system/events?n=20");
  ASSERT_EQ(response.status, 200) << response.body;
  auto events = json(response).as_array();
  ASSERT_EQ(events.size(), 2u);
  // The tone is derived from the priority: 3 becomes danger and 6 becomes info. The priority
  // itself comes back as a number.
  EXPECT_EQ(events[0].at("tone"), "danger");
  EXPECT_EQ(events[0].at("priority"), 3);
  EXPECT_EQ(events[0].at("message"), "zone example.com/IN: not loaded");
  EXPECT_EQ(events[1].at("tone"), "info");

  // Together with the request above, seven runs are recorded in order. An absent n, 1000, abc and
  // 0 all read the same 1000 lines, so out-of-range values act like no value. While n=20 reads
  // 400, n=500 reads 2000 rather than twenty times as much, and all=true reads exactly the 20
  // asked for.
  for (const char* n : {"", "?n=1000", "?n=abc", "?n=0", "?n=500", "?n=20&all=true"})
    EXPECT_EQ(authed("GET", std::string("/api/v1/system/events") + n).status, 200);
  std::ifstream in(root / "journalctl.calls");
  std::vector<std::string> calls;
  for (std::string line; std::getline(in, line);) calls.push_back(line);
  const std::string args = " --output=json --no-pager --reverse";
  // Without "all" it reads further back, to fill the answer past the noise.
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "-u bind9.service -n 400" + args, "-u bind9.service -n 1000" + args,
                       "-u bind9.service -n 1000" + args, "-u bind9.service -n 1000" + args,
                       "-u bind9.service -n 1000" + args, "-u bind9.service -n 2000" + args,
                       "-u bind9.service -n 20" + args}));
}

TEST_F(AnalyticsApiTest, RootPrimingNoiseIsLeftOutUnlessAllIsAsked) {
  // The first, third and fourth entries are the noise. The fifth also mentions './NS/IN' but has
  // priority 3, so it must survive the filter.
  const std::pair<int, std::string> entries[] = {
      {6, "network unreachable resolving './NS/IN': 192.0.2.4#53"},
      {6, "zone example.com/IN: loaded serial 7"},
      {5, "resolver priming query complete: failure"},
      {4, "managed-keys-zone: Unable to fetch DNSKEY set '.': failure"},
      {3, "resolving './NS/IN': out of memory"},
      {6, "all zones loaded"},
  };
  // The entries go through a file because their messages contain single quotes, which would end
  // the quoting in a shell command.
  std::ofstream journal(root / "journal.json");
  for (const auto& [priority, message] : entries)
    journal << boost::json::serialize(
                   boost::json::object{{"__REALTIME_TIMESTAMP", "1765700000000000"},
                                       {"PRIORITY", std::to_string(priority)},
                                       {"MESSAGE", message}})
            << "\n";
  journal.close();
  shim("journalctl", "cat '" + (root / "journal.json").string() + "'");
  startAuthed();
  // Uses EXPECT because the ASSERT macros return without a value and do not compile in a lambda
  // that returns one.
  auto messages = [&](const std::string& query) {
    std::vector<std::string> out;
    auto response = authed("GET", "/api/v1/system/events" + query);
    EXPECT_EQ(response.status, 200) << query;
    auto events = json(response).as_array();
    for (const auto& event : events) out.emplace_back(event.at("message").as_string());
    return out;
  };
  EXPECT_EQ(messages("?n=20"),
            (std::vector<std::string>{"zone example.com/IN: loaded serial 7",
                                      "resolving './NS/IN': out of memory", "all zones loaded"}))
      << "errors are never routine";
  EXPECT_EQ(messages("?n=2"), (std::vector<std::string>{"zone example.com/IN: loaded serial 7",
                                                        "resolving './NS/IN': out of memory"}));
  EXPECT_EQ(messages("?n=20&all=true").size(), 6u);
}

TEST_F(AnalyticsApiTest, JournalFailuresAndAMissingJournalctl) {
  startAuthed();
  // Output together with a failing exit status is an error; the same status with no output, tried
  // next, means an empty journal.
  shim("journalctl", "echo 'No journal files were found.'\nexit 1");
  auto failed = authed("GET", "/api/v1/system/events");
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(object(failed), (boost::json::object{{"detail", "journalctl: exit status 1"},
                                                 {"error", "journal read failed"}}));

  shim("journalctl", "exit 1");
  EXPECT_EQ(authed("GET", "/api/v1/system/events").body, "[]");

  fs::remove(root / "bin" / "journalctl");
  ::setenv("PATH", (root / "bin").c_str(), 1);  // no journalctl anywhere
  // Runs in this process and so sees the narrowed PATH, which is restored right afterwards for
  // whatever the test still has to start. A host without journalctl gets an empty list, not an
  // error.
  auto missing = authed("GET", "/api/v1/system/events");
  ::setenv("PATH", ((root / "bin").string() + ":" + savedPath).c_str(), 1);
  EXPECT_EQ(missing.status, 200);
  EXPECT_EQ(missing.body, "[]");
}

TEST_F(AnalyticsApiTest, LiveStreamSendsQueriesAndEndsTailWhenTheClientGoes) {
  startAuthed();
  // Makes the log exist before tail is started on it.
  writeLog({"an earlier line"});
  // Built by hand because the test needs the request itself later, to fire its cancel signal.
  http::Request request = http::Request::make("GET", "/api/v1/analytics/tail");
  request.clientAddress = "192.0.2.10";
  request.headers.add("X-API-Key", std::string(kTestAPIKey));
  auto response = app->router().route(request);
  // Routing only hands back a function; the feed is written when that function is called with a
  // writer.
  ASSERT_TRUE(response.stream);
  EXPECT_EQ(response.headerValue("Content-Type"), "text/event-stream");
  EXPECT_EQ(response.headerValue("Cache-Control"), "no-cache");
  EXPECT_EQ(response.headerValue("Connection"), "keep-alive");
  EXPECT_EQ(response.headerValue("X-Accel-Buffering"), "no");

  RecordingWriter writer;
  // The call blocks for as long as the client stays, so it needs a thread of its own.
  std::thread streaming([&] { response.stream(writer); });
  // tail starts at the log's end whenever it gets there: append until seen.
  std::atomic<bool> seen = false;
  std::thread appending([&] {
    while (!seen) {
      writeLog({queryLine(now, "live.example.com.", "TXT", "203.0.113.9")});
      std::this_thread::sleep_for(milliseconds(100));
    }
  });
  seen = writer.waitFor(R"("name":"live.example.com")");
  appending.join();
  ASSERT_TRUE(seen) << writer.text();
  EXPECT_TRUE(writer.text().starts_with("data: {\"time\":\"")) << writer.text();
  // The name was logged with a trailing dot and is sent without it. The blank line after the
  // object is what ends a server-sent event.
  EXPECT_NE(writer.text().find(R"("client":"203.0.113.9","name":"live.example.com","type":"TXT"})"
                               "\n\n"),
            std::string::npos)
      << writer.text();

  request.cancel->fire();  // the client hangs up
  writer.hangUp();
  // Returns once the stream function has ended, so the process scan below looks at what remains
  // after the feed is over.
  streaming.join();
  // Nothing of the feed is left: tail was killed and reaped.
  for (const auto& entry : fs::directory_iterator("/proc")) {
    // Entries of /proc that are not processes have no cmdline; opening fails and the text stays
    // empty, which passes. Arguments are separated by NUL bytes, so the log path appears there
    // unbroken.
    std::ifstream in(entry.path() / "cmdline");
    std::string cmdline((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(cmdline.find(paths.queryLog().string()), std::string::npos) << cmdline;
  }
}

TEST_F(AnalyticsApiTest, LiveStreamWithoutTailSendsOneErrorEvent) {
  startAuthed();
  // Routed while PATH is still complete: tail is looked up when the stream runs. By then the
  // response has begun, so the failure has to travel as an event instead of a status.
  auto response = authed("GET", "/api/v1/analytics/tail");
  ASSERT_TRUE(response.stream);
  RecordingWriter writer;
  ::setenv("PATH", (root / "bin").c_str(), 1);  // no tail anywhere
  response.stream(writer);
  ::setenv("PATH", ((root / "bin").string() + ":" + savedPath).c_str(), 1);
  // Comparing the whole text also proves that nothing precedes or follows the one event, and that
  // the quotes in the message are escaped.
  EXPECT_EQ(writer.text(),
            "event: error\ndata: {\"message\":\"tail command not available: exec: \\\"tail\\\": "
            "executable file not found in $PATH\"}\n\n");
}

}  // namespace
}  // namespace quorvane::testing
