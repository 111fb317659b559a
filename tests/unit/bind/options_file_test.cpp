// named.conf.options as administrators write it: saving the service's
// options replaces only what it manages, keeps every other statement and
// comment, and the result passes the real named-checkconf.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bind/conf_statements.hpp"
#include "bind/options_file.hpp"
#include "support/process_scratch.hpp"
#include "sys/process.hpp"

namespace quorvane::bind {
namespace {

namespace fs = std::filesystem;

// One configuration file as it might be found on a host, with the pieces of it that a save must
// leave alone.
struct Shape {
  const char* label;
  std::string text;
  std::vector<std::string> kept;  // must survive verbatim
};

// The kept lists name only text outside the service's control. In the second shape check-names
// slave is listed but check-names master is not, and allow-query is listed without the recursion
// statement that shares its line. The last shape has no options block, so the merge has to add
// one.
std::vector<Shape> shapes() {
  return {
      {"installer's first file",
       "// Quorvane DNS Manager - BIND Options\noptions {\n    directory \"/var/cache/bind\";\n\n"
       "    // Standalone authoritative server - no recursion\n    recursion no;\n"
       "    allow-recursion { none; };\n\n    // Accept queries from anywhere\n"
       "    allow-query { any; };\n\n    // Listen on all interfaces\n    listen-on { any; };\n"
       "    listen-on-v6 { any; };\n\n    // DNSSEC validation\n    dnssec-validation auto;\n\n"
       "    // Disable zone transfers by default\n    allow-transfer { none; };\n\n"
       "    querylog yes;\n};\n",
       {"    allow-query { any; };\n", "    listen-on { any; };\n", "    listen-on-v6 { any; };\n",
        "    dnssec-validation auto;\n", "    querylog yes;\n", "// Accept queries from anywhere"}},
      {"nested braces, every comment style, braces in strings and comments",
       "# hand-tuned by ops\nacl \"trusted\" { 10.0.0.0/8; 192.0.2.0/24; };\n"
       "options {\n\tdirectory \"/var/cache/bind\";\n"
       "\tlisten-on port 53 { 127.0.0.1; trusted; };\n"
       "\tpid-file \"/run/named/{named}.pid\"; // braces in a string\n"
       "\t/* recursion yes; { an old setting } */\n"
       "\trate-limit { responses-per-second 10; window 5; };\n"
       "\tallow-transfer { \"trusted\"; };\n"
       "\tcheck-names slave ignore;\n\tcheck-names master ignore;\n"
       "\tallow-query-cache { !{ 192.0.2.66; }; trusted; };\n"
       "\trecursion yes; allow-query { any; };\n"
       "};\n\nlogging { channel q { file \"/var/log/named/q.log\"; }; category queries { q; }; "
       "};\n",
       {"acl \"trusted\" { 10.0.0.0/8; 192.0.2.0/24; };\n",
        "\tlisten-on port 53 { 127.0.0.1; trusted; };\n",
        "\tpid-file \"/run/named/{named}.pid\"; // braces in a string\n",
        "\t/* recursion yes; { an old setting } */\n", "\tcheck-names slave ignore;\n",
        "\tallow-query-cache { !{ 192.0.2.66; }; trusted; };\n", "allow-query { any; };\n",
        "logging { channel q { file \"/var/log/named/q.log\"; }; category queries { q; }; };\n",
        "# hand-tuned by ops\n"}},
      {"one line",
       "options { directory \"/tmp\"; notify yes; listen-on { any; }; };\n"
       "controls { inet 127.0.0.1 port 953 allow { localhost; }; };\n",
       {"listen-on { any; };", "controls { inet 127.0.0.1 port 953 allow { localhost; }; };\n"}},
      {"no options block",
       "// only an ACL here\nacl internal { 192.0.2.0/24; };\n",
       {"// only an ACL here\nacl internal { 192.0.2.0/24; };\n"}},
  };
}

// Several values differ on purpose from those in the shapes, so a stale one shows up: the second
// shape limits responses to 10 per second where this sets 20, and ignores check-names for master
// where this says fail.
BindOptions saved() {
  BindOptions options;
  options.check_names = "fail";
  options.forwarders = {"192.0.2.53"};
  options.allow_transfer = {"192.0.2.2"};
  options.rate_limit_rps = 20;
  return options;
}

// The managed options inside `options { }`, as words.
std::vector<std::vector<std::string>> managedOf(std::string_view text) {
  auto block = scanOptionsBlock(text);
  EXPECT_TRUE(block && *block) << text;
  std::vector<std::vector<std::string>> out;
  // EXPECT_TRUE records a failure but carries on, so this return is what prevents reading through
  // an empty result at either of its two levels.
  if (!block || !*block) return out;
  // Comparing words instead of text ignores layout, while order and repeats still count: a managed
  // option left in beside its replacement makes the lists differ.
  for (const auto& option : (**block).inside)
    if (isManagedOption(option.words)) out.push_back(option.words);
  return out;
}

// Returns an empty string when the checker accepts the text and the reason otherwise, so a failed
// comparison prints the cause.
std::string checkconf(const std::string& text) {
  auto file = test_support::processScratchDir() / "named.conf.options";
  // The unnamed stream is closed at the end of this statement, so the whole text is on disk before
  // the checker opens the file.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  auto ran = sys::run({.argv = {"named-checkconf", file.string()},
                       .capture = sys::Capture::Combined,
                       .timeLimit = sys::limits::kChecker});
  // An error from run itself is returned as its message, so a check that did not take place cannot
  // pass for an accepted file.
  return ran ? (ran->ok() ? "" : ran->output + ran->exitErrorText()) : ran.error().message;
}

