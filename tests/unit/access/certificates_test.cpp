#include "access/certificates.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sys/process.hpp"

namespace quorvane::certs {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "certs-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

struct Openssl {
  bool ok;
  std::string output;
};

// The real openssl command line tool, as an outside check of what we wrote.
Openssl openssl(std::vector<std::string> args) {
  sys::ProcessSpec job;
  job.argv = {"openssl"};
  job.argv.insert(job.argv.end(), args.begin(), args.end());
  job.capture = sys::Capture::Combined;
  auto result = sys::run(job);
  if (!result) return {false, result.error().message};
  return {result->ok(), result->output};
}

mode_t permissions(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

void writeText(const fs::path& path, const std::string& text) {
  std::ofstream(path) << text;
}

// A certificate with chosen validity and names, signed by a throwaway key.
void writeCertificate(const fs::path& path, sys_seconds notBefore, sys_seconds notAfter,
                      const std::string& subject, const std::string& issuer) {
  EVP_PKEY* key = EVP_RSA_gen(2048);
  X509* cert = X509_new();
  X509_set_version(cert, X509_VERSION_3);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 7);
  auto name = [](const std::string& cn) {
    X509_NAME* n = X509_NAME_new();
    X509_NAME_add_entry_by_txt(n, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Org"),
                               -1, -1, 0);
    X509_NAME_add_entry_by_txt(n, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
    return n;
  };
  X509_NAME* subjectName = name(subject);
  X509_NAME* issuerName = name(issuer);
  X509_set_subject_name(cert, subjectName);
  X509_set_issuer_name(cert, issuerName);
  ASN1_TIME_set(X509_getm_notBefore(cert), notBefore.time_since_epoch().count());
  ASN1_TIME_set(X509_getm_notAfter(cert), notAfter.time_since_epoch().count());
  X509_set_pubkey(cert, key);
  X509_sign(cert, key, EVP_sha256());
  FILE* out = std::fopen(path.c_str(), "w");
  std::fputs("leading text is no PEM block\n", out);
  PEM_write_X509(out, cert);
  std::fclose(out);
  X509_NAME_free(subjectName);
  X509_NAME_free(issuerName);
  X509_free(cert);
  EVP_PKEY_free(key);
}

sys_seconds secondsNow() {
  return floor<seconds>(system_clock::now());
}

TEST(GenerateSelfSigned, WritesACertificateAndKeyOpensslAccepts) {
  TempDir tmp;
  fs::path dir = tmp.path() / "etc/quorvane-dns-manager/certs";
  auto info = GenerateSelfSigned(dir, "dns.example.test", 10);
  ASSERT_TRUE(info) << info.error().message;
  std::string crt = (dir / "server.crt").string();
  std::string key = (dir / "server.key").string();
  EXPECT_EQ(info->certPath, crt);
  EXPECT_EQ(info->keyPath, key);
  EXPECT_EQ(permissions(dir), 0755u);
  EXPECT_EQ(permissions(crt), 0644u);
  EXPECT_EQ(permissions(key), 0600u);

  Openssl text = openssl({"x509", "-in", crt, "-text", "-noout"});
  ASSERT_TRUE(text.ok) << text.output;
  EXPECT_THAT(text.output, HasSubstr("Version: 3 (0x2)"));
  EXPECT_THAT(text.output, HasSubstr("Signature Algorithm: sha256WithRSAEncryption"));
  EXPECT_THAT(text.output, HasSubstr("Public-Key: (2048 bit)"));
  EXPECT_THAT(text.output, HasSubstr("Subject: CN = dns.example.test\n"));
  EXPECT_THAT(text.output, HasSubstr("Issuer: CN = dns.example.test\n"));
  EXPECT_THAT(text.output,
              testing::ContainsRegex(
                  "X509v3 Key Usage: critical\n +Digital Signature, Key Encipherment\n"));
  EXPECT_THAT(text.output, testing::ContainsRegex(
                               "X509v3 Extended Key Usage: *\n +TLS Web Server Authentication\n"));
  EXPECT_THAT(text.output,
              testing::ContainsRegex("X509v3 Basic Constraints: critical\n +CA:FALSE"));
  EXPECT_THAT(text.output, Not(HasSubstr("Subject Alternative Name")));

  // The serial is random and below 2^128: at most 32 hex digits.
  Openssl serial = openssl({"x509", "-in", crt, "-noout", "-serial"});
  ASSERT_TRUE(serial.ok) << serial.output;
  EXPECT_THAT(serial.output, testing::MatchesRegex("serial=[0-9A-F]{1,32}\n"));
  auto again = GenerateSelfSigned(dir, "dns.example.test", 10);
  ASSERT_TRUE(again);
  EXPECT_NE(openssl({"x509", "-in", crt, "-noout", "-serial"}).output, serial.output);

  // An unencrypted PKCS #8 key that belongs to the certificate.
  std::ifstream keyFile(key);
  std::string firstLine;
  std::getline(keyFile, firstLine);
  EXPECT_EQ(firstLine, "-----BEGIN PRIVATE KEY-----");
  Openssl keyPublic = openssl({"pkey", "-in", key, "-pubout"});
  Openssl certPublic = openssl({"x509", "-in", crt, "-noout", "-pubkey"});
  ASSERT_TRUE(keyPublic.ok) << keyPublic.output;
  EXPECT_EQ(keyPublic.output, certPublic.output);
  EXPECT_TRUE(openssl({"pkey", "-in", key, "-check", "-noout"}).ok);
}

TEST(GenerateSelfSigned, RunsForWholeCalendarYears) {
  TempDir tmp;
  sys_seconds before = secondsNow();
  auto info = GenerateSelfSigned(tmp.path(), "two.example", 2);
  sys_seconds after = secondsNow();
  ASSERT_TRUE(info) << info.error().message;
  EXPECT_TRUE(info->valid);
  EXPECT_EQ(info->subject, "two.example");
  EXPECT_EQ(info->issuer, "two.example");
  // Just short of two years of whole days: 729, or 730 across a 29 February.
  EXPECT_THAT(info->daysLeft, testing::AnyOf(729, 730));

  auto expiry = floor<seconds>(info->expiry.instant);
  auto expectedFrom = [](sys_seconds start) {
    year_month_day date{floor<days>(start)};
    year_month_day later{date.year() + years(2), date.month(), date.day()};
    // 29 February plus two years is 1 March.
    sys_days target =
        later.ok() ? sys_days{later} : sys_days{later.year() / later.month() / 1} + days{1};
    return target + (start - floor<days>(start));
  };
  EXPECT_GE(expiry, expectedFrom(before));
  EXPECT_LE(expiry, expectedFrom(after));
  EXPECT_EQ(info->expiry.utcOffset, seconds{0});

  // What the file says agrees with what generation reported.
  auto loaded = LoadCertInfo(info->certPath, info->keyPath);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->expiry, info->expiry);
  EXPECT_EQ(loaded->subject, "two.example");
}

TEST(GenerateSelfSigned, ReplacesBothFilesAndKeepsTheKeyPrivate) {
  TempDir tmp;
  ASSERT_TRUE(GenerateSelfSigned(tmp.path(), "first.example", 1));
  // A key file loosened by hand must not expose the next key.
  fs::permissions(tmp.path() / "server.key", fs::perms(0644));
  std::string oldKey = openssl({"pkey", "-in", (tmp.path() / "server.key").string()}).output;
  auto second = GenerateSelfSigned(tmp.path(), "second.example", 1);
  ASSERT_TRUE(second);
  EXPECT_EQ(permissions(tmp.path() / "server.key"), 0600u);
  EXPECT_EQ(permissions(tmp.path() / "server.crt"), 0644u);
  EXPECT_NE(openssl({"pkey", "-in", (tmp.path() / "server.key").string()}).output, oldKey);
  EXPECT_EQ(LoadCertInfo(second->certPath, second->keyPath)->subject, "second.example");
}

TEST(GenerateSelfSigned, KeepsCommonNamesOfAnyLengthAsUtf8) {
  TempDir tmp;
  std::string accents;
  for (int i = 0; i < 70; ++i) accents += "\u00e9";  // 70 characters, 140 bytes
  const std::vector<std::string> names = {
      std::string(64, 'a'),
      std::string(65, 'b'),
      std::string(200, 'c'),
      "zon\u00e9.\u4f8b\u3048.test",
      accents,
  };
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    auto info = GenerateSelfSigned(tmp.path(), name, 1);
    ASSERT_TRUE(info) << info.error().message;
    auto loaded = LoadCertInfo(info->certPath, info->keyPath);
    ASSERT_TRUE(loaded) << loaded.error().message;
    EXPECT_EQ(loaded->subject, name);
    EXPECT_EQ(loaded->issuer, name);
    Openssl subject = openssl({"x509", "-in", info->certPath, "-noout", "-subject", "-nameopt",
                               "utf8,sep_comma_plus,-esc_msb,show_type"});
    ASSERT_TRUE(subject.ok) << subject.output;
    EXPECT_EQ(subject.output, "subject=CN=UTF8STRING:" + name + "\n");
  }
}

