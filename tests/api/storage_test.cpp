#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/json/array.hpp>
#include <fstream>

#include "api/admin/backup_archive.hpp"
#include "authed_call.hpp"
#include "sys/process.hpp"

namespace quorvane::testing {
namespace {

class StorageEndpoints : public AuthedApiFixture {
 protected:
  void SetUp() override {
    AuthedApiFixture::SetUp();
    startAuthed();
  }

  std::string configValue(const std::string& key) {
    auto opened = config::Store::Open("", paths);
    return opened ? (*opened)->Get(key) : "";
  }
};

TEST_F(StorageEndpoints, ValidateMount) {
  std::ofstream(root / "plain") << "x";
  std::filesystem::create_directories(root / "ready");
  struct Case {
    std::string path;
    std::string answer;
  };
  for (const auto& c : std::vector<Case>{
           {(root / "plain").string(), R"("valid":false,"exists":false,"message":")" +
                                           (root / "plain").string() + R"( is not a directory"})"},
           {(root / "absent").string(),
            R"("valid":true,"exists":false,"message":"Directory will be created during setup"})"},
           {(root / "ready").string(),
            R"("valid":true,"exists":true,"message":"Mount point is ready","free_space":")"},
       }) {
    auto response = call("GET", "/setup/validate-mount?path=" + c.path);
    EXPECT_EQ(response.status, 200);
    EXPECT_NE(response.body.find(c.answer), std::string::npos) << response.body;
  }
}

TEST_F(StorageEndpoints, ValidateMountAsksForCredentialsAfterSetup) {
  app.reset();
  writeConfig("JWT_SECRET=test-secret-0123456789\nAPI_KEY=test-api-key\nSETUP_COMPLETE=true\n");
  openConfig();
  auto built = build();
  ASSERT_TRUE(built);
  app = std::move(*built);
  EXPECT_EQ(call("GET", "/setup/validate-mount?path=/tmp").status, 401);
  EXPECT_EQ(authed("GET", "/setup/validate-mount?path=/tmp").status, 200);
}

TEST_F(StorageEndpoints, ConfigReadAndUpdate) {
  auto read = object(authed("GET", "/api/v1/config"));
  EXPECT_EQ(std::string(read.at("mount_point").as_string()), mount.string());
  EXPECT_EQ(std::string(read.at("bind_conf_path").as_string()), bindDir.string());
  EXPECT_EQ(read.at("bind_service"), "named");
  EXPECT_EQ(read.at("listen_addr"), ":8084");
  EXPECT_EQ(read.at("setup_complete"), false);

  auto saved =
      authed("PUT", "/api/v1/config",
             R"({"mount_point":"","bind_conf_path":"/etc/bind2","listen_addr":"127.0.0.1:9000"})");
  EXPECT_EQ(saved.body, R"({"message":"configuration saved"})");
  EXPECT_EQ(configValue("MOUNT_POINT"), mount.string());
  EXPECT_EQ(configValue("BIND_CONF_PATH"), "/etc/bind2");
  EXPECT_EQ(configValue("LISTEN_ADDR"), "127.0.0.1:9000");

  for (std::string body :
       {R"({"mount_point":"relative/zones"})", R"({"mount_point":"/a\"b"})",
        R"({"bind_conf_path":"/etc/bind\ninclude"})", R"({"listen_addr":":99999"})",
        R"({"listen_addr":":53\nX=1"})", R"({"mount_point":7})", "{"}) {
    auto refused = authed("PUT", "/api/v1/config", body);
    EXPECT_EQ(refused.status, 400) << body;
    EXPECT_NE(refused.body.find(R"("error":"invalid request")"), std::string::npos) << body;
  }
  EXPECT_EQ(configValue("MOUNT_POINT"), mount.string());
  EXPECT_EQ(configValue("LISTEN_ADDR"), "127.0.0.1:9000");
}

TEST_F(StorageEndpoints, ListMountsMarksTheCurrentOne) {
  auto response = authed("GET", "/api/v1/admin/mounts");
  ASSERT_EQ(response.status, 200);
  auto list = json::parse(response.body)->as_array();
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].as_object().at("path"), "/data/zones");
  EXPECT_EQ(std::string(list[3].as_object().at("path").as_string()), (bindDir / "zones").string());
  EXPECT_EQ(list[3].as_object().at("exists"), false);
  EXPECT_EQ(list[3].as_object().at("free_space"), "");
  for (const auto& m : list) EXPECT_EQ(m.as_object().at("current"), false);
}

