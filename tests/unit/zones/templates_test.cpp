/*
 * Exercises the template store, which keeps custom templates in one JSON file and lists them after
 * the built-in ones. Create and Delete change that file, so the tests look at the file as well as
 * at the returned values. A missing file means no custom templates, whereas an unreadable one
 * makes each operation fail. Names and sizes are checked before anything is written.
 */
#include "zones/templates.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

#include "unit/zones/zone_scratch.hpp"

namespace quorvane::templates {
namespace {

using zones::testing::readText;
using zones::testing::ScratchMount;
using zones::testing::writeText;

std::vector<std::string> ids(const std::vector<Template>& list) {
  std::vector<std::string> out;
  for (const auto& t : list) out.push_back(t.id);
  return out;
}

TEST(Templates, NoFileListsTheFourBuiltInsInOrder) {
  ScratchMount dir;
  // Neither the file nor its "etc" directory exists, and listing must still succeed.
  Store store(dir.path() / "etc/zone-templates.json");
  auto list = store.List();
  ASSERT_TRUE(list) << list.error().message;
  EXPECT_EQ(ids(*list), (std::vector<std::string>{"basic-web", "email", "minimal", "full-stack"}));
  for (const auto& t : *list) EXPECT_TRUE(t.builtin);
  EXPECT_EQ((*list)[2].description, "SOA and NS defaults only \u2014 no extra records");
  EXPECT_TRUE((*list)[2].records.empty());
  // The DMARC text is the same in both templates that carry it.
  EXPECT_EQ((*list)[1].records[3], (*list)[3].records[5]);
  // Priority is optional: a record without one holds no value, which is not the same as zero.
  EXPECT_EQ((*list)[1].records[0].priority, 10);
  EXPECT_FALSE((*list)[0].records[0].priority.has_value());
  // No stand-in value that would be published as it is; values to give are
  // asked for ({{name}}), and an MX host inside the zone has its address.
  for (const auto& t : *list) {
    for (const auto& r : t.records) {
      SCOPED_TRACE(t.id + " " + r.name + " " + r.type);
      EXPECT_EQ(r.value.find("0.0.0.0"), std::string::npos);
      EXPECT_EQ(r.value.find("REPLACE"), std::string::npos);
      // An MX value without a dot is a name relative to the zone, so the same template must carry
      // an A record of that name. Hosts with a dot lie elsewhere and are passed over.
      if (r.type != "MX" || r.value.find('.') != std::string::npos) continue;
      EXPECT_TRUE(std::any_of(t.records.begin(), t.records.end(), [&](const TemplateRecord& a) {
        return a.name == r.value && a.type == "A";
      }));
    }
  }
}

TEST(Templates, CreateWritesTheFileAndListsAfterTheBuiltIns) {
  ScratchMount dir;
  auto file = dir.path() / "etc/quorvane/zone-templates.json";
  // The clock stands still, so both creations see the same time. The first id is made from it
  // directly; the second must still come out different.
  std::int64_t now = 1700000000000000000;
  Store store(file, [&] { return now; });
  // The unknown type and empty value are accepted: creation does not judge whether a record makes
  // sense.
  auto first = store.Create("Mine", "d", {{"@", "BOGUS", "", 60, std::nullopt}});
  auto second = store.Create("Again", "", {});
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->id, "custom-1700000000000000000");
  EXPECT_NE(first->id, second->id);
  EXPECT_TRUE(second->id.starts_with("custom-"));

  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // The wide mask takes in the set-id and sticky bits too, so the mode must be exactly 0644.
  EXPECT_EQ(info.st_mode & 07777, 0644);
  ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755 & ~::umask(::umask(0)));
  EXPECT_NE(readText(file).find("\n  {"), std::string::npos) << "two-space indented";

  // A fresh store over the same file reads the invalid record back unchanged.
  auto list = Store(file).List();
  ASSERT_TRUE(list);
  // Four built-ins plus the two created, which puts the first custom template at index 4.
  ASSERT_EQ(list->size(), 6u);
  EXPECT_EQ((*list)[4], *first);
  EXPECT_EQ((*list)[5].records, std::vector<TemplateRecord>{});
}

TEST(Templates, DeleteErrors) {
  ScratchMount dir;
  Store store(dir.path() / "zone-templates.json");
  struct Case {
    std::string id;
    std::string message;
  };
  for (const auto& c : std::vector<Case>{
           {"email", "cannot delete built-in template \"email\""},
           {"custom-1", "template \"custom-1\" not found"},
       }) {
    auto deleted = store.Delete(c.id);
    ASSERT_FALSE(deleted) << c.id;
    EXPECT_EQ(deleted.error().message, c.message);
  }
  auto made = store.Create("x", "", {});
  ASSERT_TRUE(made);
  EXPECT_TRUE(store.Delete(made->id));
  // Deleting the last custom template must leave a file that still reads as an empty list, not as
  // a broken one.
  EXPECT_EQ(store.List()->size(), 4u);
}

