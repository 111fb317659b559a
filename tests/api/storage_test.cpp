#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/json/array.hpp>
#include <fstream>
#include <map>

#include "api/admin/backup_archive.hpp"
#include "authed_call.hpp"
#include "sys/process.hpp"
#include "zones/metadata.hpp"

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

  auto otherBind = root / "bind2";
  std::filesystem::create_directories(otherBind);
  auto saved = authed("PUT", "/api/v1/config",
                      R"({"mount_point":"","bind_conf_path":")" + otherBind.string() +
                          R"(","listen_addr":"127.0.0.1:9000"})");
  EXPECT_EQ(saved.body, R"({"message":"configuration saved"})");
  EXPECT_EQ(configValue("MOUNT_POINT"), mount.string());
  EXPECT_EQ(configValue("BIND_CONF_PATH"), otherBind.string());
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
  std::map<std::string, std::string> before;
  for (std::string zone : {"a.test", "b.test", "c.test"}) before[zone] = readText(zoneFile(zone));
  auto next = root / "new" / "zones";
  auto moved = authed("POST", "/api/v1/admin/migrate-mount",
                      R"({"new_mount_point":")" + next.string() + R"("})");
  ASSERT_EQ(moved.status, 200) << moved.body;
  auto answer = object(moved);
  EXPECT_EQ(answer.at("zones_migrated"), 3);
  EXPECT_EQ(std::string(answer.at("old_mount_point").as_string()), mount.string());
  for (std::string zone : {"a.test", "b.test", "c.test"}) {
    auto copied = *zones::ZoneFilePath(next, zone);
    EXPECT_EQ(readText(copied), before[zone]) << zone;
    EXPECT_FALSE(std::filesystem::exists(*zones::ZoneDirPath(mount, zone)))
        << zone << ": the old copy is gone once BIND reads the new place";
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
  EXPECT_TRUE(detail.starts_with("backup: reading " + bindDir.string())) << detail;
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

// Every way a path setting is accepted refuses the same paths.
TEST_F(StorageEndpoints, PathSettingsRefuseUnsafeDirectories) {
  std::filesystem::create_directories(root / "real");
  std::filesystem::create_symlink(root / "real", root / "link");
  std::ofstream(root / "plain") << "x";
  const std::string service = paths.serviceDir.string();
  const std::vector<std::string> refused = {
      "/",
      "/etc",
      service,
      service + "/certs",
      "relative/zones",
      (root / "real").string() + "/../real",
      (root / "real").string() + "/",
      (root / "real").string() + "\\u0000x",
      (root / "real").string() + "\\u0001",
      (root / "link").string(),
      (root / "plain").string(),
  };
  std::string configBefore = readText(paths.configFile());
  for (const auto& path : refused) {
    for (std::string member : {"mount_point", "bind_conf_path"}) {
      auto answer = authed("PUT", "/api/v1/config", R"({")" + member + R"(":")" + path + R"("})");
      EXPECT_EQ(answer.status, 400) << member << " " << path << ": " << answer.body;
      EXPECT_EQ(object(answer).at("error"), "invalid request") << path;
    }
    auto moved =
        authed("POST", "/api/v1/admin/migrate-mount", R"({"new_mount_point":")" + path + R"("})");
    EXPECT_EQ(moved.status, 400) << path << ": " << moved.body;
    auto checked = object(call("GET", "/setup/validate-mount?path=" + path));
    if (path.find("\\u") == std::string::npos) EXPECT_EQ(checked.at("valid"), false) << path;
  }
  EXPECT_EQ(readText(paths.configFile()), configBefore);
  EXPECT_FALSE(std::filesystem::exists(paths.serviceDir / "certs" / "zones.conf"));
}

TEST_F(StorageEndpoints, AMountPointChangeWhileZonesExistIsRefused) {
  auto other = root / "other";
  std::filesystem::create_directories(other);
  createZone(R"({"name":"a.test","nameserver":"ns9.example.net"})");
  auto refused = authed("PUT", "/api/v1/config", R"({"mount_point":")" + other.string() + R"("})");
  EXPECT_EQ(refused.status, 409) << refused.body;
  auto body = object(refused);
  EXPECT_EQ(body.at("error"), "mount point holds zones");
  EXPECT_NE(std::string(body.at("detail").as_string()).find("/api/v1/admin/migrate-mount"),
            std::string::npos);
  EXPECT_EQ(configValue("MOUNT_POINT"), mount.string());
  EXPECT_EQ(authed("GET", "/api/v1/zones/a.test").status, 200);

  ASSERT_EQ(authed("DELETE", "/api/v1/zones/a.test").status, 200);
  auto saved = authed("PUT", "/api/v1/config", R"({"mount_point":")" + other.string() + R"("})");
  EXPECT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(configValue("MOUNT_POINT"), other.string());
  // BIND now reads the new place, so a zone made there is declared to it.
  EXPECT_NE(
      readText(bindDir / "named.conf.local").find("include \"" + other.string() + "/zones.conf\";"),
      std::string::npos)
      << readText(bindDir / "named.conf.local");
  createZone(R"({"name":"b.test","nameserver":"ns9.example.net"})");
  EXPECT_NE(readText(other / "zones.conf").find("zone \"b.test\""), std::string::npos);
}

TEST_F(StorageEndpoints, ABackupHoldsNoKeyHashOrSecret) {
  createZone(R"({"name":"a.test","nameserver":"ns1.example.net"})");
  ASSERT_TRUE(config->Set("ADMIN_HASH", "$2a$10$secret-admin-hash"));
  std::ofstream(bindDir / "rndc.key") << "key \"rndc-key\" { secret \"secret-rndc\"; };\n";
  std::ofstream(bindDir / "named.conf.local") << "// local\n";
  std::ofstream(bindDir / "Kexample.+013+1.private") << "secret-dnssec\n";
  std::filesystem::create_directories(paths.certDir());
  std::ofstream(paths.keyFile()) << "-----BEGIN PRIVATE KEY-----secret-tls\n";
  std::ofstream(paths.tokensFile()) << R"([{"id":"t","hash":"secret-token-hash"}])";
  std::ofstream(paths.webhooksFile())
      << R"([{"id":"w1","name":"hook","url":"https://user:secret-pass@hooks.example/x",)"
         R"("secret":"secret-webhook","events":[],"created_at":"2026-01-01T00:00:00Z"}])";
  std::ofstream(paths.securityFile()) << "{}";

  auto response = authed("GET", "/api/v1/admin/backup");
  ASSERT_TRUE(response.stream) << response.body;
  Collector sink;
  response.stream(sink);
  auto archive = root / "backup.tar.gz";
  std::ofstream(archive, std::ios::binary) << sink.bytes;
  auto listed = sys::run({.argv = {"tar", "-tzf", archive.string()}});
  ASSERT_TRUE(listed && listed->ok());
  auto has = [&](const std::filesystem::path& file) {
    return listed->output.find(file.string().substr(1) + "\n") != std::string::npos;
  };
  EXPECT_TRUE(has(zoneFile("a.test"))) << listed->output;
  EXPECT_TRUE(has(mount / "zones.conf"));
  EXPECT_TRUE(has(bindDir / "named.conf"));
  EXPECT_TRUE(has(bindDir / "named.conf.local"));
  EXPECT_TRUE(has(paths.configFile()));
  EXPECT_TRUE(has(paths.webhooksFile()));
  EXPECT_TRUE(has(paths.securityFile()));
  for (auto left : {bindDir / "rndc.key", bindDir / "Kexample.+013+1.private", paths.keyFile(),
                    paths.tokensFile(), paths.auditLog()})
    EXPECT_FALSE(has(left)) << left;
  // Every byte of every file in the archive: no secret anywhere.
  auto contents = sys::run({.argv = {"tar", "-xzOf", archive.string()}});
  ASSERT_TRUE(contents && contents->ok());
  for (std::string secret :
       {"secret-admin-hash", "test-secret-0123456789", "test-api-key", "secret-rndc",
        "secret-dnssec", "secret-tls", "secret-token-hash", "secret-webhook", "secret-pass"})
    EXPECT_EQ(contents->output.find(secret), std::string::npos) << secret;
  EXPECT_NE(contents->output.find("MOUNT_POINT=" + mount.string()), std::string::npos)
      << "settings stay";
  EXPECT_NE(contents->output.find("hooks.example"), std::string::npos);
}

// A signed zone restored with other keys no longer matches its parent's DS:
// the archive holds the key files of signed zones, and of no other.
TEST_F(StorageEndpoints, ABackupHoldsTheKeysOfSignedZonesOnly) {
  createZone(R"({"name":"signed.test","nameserver":"ns1.example.net"})");
  createZone(R"({"name":"plain.test","nameserver":"ns1.example.net"})");
  ASSERT_TRUE(zones::SetDNSSEC(mount, "signed.test", true));
  std::filesystem::create_directories(paths.bindKeyDir);
  const std::vector<std::string> kept = {"Ksigned.test.+013+12345.key",
                                         "Ksigned.test.+013+12345.private",
                                         "Ksigned.test.+013+12345.state"};
  for (const auto& name : kept) std::ofstream(paths.bindKeyDir / name) << "key " << name << "\n";
  std::ofstream(paths.bindKeyDir / "Kplain.test.+013+54321.private") << "plain key\n";
  std::ofstream(paths.bindKeyDir / "managed-keys.bind") << "not a zone key\n";

  auto response = authed("GET", "/api/v1/admin/backup");
  ASSERT_TRUE(response.stream) << response.body;
  Collector sink;
  response.stream(sink);
  auto archive = root / "backup.tar.gz";
  std::ofstream(archive, std::ios::binary) << sink.bytes;
  auto listed = sys::run({.argv = {"tar", "-tzf", archive.string()}});
  ASSERT_TRUE(listed && listed->ok());
  auto has = [&](const std::filesystem::path& file) {
    return listed->output.find(file.string().substr(1) + "\n") != std::string::npos;
  };
  for (const auto& name : kept) EXPECT_TRUE(has(paths.bindKeyDir / name)) << listed->output;
  EXPECT_FALSE(has(paths.bindKeyDir / "Kplain.test.+013+54321.private"));
  EXPECT_FALSE(has(paths.bindKeyDir / "managed-keys.bind"));
}

TEST_F(StorageEndpoints, AZoneDeletedAfterAMoveStaysDeletedAfterMovingBack) {
  for (std::string zone : {"kept.test", "dropped.test"})
    createZone(R"({"name":")" + zone + R"(","nameserver":"ns9.example.net"})");
  auto next = root / "next";
  auto move = [&](const std::filesystem::path& to) {
    return authed("POST", "/api/v1/admin/migrate-mount",
                  R"({"new_mount_point":")" + to.string() + R"("})");
  };
  ASSERT_EQ(move(next).status, 200);
  EXPECT_FALSE(zones::ZoneExists(mount, "kept.test"));
  EXPECT_FALSE(zones::ZoneExists(mount, "dropped.test"));
  ASSERT_EQ(authed("DELETE", "/api/v1/zones/dropped.test").status, 200);
  auto back = move(mount);
  ASSERT_EQ(back.status, 200) << back.body;
  EXPECT_EQ(object(back).at("zones_migrated"), 1);
  EXPECT_EQ(authed("GET", "/api/v1/zones/kept.test").status, 200);
  EXPECT_EQ(authed("GET", "/api/v1/zones/dropped.test").status, 404);
  EXPECT_EQ(readText(mount / "zones.conf").find("dropped.test"), std::string::npos);
  EXPECT_FALSE(zones::ZoneExists(next, "kept.test"));

  // A target holding a zone the move would not bring is refused.
  auto stale = *zones::ZonePath(next, "stale.test");
  std::filesystem::create_directories(stale.dir);
  std::ofstream(stale.file) << "stale\n";
  auto refused = move(next);
  EXPECT_EQ(refused.status, 409) << refused.body;
  EXPECT_EQ(configValue("MOUNT_POINT"), mount.string());
}

TEST_F(StorageEndpoints, AMoveKeepsEveryStatementOfNamedConfLocalItDoesNotManage) {
  createZone(R"({"name":"a.test","nameserver":"ns9.example.net"})");
  std::ofstream(bindDir / "named.conf")
      << "options { directory \"" << bindDir.string() << "\"; };\ninclude \""
      << (bindDir / "named.conf.local").string() << "\";\n";
  std::ofstream(bindDir / "extra.conf") << "acl \"extra\" { 192.0.2.0/24; };\n";
  std::ofstream(bindDir / "own.zone")
      << "$TTL 300\n@ SOA ns.own.example. h.own.example. 1 3600 900 604800 300\n@ NS "
         "ns.own.example.\nns A 192.0.2.1\n";
  auto localText = [&](const std::filesystem::path& at) {
    return "// The administrator's notes\n/* kept as written */\n"
           "acl \"office\" { 198.51.100.0/24; };\n"
           "include \"" +
           (bindDir / "extra.conf").string() +
           "\";\n"
           "zone \"own.example\" { type master; file \"" +
           (bindDir / "own.zone").string() +
           "\"; };\n"
           "include \"" +
           (at / "zones.conf").string() + "\"; # the service's list\n";
  };
  std::ofstream(bindDir / "named.conf.local") << localText(mount);
  auto next = root / "next";
  auto moved = authed("POST", "/api/v1/admin/migrate-mount",
                      R"({"new_mount_point":")" + next.string() + R"("})");
  ASSERT_EQ(moved.status, 200) << moved.body;
  EXPECT_EQ(readText(bindDir / "named.conf.local"), localText(next));
  auto checked = sys::run({.argv = {"named-checkconf", (bindDir / "named.conf").string()},
                           .capture = sys::Capture::Combined});
  ASSERT_TRUE(checked);
  EXPECT_TRUE(checked->ok()) << checked->output;
}

}  // namespace
}  // namespace quorvane::testing
