/*
 * Checks the store that keeps the replication settings and the secondaries in one JSON file. The
 * tests open it on a scratch path, change it through its methods, and then look at the values in
 * memory, at the file, or at a second store opened on the same path.
 */
#include "replication/store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "scratch.hpp"

namespace quorvane::replication {
namespace {

// Takes a new id on each call, so the duplicates tested below clash by name or address and not by
// id.
Secondary named(std::string name, std::string address) {
  return {.id = newSecondaryId(),
          .name = name,
          .address = address,
          .port = 53,
          .keyName = "quorvane-" + name,
          .createdAt = "2024-01-01T00:00:00Z"};
}

TEST(ReplicationStore, AMissingFileIsTheDefaults) {
  testing::ScratchDir dir;
  auto store = Store::Open(dir.path() / "replication.json");
  ASSERT_TRUE(store);
  EXPECT_EQ((*store)->settings(), Settings{});
  EXPECT_EQ((*store)->settings().catalogZone, "catalog.quorvane.invalid");
  EXPECT_TRUE((*store)->secondaries().empty());
}

TEST(ReplicationStore, KeepsWhatItSavedAcrossOpens) {
  testing::ScratchDir dir;
  auto path = dir.path() / "replication.json";
  auto store = Store::Open(path);
  ASSERT_TRUE(store);
  ASSERT_TRUE((*store)->saveSettings({"cat.example", {"192.0.2.1", "2001:db8::1"}}));
  auto ns2 = named("ns2", "192.0.2.2");
  ASSERT_TRUE((*store)->add(ns2));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits; what remains must be read and write for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The second store shares nothing with the first but the path, so what it returns must have come
  // from the file.
  auto again = Store::Open(path);
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)->settings(), (Settings{"cat.example", {"192.0.2.1", "2001:db8::1"}}));
  ASSERT_EQ((*again)->secondaries().size(), 1u);
  EXPECT_EQ((*again)->secondaries()[0], ns2);
  EXPECT_EQ((*again)->find(ns2.id).value_or(Secondary{}), ns2);
}

TEST(ReplicationStore, DuplicatesAreConflictsAndChangeNothing) {
  testing::ScratchDir dir;
  auto store = Store::Open(dir.path() / "replication.json");
  ASSERT_TRUE(store && (*store)->add(named("ns2", "192.0.2.2")));
  for (const auto& duplicate : {named("ns2", "192.0.2.3"), named("ns3", "192.0.2.2")}) {
    auto added = (*store)->add(duplicate);
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error().kind, ErrorKind::Conflict);
  }
  EXPECT_EQ((*store)->secondaries().size(), 1u);
}

TEST(ReplicationStore, AFailedWriteChangesNothingInForce) {
  testing::ScratchDir dir;
  // Opening succeeds without the directory and must not create it, or the plain file written below
  // could not take its name.
  auto store = Store::Open(dir.path() / "sub" / "replication.json");
  ASSERT_TRUE(store);
  // Its directory turns into a file: nothing can be written there now.
  testing::writeText(dir.path() / "sub", "x");
  EXPECT_FALSE((*store)->add(named("ns2", "192.0.2.2")));
  EXPECT_FALSE((*store)->saveSettings({"x.example", {}}));
  // Memory must still hold the defaults: a change comes into force only once the file has been
  // written.
  EXPECT_TRUE((*store)->secondaries().empty());
  EXPECT_EQ((*store)->settings(), Settings{});
}

TEST(ReplicationStore, RemovingAnUnknownIdIsNotFound) {
  testing::ScratchDir dir;
  auto store = Store::Open(dir.path() / "replication.json");
  ASSERT_TRUE(store);
  auto removed = (*store)->remove("nope");
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().kind, ErrorKind::NotFound);
}

TEST(ReplicationStore, BrokenFilesAreErrors) {
  // In order: a syntax error, an array at the top level, an object where the list belongs, and a
  // port above 65535.
  for (const char* text :
       {"{not json", "[]", "{\"secondaries\": {}}", "{\"secondaries\": [{\"port\": 70000}]}"}) {
    EXPECT_FALSE(decodeStore(text)) << text;
  }
}

}  // namespace
}  // namespace quorvane::replication