TEST(Templates, BrokenFileIsReportedAndNeverOverwritten) {
  ScratchMount dir;
  auto file = dir.path() / "zone-templates.json";
  // The JSON is cut off in the middle of an object. Were it taken for an empty list, the next
  // Create would replace whatever the administrator could still rescue.
  writeText(file, "[{\"id\": 5");
  Store store(file);
  EXPECT_FALSE(store.List());
  EXPECT_FALSE(store.Create("x", "", {}));
  EXPECT_FALSE(store.Delete("custom-1"));
  EXPECT_EQ(readText(file), "[{\"id\": 5");
}

TEST(Templates, ConcurrentCreatesAreAllKept) {
  ScratchMount dir;
  Store store(dir.path() / "zone-templates.json");
  std::vector<std::thread> threads;
  // The threads share one store, and each creation reads the list, adds to it and writes it back.
  // If two of them overlapped, one would overwrite the other's entry and the total would fall
  // below 4 + 8 = 12. The index is copied into each thread because the loop goes on changing it.
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] { EXPECT_TRUE(store.Create("t" + std::to_string(i), "", {})); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(store.List()->size(), 12u);
}

}  // namespace
}  // namespace quorvane::templates

namespace quorvane::templates {
namespace {

// The built-ins pass through the same check as custom templates, so tightening a limit below what
// they use fails here.
TEST(TemplateChecks, BoundsNameTheFieldAndKeepTheBuiltInsValid) {
  for (const auto& builtin : builtins()) EXPECT_TRUE(checkTemplate(builtin)) << builtin.name;
  // One record over the limit; the accepted case leaves out the last and so lands exactly on 1000.
  std::vector<TemplateRecord> many(kMaxRecords + 1, TemplateRecord{"@", "A", "192.0.2.1", 60});
  struct Case {
    Template candidate;
    std::string message;  // empty: accepted
  };
  // The description alone fills the byte limit, and the JSON around it pushes the total over. The
  // exact size depends on that wrapping, so the expected text stops before the number.
  for (const auto& c : std::vector<Case>{
           {{.name = "Office-2 v1.0_b"}, ""},
           {{.name = std::string(kMaxNameLength, 'n')}, ""},
           {{.name = std::string(kMaxNameLength + 1, 'n')},
            "name: must be 1 to 64 characters, got 65"},
           {{.name = ""}, "name: must be 1 to 64 characters, got 0"},
           {{.name = "a\nb"},
            "name: only letters, digits, blanks, '-', '_' and '.' are allowed, not \"\\n\""},
           {{.name = "Büro"}, "name: only letters"},
           {{.name = "Office "}, "name: must not begin or end with a blank"},
           {{.name = "T", .records = {many.begin(), many.end() - 1}}, ""},
           {{.name = "T", .records = many}, "records: at most 1000 records, got 1001"},
           {{.name = "T", .description = std::string(kMaxTemplateBytes, 'd')},
            "template: at most 1048576 bytes as JSON, got "},
       }) {
    auto checked = checkTemplate(c.candidate);
    // Any text starts with an empty string, so the comparison below could not tell acceptance from
    // refusal; accepted cases need their own branch.
    if (c.message.empty()) {
      EXPECT_TRUE(checked) << c.candidate.name << ": " << checked.error().message;
      continue;
    }
    ASSERT_FALSE(checked) << c.candidate.name;
    EXPECT_EQ(checked.error().kind, ErrorKind::Invalid);
    EXPECT_TRUE(checked.error().message.starts_with(c.message)) << checked.error().message;
  }
}

TEST(TemplateChecks, CreateRefusesWithoutTouchingTheFile) {
  ScratchMount dir;
  auto file = dir.path() / "zone-templates.json";
  Store store(file);
  // Creating one valid template first gives the refused call a file with content it could damage.
  ASSERT_TRUE(store.Create("Kept", "", {}));
  std::string before = readText(file);
  // The slash is outside the allowed characters, so the name check refuses it and the file must
  // stay the same byte for byte.
  auto refused = store.Create("bad/name", "", {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ErrorKind::Invalid);
  EXPECT_EQ(readText(file), before);
}

}  // namespace
}  // namespace quorvane::templates