TEST(OptionsFile, SavingKeepsEveryStatementTheServiceDoesNotManage) {
  const std::string directory = test_support::processScratchDir().string();
  // A freshly generated file sets the standard: whatever the shape held before, its managed
  // options must end up the same and in the same order.
  auto wanted = managedOf(GenerateOptions(directory, saved()));
  for (const auto& shape : shapes()) {
    SCOPED_TRACE(shape.label);
    auto merged = MergeOptionsFile(shape.text, directory, saved());
    ASSERT_TRUE(merged) << merged.error().message;
    // The search is for exact bytes, so a kept piece that was merely re-indented or re-spaced
    // counts as lost.
    for (const auto& piece : shape.kept) EXPECT_NE(merged->find(piece), std::string::npos) << piece;
    EXPECT_EQ(managedOf(*merged), wanted) << *merged;
    EXPECT_EQ(checkconf(*merged), "") << *merged;
    // Saving again changes nothing.
    auto again = MergeOptionsFile(*merged, directory, saved());
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *merged);
  }
}

TEST(OptionsFile, TextBINDCannotReadIsRefusedNotRewritten) {
  // In order: a block that is never closed, a closing brace too many, an unterminated string, an
  // unterminated comment, and a block without its final semicolon.
  const char* broken[] = {
      "options { directory \"/tmp\";\n",  "options { directory \"/tmp\"; };\n};\n",
      "options { directory \"/tmp; };\n", "options { /* never closed };\n",
      "options { notify yes; }\n",
  };
  for (const char* text : broken) {
    auto merged = MergeOptionsFile(text, "/tmp", saved());
    // The assertion stops the test here if the merge succeeded, because error() may be read only
    // on a failed result.
    ASSERT_FALSE(merged) << text;
    EXPECT_EQ(merged.error().kind, ErrorKind::Invalid);
    // The message has to name a line, so that an administrator can find the fault in a
    // hand-written file.
    EXPECT_NE(merged.error().message.find("line "), std::string::npos) << merged.error().message;
  }
}

TEST(OptionsFile, PrimaryCheckNamesIsWhatNamedApplies) {
  // Both master and primary select the policy, while slave and response do not affect it.
  // Commented-out statements do not count, and of warn followed by fail the result is not the
  // first. Without a usable setting the answer is fail, which covers empty text and also a block
  // that is never closed, even though that one contains a warn.
  const std::pair<const char*, const char*> cases[] = {
      {"options { directory \"/tmp\"; };", "fail"},
      {"options { check-names master warn; };", "warn"},
      {"options { check-names primary ignore; };", "ignore"},
      {"options { check-names slave ignore; check-names response warn; };", "fail"},
      {"options { /* check-names master warn; */ };", "fail"},
      {"// check-names master warn;\noptions { };", "fail"},
      {"options { check-names master warn; check-names master fail; };", "fail"},
      {"", "fail"},
      {"options { check-names master warn; ", "fail"},
  };
  for (const auto& [text, policy] : cases) EXPECT_EQ(PrimaryCheckNames(text), policy) << text;
}

}  // namespace
}  // namespace quorvane::bind
