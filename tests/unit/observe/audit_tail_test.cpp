/*
 * Checks lastLines, which returns the newest lines of a file, against a simple reader that goes
 * through the whole text from the front. Each text is written to a temporary file and read with
 * many block sizes and line counts, and both readers must agree. A second test uses fixed
 * expectations for overlong lines, which the simple reader does not know about.
 */
#include "observe/audit_tail.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sys/unique_fd.hpp"

namespace quorvane::audit {
namespace {

// The plain forward reading the backward reader must agree with: every
// line, "\r" dropped, empty ones left out, the last n newest first.
std::vector<std::string> forwardLastLines(const std::string& text, size_t n) {
  std::vector<std::string> kept;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a newline still counts and runs to the end of the text.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // Only one "\r" is dropped, so "y\r\r" keeps one, while a line of just "\r" becomes empty and
    // is left out.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) kept.push_back(line);
    start = end + 1;
  }
  std::vector<std::string> newest;
  // Counting down from size() and reading at i - 1 keeps the unsigned index from wrapping when
  // nothing was kept.
  for (size_t i = kept.size(); i > 0 && newest.size() < n; --i) newest.push_back(kept[i - 1]);
  return newest;
}

sys::UniqueFd fileHolding(const std::string& text) {
  // mkstemp writes the chosen name over the X's, so this must be a writable array. The name is
  // unlinked right away, and the file lives on until its descriptor is closed.
  char name[] = "/tmp/audit-tail-XXXXXX";
  sys::UniqueFd fd(::mkstemp(name));
  ::unlink(name);
  if (::write(fd.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    ADD_FAILURE() << "short write";
  }
  return fd;
}

TEST(LastLines, AgreesWithAForwardReadingAtEveryBlockSize) {
  const std::vector<std::string> texts = {
      "",
      "\n",
      "\n\n\r\n",
      "one",
      "one\n",
      "one\ntwo",
      "one\r\ntwo\r\n",
      "\r",
      "a\n\nb\n\n\nc\n",
      "first\nsecond line is longer than most blocks\n\nthird\r\nfourth without end",
      "x\r\ny\r\r\nz \n  \n",
      std::string("nul\0byte\n", 9) + "after",
  };
  for (const auto& text : texts) {
    // Tiny blocks make line ends, "\r\n" pairs and the lines themselves fall across block borders;
    // 65536 takes each of these texts in one piece.
    for (size_t block : {1, 2, 3, 5, 8, 64, 65536}) {
      for (size_t n : {0, 1, 2, 3, 100}) {
        auto fd = fileHolding(text);
        auto lines = lastLines(fd.get(), n, block);
        ASSERT_TRUE(lines) << lines.error().message;
        EXPECT_EQ(*lines, forwardLastLines(text, n))
            << "text \"" << text << "\" block " << block << " n " << n;
      }
    }
  }
}

TEST(LastLines, SkipsOverlongLines) {
  // A line of exactly kMaxAuditLine bytes is already too long, and one byte less is kept.
  const std::string longLine(kMaxAuditLine, 'x');
  const std::string justShort = longLine.substr(1);
  struct Case {
    std::string text;
    size_t n;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {longLine, 1, {}},
      {longLine + "\r\nlast\n", 2, {"last"}},
      {justShort + "\n", 1, {justShort}},
      {"first\n" + longLine + "\nlast\n", 3, {"last", "first"}},
      {"first\n" + longLine + longLine + "\n", 2, {"first"}},
      {longLine + "\nlast\n", 1, {"last"}},
  };
  for (const auto& c : cases) {
    for (size_t block : {4096, 65536}) {
      auto fd = fileHolding(c.text);
      auto lines = lastLines(fd.get(), c.n, block);
      ASSERT_TRUE(lines) << lines.error().message;
      EXPECT_EQ(*lines, c.lines) << c.text.size() << " bytes, n " << c.n << ", block " << block;
    }
  }
}

}  // namespace
}  // namespace quorvane::audit
