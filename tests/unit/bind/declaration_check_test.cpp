// A new zone's declaration checked against BIND's configuration with the
// real named-checkconf, on the layout the installer writes: named.conf,
// BIND's default zones, named.conf.local including the managed zones.conf.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "bind/conf_includes.hpp"
#include "bind/zone_check.hpp"
#include "support/process_scratch.hpp"

namespace quorvane::bind {
namespace {

namespace fs = std::filesystem;

// Creates the parent directories and replaces any earlier content. The stream closes before
// returning, so named-checkconf sees the whole file.
void writeText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Lays out bind/, zones/ and tmp/ under a root of its own for each test. SetUp leaves
// named.conf.local unwritten although named.conf includes it, so a test has to call writeLocal
// before check.
class DeclarationCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ =
        test_support::processScratchDir() /
        ("decl-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    conf_ = root_ / "bind";
    mount_ = root_ / "zones";
    scratch_ = root_ / "tmp";
    fs::create_directories(scratch_);
    // TMPDIR is pointed at scratch_ so that temporary files left behind by the check can be seen
    // there. The old value is copied into a string first, as setenv may invalidate the pointer
    // getenv returned.
    const char* tmp = std::getenv("TMPDIR");
    oldTmp_ = tmp ? std::optional<std::string>(tmp) : std::nullopt;
    ::setenv("TMPDIR", scratch_.c_str(), 1);
    writeText(conf_ / "named.conf", "options { directory \"" + root_.string() +
                                        "\"; };\n"
                                        "include \"" +
                                        (conf_ / "named.conf.default-zones").string() +
                                        "\";\n"
                                        "include \"" +
                                        (conf_ / "named.conf.local").string() + "\";\n");
    writeText(conf_ / "named.conf.default-zones",
              "// BIND's own zones\n"
              "zone \"localhost\" {\n    type master;\n    file \"/dev/null\";\n};\n");
    std::string managed;
    for (const char* zone : {"alpha.test", "managed.test", "omega.test"})
      managed += std::string("zone \"") + zone + "\" {\n    type master;\n    file \"" +
                 (mount_ / zone).string() + ".zone\";\n};\n\n";
    writeText(mount_ / "zones.conf", managed);
  }
  void TearDown() override {
    // An unset variable is removed again instead of being set to an empty string, which is a
    // different state for later tests.
    if (oldTmp_) {
      ::setenv("TMPDIR", oldTmp_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

  // named.conf.local: the managed list included as `includeName` names it,
  // then a zone of the administrator's own on line 4.
  void writeLocal(const std::string& includeName, const std::string& extra = "") {
    writeText(conf_ / "named.conf.local",
              "// Local zones\n"
              "/* include \"" +
                  (conf_ / "gone.conf").string() +
                  "\"; */\n"
                  "include \"" +
                  includeName +
                  "\";\n"
                  "zone \"admin.test\" { type master; file \"/dev/null\"; };\n" +
                  extra);
  }

  // The zone file passed here is never written by the fixture, so a pass concerns the declaration
  // alone and not the zone's contents.
  DeclarationCheck check(const std::string& zone) {
    return CheckNewDeclaration(conf_ / "named.conf", mount_ / "zones.conf", zone,
                               mount_ / (zone + ".zone"));
  }

  fs::path root_, conf_, mount_, scratch_;
  std::optional<std::string> oldTmp_;
};

TEST_F(DeclarationCheckTest, ConflictsAreNamedWithTheirPlace) {
  std::string local = (conf_ / "named.conf.local").string();
  std::string defaults = (conf_ / "named.conf.default-zones").string();
  std::string list = (mount_ / "zones.conf").string();
  struct Case {
    // A label for failure messages only; includeName makes the difference. "zones.con[f]" is a
    // glob matching just zones.conf, so both layouts reach the same file, once by its literal name
    // and once by a pattern.
    const char* layout;
    std::string includeName;
    std::string zone;
    // managed.test shows the split: it passes under the plain include and fails under the pattern,
    // where its place in the list is reported.
    bool passed;
    std::string existing;  // empty: none
  };
  // A plain include leaves the managed list standing for itself (the
  // service's own list refuses its zones); a pattern is checked whole.
  const Case cases[] = {
      {"plain", list, "fresh.test", true, ""},
      {"plain", list, "localhost", false, defaults + ":2"},
      {"plain", list, "admin.test", false, local + ":4"},
      {"plain", list, "managed.test", true, ""},
      {"pattern", (mount_ / "zones.con[f]").string(), "fresh.test", true, ""},
      {"pattern", (mount_ / "zones.con[f]").string(), "admin.test", false, local + ":4"},
      {"pattern", (mount_ / "zones.con[f]").string(), "managed.test", false, list + ":6"},
  };
  for (const auto& c : cases) {
    writeLocal(c.includeName);
    auto checked = check(c.zone);
    // EXPECT lets the remaining cases run, and the layout and zone are printed because a zone name
    // alone occurs in both layouts.
    EXPECT_EQ(checked.passed, c.passed) << c.layout << " " << c.zone;
    EXPECT_EQ(checked.existing.value_or(""), c.existing) << c.layout << " " << c.zone;
  }
  // Neither passing nor failing checks may leave temporary files behind.
  EXPECT_TRUE(fs::is_empty(scratch_));
}

TEST_F(DeclarationCheckTest, BrokenOwnConfigurationFailsTheCheck) {
  // The extra text is a second options block with an unknown option, a fault unrelated to the zone
  // being added. The check therefore fails while `existing` stays empty, which tells it from a
  // conflict.
  writeLocal((mount_ / "zones.conf").string(), "options { bogus yes; };\n");
  auto checked = check("fresh.test");
  EXPECT_FALSE(checked.passed);
  EXPECT_FALSE(checked.existing);
  EXPECT_TRUE(fs::is_empty(scratch_));
}

TEST(FindIncludes, SkipsCommentsAndStrings) {
  struct Case {
    const char* text;
    std::vector<std::string> paths;
  };
  // An include counts only as a whole word outside comments and strings, followed by a quoted path
  // and a closing semicolon. Blanks or comments may stand between these parts or be absent, and an
  // include nested in a view is found too. "also-include" is another word, and the unterminated
  // "/b.conf" after it is not reported.
  const Case cases[] = {
      {"include \"/a.conf\";\ninclude\t\"/b.conf\" ;", {"/a.conf", "/b.conf"}},
      {"include\"/a.conf\";", {"/a.conf"}},
      {"include /* why */ \"/a.conf\" // here\n;", {"/a.conf"}},
      {"// include \"/a.conf\";\n# include \"/b.conf\";\n/* include \"/c.conf\"; */", {}},
      {"zone \"include\" { file \"include \\\"x\\\";\"; };", {}},
      {"view \"v\" { include \"/a.conf\"; };", {"/a.conf"}},
      {"also-include \"/a.conf\"; include \"/b.conf\"", {}},
      {"include \"/a.conf", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> paths;
    for (const auto& found : findIncludes(c.text)) paths.push_back(found.path);
    EXPECT_EQ(paths, c.paths) << c.text;
  }
}

}  // namespace
}  // namespace quorvane::bind
