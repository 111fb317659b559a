/*
 * Runs the logger against two scratch files in place of the standard streams and compares what
 * lands in them. A test builds a logger from a format name and two descriptors, logs, then reads
 * the files back by path, so a line must have reached its file when the logging call returns.
 * Server lines belong in the first file and Error lines in the second.
 */
#include "core/logger.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "core/json.hpp"
#include "support/process_scratch.hpp"

namespace quorvane::log {
namespace {

namespace fs = std::filesystem;

fs::path scratchDir() {
  return test_support::processScratchDir();
}

// A file standing in for standard output or standard error.
class CapturedStream {
 public:
  // O_TRUNC matters because the fixture opens the same two names anew for each test and could
  // otherwise read back lines of an earlier one.
  explicit CapturedStream(const std::string& name) : path_(scratchDir() / ("logger-" + name)) {
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  }
  ~CapturedStream() { ::close(fd_); }
  int fd() const { return fd_; }
  std::string text() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
  }

 private:
  fs::path path_;
  int fd_;
};

class LoggerTest : public ::testing::Test {
 protected:
  CapturedStream out_{"out"};
  CapturedStream err_{"err"};
};

TEST_F(LoggerTest, TextServerLine) {
  auto log = Logger::NewWithFormat("", out_.fd(), err_.fd());
  log->Server("Listening on {}", ":8084");
  EXPECT_TRUE(std::regex_match(
      out_.text(), std::regex(R"(\[SERVER\] \d{4}/\d\d/\d\d \d\d:\d\d:\d\d Listening on :8084\n)")))
      << out_.text();
  EXPECT_EQ(err_.text(), "");
}

// The __LINE__ read and the Error call share one source line because the number is compared
// exactly; wrapping that line would put the two out of step.
TEST_F(LoggerTest, TextErrorLineNamesTheCallersFileAndLine) {
  auto log = Logger::NewWithFormat("text", out_.fd(), err_.fd());
  // clang-format off
  int line = __LINE__; log->Error("manager self-restart failed: {}", "exit status 1");
  // clang-format on
  EXPECT_TRUE(std::regex_match(
      err_.text(),
      std::regex(R"(\[ERROR\] \d{4}/\d\d/\d\d \d\d:\d\d:\d\d logger_test\.cpp:)" +
                 std::to_string(line) + R"(: manager self-restart failed: exit status 1\n)")))
      << err_.text();
  EXPECT_EQ(out_.text(), "");
}

// A line feed already in the message serves as the end of the line; TextServerLine shows one being
// added when it is missing.
TEST_F(LoggerTest, TextMessageEndingInLineFeedGetsNoSecondOne) {
  auto log = Logger::NewWithFormat("", out_.fd(), err_.fd());
  log->Server("Config error: {}\n", "bad");
  log->Error("done\n");
  const std::string out = out_.text(), err = err_.text();
  EXPECT_TRUE(out.ends_with(" Config error: bad\n")) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  EXPECT_TRUE(err.ends_with(": done\n")) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST_F(LoggerTest, JsonRecordsHaveFixedMembersEscapingAndStreams) {
  auto log = Logger::NewWithFormat("json", out_.fd(), err_.fd());
  ASSERT_TRUE(log->jsonMode());
  log->Server("a<b>&c \"q\"\nsecond line");
  log->Error("failed: {}", 42);
  EXPECT_TRUE(std::regex_match(
      out_.text(),
      std::regex(R"(\{"level":"info","msg":"a\\u003cb\\u003e\\u0026c \\"q\\"\\nsecond line",)"
                 R"("time":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ"\}\n)")))
      << out_.text();
  EXPECT_TRUE(std::regex_match(
      err_.text(),
      std::regex(R"(\{"level":"error","msg":"failed: 42","time":"[-0-9T:]{19}Z"\}\n)")))
      << err_.text();
}

TEST_F(LoggerTest, JsonLinesStayValidUtf8) {
  auto log = Logger::NewWithFormat("json", out_.fd(), err_.fd());
  // 0xFF cannot start a character and 0xC3 lacks its second byte, so each becomes one U+FFFD. The
  // bytes E2 80 A8 are valid UTF-8 for U+2028 and keep that value, but are written as an escape.
  log->Server("zone {} \xE2\x80\xA8", "bad\xFF\xC3");
  std::string line = out_.text();
  EXPECT_NE(line.find(R"("msg":"zone bad\ufffd\ufffd \u2028")"), std::string::npos) << line;
  ASSERT_TRUE(line.ends_with("\n"));
  auto record = json::parse(std::string_view(line).substr(0, line.size() - 1));
  ASSERT_TRUE(record) << record.error().message;
  EXPECT_EQ(record->at("msg").as_string(), "zone bad\xEF\xBF\xBD\xEF\xBF\xBD \xE2\x80\xA8");
}

TEST_F(LoggerTest, OnlyExactlyJsonSelectsJsonMode) {
  struct Case {
    std::string format;
    bool json;
  };
  const Case cases[] = {
      {"json", true}, {"JSON", false}, {"Json", false}, {"", false}, {"text", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(Logger::NewWithFormat(c.format, out_.fd(), err_.fd())->jsonMode(), c.json)
        << c.format;
  }
  ::setenv("LOG_FORMAT", "json", 1);
  // New() has to read LOG_FORMAT on each call, as the answers change here within one process.
  EXPECT_TRUE(Logger::New()->jsonMode());
  ::setenv("LOG_FORMAT", "JSON", 1);
  EXPECT_FALSE(Logger::New()->jsonMode());
  ::unsetenv("LOG_FORMAT");
  EXPECT_FALSE(Logger::New()->jsonMode());
}

TEST_F(LoggerTest, ConcurrentLinesNeverInterleave) {
  for (std::string format : {"", "json"}) {
    CapturedStream out("concurrent-" + format);
    auto log = Logger::NewWithFormat(format, out.fd(), err_.fd());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&log, t] {
        for (int i = 0; i < 200; ++i)
          log->Server("{}", std::string(300, static_cast<char>('a' + t)));
      });
    }
    for (auto& thread : threads) thread.join();
    std::istringstream lines(out.text());
    std::string line;
    int count = 0;
    // The backreference demands 300 copies of one letter, so a line mixing two threads does not
    // match. In the text form the 20 characters before them are the 19 of date and time plus a
    // space.
    const std::regex shape(format == "json" ? R"(\{"level":"info","msg":"([a-d])\1{299}",.*\})"
                                            : R"(\[SERVER\] [0-9/: ]{20}([a-d])\1{299})");
    while (std::getline(lines, line)) {
      ++count;
      EXPECT_TRUE(std::regex_match(line, shape)) << line;
    }
    // 4 threads times 200 lines; a line lost altogether shows up only in this count.
    EXPECT_EQ(count, 800) << format;
  }
}

}  // namespace
}  // namespace quorvane::log