TEST_F(StorageEndpoints, MigrationCopiesEveryZoneExactly) {
  for (std::string zone : {"a.test", "b.test", "c.test"}) {
    createZone(R"({"name":")" + zone + R"(","nameserver":"ns9.example.net","default_ttl":7200})");
    authed(
        "POST", "/api/v1/records",
        R"({"zone_id":")" + zone + R"(","name":"www","type":"A","value":"192.0.2.7","ttl":300})");
  }
  auto next = root / "new" / "zones";
  auto moved = authed("POST", "/api/v1/admin/migrate-mount",
                      R"({"new_mount_point":")" + next.string() + R"("})");
  ASSERT_EQ(moved.status, 200) << moved.body;
  auto answer = object(moved);
  EXPECT_EQ(answer.at("zones_migrated"), 3);
  EXPECT_EQ(std::string(answer.at("old_mount_point").as_string()), mount.string());
  for (std::string zone : {"a.test", "b.test", "c.test"}) {
    auto copied = *zones::ZoneFilePath(next, zone);
    EXPECT_EQ(readText(copied), readText(zoneFile(zone))) << zone;
  }
  std::string conf = readText(next / "zones.conf");
  for (std::string zone : {"a.test", "b.test", "c.test"})
    EXPECT_NE(conf.find("zone \"" + zone + "\""), std::string::npos) << conf;
  EXPECT_NE(
      readText(bindDir / "named.conf.local").find("include \"" + next.string() + "/zones.conf\";"),
      std::string::npos);
  EXPECT_EQ(configValue("MOUNT_POINT"), next.string());
  EXPECT_EQ(object(authed("GET", "/api/v1/zones/a.test")).count("records"), 1u);
}

TEST_F(StorageEndpoints, MigrationRefusals) {
  std::ofstream(root / "plain") << "x";
  struct Case {
    std::string body;
    int status;
    std::string error;
  };
  for (const auto& c : std::vector<Case>{
           {"{}", 400, "new_mount_point required"},
           {R"({"new_mount_point":")" + mount.string() + R"("})", 400,
            "new mount point is same as current"},
           {R"({"new_mount_point":"zones2"})", 400, "invalid mount point"},
           {R"({"new_mount_point":"/tmp/a\"b"})", 400, "invalid mount point"},
           {R"({"new_mount_point":")" + (root / "plain").string() + R"(/z"})", 400,
            "cannot create new mount point"},
       }) {
    auto response = authed("POST", "/api/v1/admin/migrate-mount", c.body);
    EXPECT_EQ(response.status, c.status) << c.body;
    EXPECT_NE(response.body.find(R"("error":")" + c.error + "\""), std::string::npos)
        << response.body;
  }
  EXPECT_EQ(configValue("MOUNT_POINT"), mount.string());
}

TEST_F(StorageEndpoints, AMigrationBindWouldRejectLeavesEverythingWhereItWas) {
  createZone(R"({"name":"a.test","nameserver":"ns9.example.net"})");
  std::ofstream(bindDir / "named.conf", std::ios::app) << "options { broken\n";
  std::string local = readText(bindDir / "named.conf.local");
  auto next = root / "new" / "zones";
  auto moved = authed("POST", "/api/v1/admin/migrate-mount",
                      R"({"new_mount_point":")" + next.string() + R"("})");
  EXPECT_EQ(moved.status, 400) << moved.body;
  auto answer = object(moved);
  EXPECT_EQ(std::string(answer.at("code").as_string()), "BIND_CHECKCONF_FAILED");
  EXPECT_EQ(answer.count("message"), 0u) << "no migration is claimed";
  EXPECT_EQ(readText(bindDir / "named.conf.local"), local);
  EXPECT_EQ(configValue("MOUNT_POINT"), mount.string());
  EXPECT_EQ(authed("GET", "/api/v1/zones/a.test").status, 200);
}

TEST_F(StorageEndpoints, SettingsTheFileCannotHoldChangeNothing) {
  for (std::string zone : {"a.test", "b.test"})
    createZone(R"({"name":")" + zone + R"(","nameserver":"ns9.example.net"})");
  std::ofstream(bindDir / "named.conf.local") << "// the administrator's own\n";
  std::string before = readText(paths.configFile());
  // A directory in the file's place: the replacing rename fails.
  std::filesystem::rename(paths.configFile(), root / "config.aside");
  std::filesystem::create_directory(paths.configFile());

  auto saved = authed("PUT", "/api/v1/config", R"({"listen_addr":"127.0.0.1:9000"})");
  EXPECT_EQ(saved.status, 500);
  EXPECT_EQ(object(saved).at("error"), "save failed");
  EXPECT_EQ(object(authed("GET", "/api/v1/config")).at("listen_addr"), ":8084");

  auto next = root / "new" / "zones";
  auto moved = authed("POST", "/api/v1/admin/migrate-mount",
                      R"({"new_mount_point":")" + next.string() + R"("})");
  EXPECT_EQ(moved.status, 500) << moved.body;
  auto answer = object(moved);
  EXPECT_EQ(answer.at("error"), "save failed");
  EXPECT_FALSE(answer.contains("warning")) << moved.body;
  EXPECT_EQ(readText(bindDir / "named.conf.local"), "// the administrator's own\n")
      << "BIND keeps reading the zones the service still writes";
  EXPECT_EQ(std::string(object(authed("GET", "/api/v1/config")).at("mount_point").as_string()),
            mount.string());
  EXPECT_EQ(object(authed("GET", "/api/v1/zones/a.test")).count("records"), 1u);

  std::filesystem::remove(paths.configFile());
  std::filesystem::rename(root / "config.aside", paths.configFile());
  EXPECT_EQ(readText(paths.configFile()), before);
}