TEST(GenerateSelfSigned, RefusesACommonNameThatIsNotUtf8) {
  TempDir tmp;
  auto info = GenerateSelfSigned(tmp.path(), "bad\xff.example", 1);
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error().message, "create cert: common name is not valid UTF-8");
  EXPECT_FALSE(fs::exists(tmp.path() / "server.crt"));
  EXPECT_FALSE(fs::exists(tmp.path() / "server.key"));
}

TEST(GenerateSelfSigned, ReportsADirectoryItCannotCreate) {
  TempDir tmp;
  writeText(tmp.path() / "blocker", "a file where a directory should be");
  auto info = GenerateSelfSigned(tmp.path() / "blocker" / "certs", "x.example", 1);
  ASSERT_FALSE(info);
  EXPECT_THAT(info.error().message, StartsWith("create cert dir: "));
}

TEST(LoadCertInfo, DescribesValidityAndNames) {
  TempDir tmp;
  sys_seconds now = secondsNow();
  struct Case {
    std::string name;
    sys_seconds notBefore, notAfter;
    bool valid;
    long long daysLeft;
  };
  const std::vector<Case> cases = {
      {"current", now - days{1}, now + days{30} + hours{12}, true, 30},
      {"expired", now - days{40}, now - days{3} - hours{1}, false, -3},
      {"not yet valid", now + days{1}, now + days{10} + hours{1}, false, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path crt = tmp.path() / "server.crt";
    writeCertificate(crt, c.notBefore, c.notAfter, "leaf.example", "Issuing CA");
    auto info = LoadCertInfo(crt.string(), "/nowhere/server.key");
    ASSERT_TRUE(info) << info.error().message;
    EXPECT_EQ(info->certPath, crt.string());
    EXPECT_EQ(info->keyPath, "/nowhere/server.key");
    EXPECT_EQ(info->subject, "leaf.example");
    EXPECT_EQ(info->issuer, "Issuing CA");
    EXPECT_EQ(floor<seconds>(info->expiry.instant), c.notAfter);
    EXPECT_EQ(info->valid, c.valid);
    EXPECT_EQ(info->daysLeft, c.daysLeft);
  }
}

TEST(LoadCertInfo, ExplainsWhyAFileIsNoCertificate) {
  TempDir tmp;
  writeText(tmp.path() / "plain.txt", "just text, no block\n");
  writeText(tmp.path() / "bad-der.pem",
            "-----BEGIN CERTIFICATE-----\nbm90IGEgY2VydGlmaWNhdGU=\n-----END CERTIFICATE-----\n");
  struct Case {
    std::string file;
    std::string errorPrefix;
  };
  const std::vector<Case> cases = {
      {"missing.crt", "read cert file: open " + (tmp.path() / "missing.crt").string() + ": "},
      {"plain.txt", "decode cert: invalid PEM format"},
      {"bad-der.pem", "parse cert: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto info = LoadCertInfo((tmp.path() / c.file).string(), "key");
    ASSERT_FALSE(info);
    EXPECT_THAT(info.error().message, StartsWith(c.errorPrefix));
  }
}

TEST(CertificateExists, NeedsBothFiles) {
  TempDir tmp;
  std::string crt = (tmp.path() / "a.crt").string();
  std::string key = (tmp.path() / "a.key").string();
  EXPECT_FALSE(CertificateExists(crt, key));
  writeText(crt, "x");
  EXPECT_FALSE(CertificateExists(crt, key));
  EXPECT_FALSE(CertificateExists(key, crt));
  writeText(key, "x");
  EXPECT_TRUE(CertificateExists(crt, key));
}

TEST(DaysUntil, DropsTheFractionTowardZero) {
  const SysNanos now = SysNanos{} + hours{24 * 20000};
  struct Case {
    nanoseconds remaining;
    long long days;
  };
  const std::vector<Case> cases = {
      {hours{24}, 1},   {hours{24} - nanoseconds{1}, 0},
      {hours{47}, 1},   {hours{730 * 24} - milliseconds{5}, 729},
      {-hours{23}, 0},  {-hours{24}, -1},
      {-hours{49}, -2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(daysUntil(now + c.remaining, now), c.days) << c.remaining.count();
  }
}

}  // namespace
}  // namespace quorvane::certs