// Collects what the stream writes.
struct Collector : http::StreamWriter {
  std::string bytes;
  bool write(std::string_view chunk) override {
    bytes.append(chunk);
    return true;
  }
  bool clientGone() const override { return false; }
};

TEST_F(StorageEndpoints, BackupIsAGzipTarOfBothTrees) {
  createZone(R"({"name":"a.test","nameserver":"ns1.example.net"})");
  auto response = authed("GET", "/api/v1/admin/backup");
  ASSERT_TRUE(response.stream);
  EXPECT_EQ(response.headerValue("Content-Type"), "application/gzip");
  EXPECT_TRUE(std::string(response.headerValue("Content-Disposition"))
                  .starts_with("attachment; filename=quorvane-dns-manager-backup-"));
  Collector sink;
  response.stream(sink);
  std::ofstream(root / "backup.tar.gz", std::ios::binary) << sink.bytes;
  auto listed = sys::run({.argv = {"tar", "-tzf", (root / "backup.tar.gz").string()}});
  ASSERT_TRUE(listed && listed->ok());
  std::string relMount = mount.string().substr(1);
  std::string relBind = bindDir.string().substr(1);
  EXPECT_NE(listed->output.find(relMount + "/zones.conf"), std::string::npos) << listed->output;
  EXPECT_NE(listed->output.find(relBind + "/named.conf"), std::string::npos) << listed->output;
  EXPECT_NE(listed->output.find(".zone"), std::string::npos);
}

TEST_F(StorageEndpoints, ATarThatFailsAnswersTheErrorEnvelopeBeforeAnyByte) {
  // A tree tar cannot read: BIND's directory is gone.
  std::filesystem::remove_all(bindDir);
  auto response = authed("GET", "/api/v1/admin/backup");
  EXPECT_FALSE(response.stream) << "nothing may be streamed after a failed build";
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(response.headerValue("Content-Type"), "application/json; charset=utf-8");
  auto body = object(response);
  EXPECT_EQ(body.at("error").as_string(), "backup failed");
  EXPECT_FALSE(body.contains("code"));
  std::string detail(body.at("detail").as_string());
  EXPECT_TRUE(detail.starts_with("backup: tar: exit status 2")) << detail;
  EXPECT_NE(detail.find(bindDir.string().substr(1)), std::string::npos) << detail;
}

TEST_F(StorageEndpoints, TheArchiveIsBuiltBeforeTheAnswerAndLeavesNoFileBehind) {
  createZone(R"({"name":"a.test","nameserver":"ns1.example.net"})");
  auto tempDir = root / "tmp";
  std::filesystem::create_directories(tempDir);
  auto built = api::buildArchive({*api::zoneDataPart(mount)}, tempDir, nullptr);
  ASSERT_TRUE(built) << built.error().message;
  EXPECT_GT(built->size, 0);
  EXPECT_TRUE(std::filesystem::is_empty(tempDir)) << "the name goes once tar is done";

  // Changes after the build do not reach the archive being sent.
  std::filesystem::remove_all(mount);
  Collector sink;
  ASSERT_TRUE(api::sendArchive(*built, sink));
  EXPECT_FALSE(sink.aborted());
  EXPECT_EQ(sink.bytes.size(), static_cast<std::size_t>(built->size));
}

TEST_F(StorageEndpoints, AnArchiveThatCannotBeReadWholeAbortsTheStream) {
  auto tempDir = root / "tmp";
  std::filesystem::create_directories(tempDir);
  auto built = api::buildArchive({*api::zoneDataPart(mount)}, tempDir, nullptr);
  ASSERT_TRUE(built) << built.error().message;
  // The file loses its tail after the build: sending hits its end early.
  auto full = built->size;
  ASSERT_EQ(::ftruncate(built->file.get(), full / 2), 0);
  Collector sink;
  auto sent = api::sendArchive(*built, sink);
  ASSERT_FALSE(sent);
  EXPECT_TRUE(sink.aborted());
  EXPECT_EQ(sink.bytes.size(), static_cast<std::size_t>(full / 2));
  EXPECT_NE(sent.error().message.find("ended after"), std::string::npos) << sent.error().message;
}

}  // namespace
}  // namespace quorvane::testing
