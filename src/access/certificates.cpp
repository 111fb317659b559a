/*
 * Creates a self-signed RSA certificate with its private key as PEM files, and reads a
 * certificate's details back from disk. Generation builds key and certificate in memory, then
 * writes the certificate file and the key file. Generating and loading both end in describe, so
 * callers get the same summary either way. OpenSSL objects sit in owning pointers that free them
 * on early returns, and failures travel back as results prefixed with the step that failed.
 */
#include "access/certificates.hpp"
#include "sys/errno_text.hpp"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

#include "core/quote.hpp"
#include "sys/make_dirs.hpp"
#include "sys/unique_fd.hpp"

namespace quorvane::certs {
namespace {

// Taking the free function as a template argument keeps the deleter stateless, so no function
// pointer is stored beside each object.
template <auto Free>
struct Deleter {
  template <class T>
  void operator()(T* p) const {
    Free(p);
  }
};
using PKeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO_free_all>>;
using BigNumPtr = std::unique_ptr<BIGNUM, Deleter<BN_free>>;
using ExtensionPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION_free>>;
using Pkcs8Ptr = std::unique_ptr<PKCS8_PRIV_KEY_INFO, Deleter<PKCS8_PRIV_KEY_INFO_free>>;

// The newest queued OpenSSL error, clearing the queue for the next caller.
Error opensslError() {
  // Has to be read before the queue is cleared. Code 0 means that OpenSSL queued no reason for the
  // failure.
  unsigned long code = ERR_peek_last_error();
  ERR_clear_error();
  if (code == 0) return Error{"unknown OpenSSL error"};
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return Error{text};
}

// Reads errno itself, so call it directly after the failed system call, before anything else can
// overwrite errno.
Error systemError(std::string_view what, const std::string& path) {
  return Error{std::string(what) + " " + path + ": " + sys::errnoText(errno)};
}

SysNanos fromAsn1Time(const ASN1_TIME* time) {
  std::tm broken{};
  // A missing or unreadable time becomes the epoch, so a certificate with an unreadable expiry is
  // reported as long expired.
  if (time == nullptr || ASN1_TIME_to_tm(time, &broken) != 1) return SysNanos{};
  // timegm reads the fields as UTC; mktime would shift them by the machine's time zone.
  return SysNanos{std::chrono::seconds(timegm(&broken))};
}

// Go-style calendar addition: 29 February plus one year is 1 March.
std::chrono::sys_seconds addYears(std::chrono::sys_seconds from, int years) {
  using namespace std::chrono;
  // The time of day is set aside here and added back at the end, so just the date moves.
  auto day = floor<days>(from);
  year_month_day date{day};
  year_month_day shifted{date.year() + std::chrono::years(years), date.month(), date.day()};
  // Only 29 February can become an invalid date. For 2024 plus one year, the first of the month, 1
  // February 2025, plus 28 days gives 1 March 2025.
  sys_days target = shifted.ok() ? sys_days{shifted}
                                 : sys_days{shifted.year() / shifted.month() / 1} +
                                       (shifted.day() - std::chrono::day{1});
  return target + (from - day);
}

std::string lastCommonName(const X509_NAME* name) {
  int found = -1;
  // The search resumes after the index passed in, so -1 starts at the front. The loop runs until
  // no entry is left and keeps the last one found.
  for (int at = -1; (at = X509_NAME_get_index_by_NID(name, NID_commonName, at)) >= 0;) found = at;
  if (found < 0) return {};
  const ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, found));
  unsigned char* utf8 = nullptr;
  // Converts whichever string type the certificate uses to UTF-8 in a newly allocated buffer,
  // which has to be released with OPENSSL_free. A negative length means there is no buffer to
  // release.
  int length = ASN1_STRING_to_UTF8(&utf8, data);
  if (length < 0) return {};
  std::string text(reinterpret_cast<const char*>(utf8), static_cast<size_t>(length));
  OPENSSL_free(utf8);
  return text;
}

CertInfo describe(const X509* cert, std::string certPath, std::string keyPath) {
  auto now =
      std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
  SysNanos notBefore = fromAsn1Time(X509_get0_notBefore(cert));
  SysNanos notAfter = fromAsn1Time(X509_get0_notAfter(cert));
  CertInfo info;
  info.certPath = std::move(certPath);
  info.keyPath = std::move(keyPath);
  info.expiry = Timestamp{notAfter, std::chrono::seconds{0}};
  info.subject = lastCommonName(X509_get_subject_name(cert));
  info.issuer = lastCommonName(X509_get_issuer_name(cert));
  // Both ends are exclusive: at the exact instant of notAfter the certificate already counts as
  // invalid.
  info.valid = now > notBefore && now < notAfter;
  info.daysLeft = daysUntil(notAfter, now);
  return info;
}

Result<PKeyPtr> generateKey() {
  PKeyPtr key(EVP_RSA_gen(2048));
  if (!key) return failWrapped("generate key", opensslError());
  return key;
}

// A random non-negative serial below 2^128.
Result<void> setRandomSerial(X509* cert) {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return failWrapped("generate serial", opensslError());
  BigNumPtr number(BN_bin2bn(bytes, sizeof bytes, nullptr));
  // Writes into the serial number inside the certificate, so the big number is the one temporary
  // to free.
  if (!number || BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(cert)) == nullptr) {
    return failWrapped("generate serial", opensslError());
  }
  return {};
}

Result<void> addExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX context;
  // The certificate is passed as both issuer and subject, because it signs itself.
  X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
  ExtensionPtr extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
  // The certificate stores its own copy, so the extension is still freed here. Position -1 appends
  // it after the others.
  if (!extension || X509_add_ext(cert, extension.get(), -1) != 1)
    return std::unexpected(opensslError());
  return {};
}

bool isUtf8(std::string_view text) {
  // Removes one decoded character per pass and stops at the first invalid sequence. Empty text
  // counts as valid.
  while (!text.empty()) {
    auto decoded = decodeUtf8(text);
    if (!decoded.valid) return false;
    text.remove_prefix(decoded.length);
  }
  return true;
}

Result<X509Ptr> buildCertificate(EVP_PKEY* key, const std::string& commonName,
                                 std::chrono::sys_seconds notBefore,
                                 std::chrono::sys_seconds notAfter) {
  X509Ptr cert(X509_new());
  // Extensions are allowed in version 3 certificates only, and three are added below.
  if (!cert || X509_set_version(cert.get(), X509_VERSION_3) != 1) {
    return failWrapped("create cert", opensslError());
  }
  if (auto serial = setRandomSerial(cert.get()); !serial) return std::unexpected(serial.error());
  // This points into the certificate, so adding an entry edits the subject in place. The same name
  // is then copied as the issuer.
  X509_NAME* name = X509_get_subject_name(cert.get());
  // An explicit string type skips OpenSSL's 64-character commonName limit
  // but also its UTF-8 check, which is made here instead.
  if (!isUtf8(commonName)) return fail("create cert: common name is not valid UTF-8");
  // With an empty name the entry is skipped and the subject stays empty, which lastCommonName
  // reads back as empty text.
  if (!commonName.empty() &&
      X509_NAME_add_entry_by_NID(name, NID_commonName, V_ASN1_UTF8STRING,
                                 reinterpret_cast<const unsigned char*>(commonName.data()),
                                 static_cast<int>(commonName.size()), -1, 0) != 1) {
    return failWrapped("create cert", opensslError());
  }
  bool built =
      X509_set_issuer_name(cert.get(), name) == 1 &&
      ASN1_TIME_set(X509_getm_notBefore(cert.get()), notBefore.time_since_epoch().count()) &&
      ASN1_TIME_set(X509_getm_notAfter(cert.get()), notAfter.time_since_epoch().count()) &&
      X509_set_pubkey(cert.get(), key) == 1;
  if (!built) return failWrapped("create cert", opensslError());
  // The values use OpenSSL's configuration syntax, where a leading "critical" tells clients to
  // reject the certificate if they don't understand the extension. Together they limit it to a TLS
  // server that can't issue other certificates.
  for (auto [nid, value] : {std::pair{NID_key_usage, "critical,digitalSignature,keyEncipherment"},
                            std::pair{NID_ext_key_usage, "serverAuth"},
                            std::pair{NID_basic_constraints, "critical,CA:FALSE"}}) {
    if (auto added = addExtension(cert.get(), nid, value); !added) {
      return failWrapped("create cert", added.error());
    }
  }
  // Signing comes last because the signature covers all the fields set above; a later change would
  // invalidate it. X509_sign returns the signature's size, hence the test for zero or less.
  if (X509_sign(cert.get(), key, EVP_sha256()) <= 0)
    return failWrapped("create cert", opensslError());
  return cert;
}

std::string bioText(BIO* bio) {
  char* data = nullptr;
  // The bytes belong to the BIO and have no terminating zero, so they are copied by length into a
  // string that can outlive it.
  long length = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<size_t>(length));
}

Result<void> writeAll(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    // A write may take fewer bytes than asked: if 1000 of 1200 go out, the next pass sends the
    // other 200. An interrupted call is repeated with nothing removed.
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(systemError("write", path));
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return {};
}

// Created with `mode`; truncated in place when it exists.
Result<int> openForWriting(const std::string& path, mode_t mode) {
  // The mode applies only when the file is created, less the umask; an existing file keeps its
  // permissions.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return std::unexpected(systemError("open", path));
  return fd;
}

Result<void> writeCertificate(const X509* cert, const std::string& path) {
  auto fd = openForWriting(path, 0644);
  if (!fd) return failWrapped("open cert file", fd.error());
  // Takes ownership at once, so each return below closes the descriptor.
  sys::UniqueFd file(*fd);
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1)
    return failWrapped("encode cert", opensslError());
  if (auto written = writeAll(file.get(), bioText(bio.get()), path); !written) {
    return failWrapped("encode cert", written.error());
  }
  return {};
}

Result<void> writePrivateKey(const EVP_PKEY* key, const std::string& path) {
  // A new key file is private from the moment it exists, with no gap before the chmod that
  // follows.
  auto fd = openForWriting(path, 0600);
  if (!fd) return failWrapped("open key file", fd.error());
  sys::UniqueFd file(*fd);
  // A key file left behind with looser permissions must not expose the new key.
  if (::fchmod(file.get(), 0600) != 0)
    return failWrapped("open key file", systemError("chmod", path));
  Pkcs8Ptr pkcs8(EVP_PKEY2PKCS8(key));
  if (!pkcs8) return failWrapped("marshal key", opensslError());
  // Secure memory is wiped when freed, so the key text does not linger.
  BioPtr bio(BIO_new(BIO_s_secmem()));
  if (!bio || PEM_write_bio_PKCS8_PRIV_KEY_INFO(bio.get(), pkcs8.get()) != 1) {
    return failWrapped("encode key", opensslError());
  }
  char* data = nullptr;
  // The key is written straight from the BIO's buffer. Going through bioText would leave a copy in
  // ordinary memory that is not wiped.
  long length = BIO_get_mem_data(bio.get(), &data);
  if (auto written =
          writeAll(file.get(), std::string_view(data, static_cast<size_t>(length)), path);
      !written) {
    return failWrapped("encode key", written.error());
  }
  return {};
}

// The first PEM block of any type, as DER.
std::optional<std::string> firstPemBlock(const std::string& text) {
  // The BIO reads the caller's text without copying it, so the text has to outlive it.
  BioPtr bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
  char* name = nullptr;
  char* header = nullptr;
  unsigned char* data = nullptr;
  long length = 0;
  if (!bio || PEM_read_bio(bio.get(), &name, &header, &data, &length) != 1) {
    // Drops the parse error here, so a later opensslError does not report it for an unrelated
    // failure.
    ERR_clear_error();
    return std::nullopt;
  }
  // The data is binary, so it is copied by length. After a successful read all three buffers
  // belong to this function and are freed below.
  std::string der(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
  OPENSSL_free(name);
  OPENSSL_free(header);
  OPENSSL_free(data);
  return der;
}

}  // namespace

// 36 hours ahead gives 1 and 36 hours past gives -1. Less than a day on either side gives 0, so 0
// alone does not tell whether the certificate has expired.
long long daysUntil(SysNanos expiry, SysNanos now) {
  using Days = std::chrono::duration<long long, std::ratio<86400>>;
  // duration_cast truncates toward zero, as "fraction dropped" asks.
  return std::chrono::duration_cast<Days>(expiry - now).count();
}

Result<CertInfo> GenerateSelfSigned(const std::filesystem::path& dir, const std::string& commonName,
                                    int years) {
  if (auto made = sys::makeDirs(dir, 0755); !made)
    return failWrapped("create cert dir", made.error());
  std::string certPath = (dir / "server.crt").string();
  std::string keyPath = (dir / "server.key").string();
  // Key and certificate are complete before either file is opened. Opening truncates, so a failure
  // up to that point leaves an existing pair untouched.
  auto key = generateKey();
  if (!key) return std::unexpected(key.error());
  // Certificate times hold whole seconds. Rounding down keeps the start from lying in the future.
  auto notBefore = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  auto cert = buildCertificate(key->get(), commonName, notBefore, addYears(notBefore, years));
  if (!cert) return std::unexpected(cert.error());
  if (auto written = writeCertificate(cert->get(), certPath); !written) {
    return std::unexpected(written.error());
  }
  if (auto written = writePrivateKey(key->get(), keyPath); !written) {
    return std::unexpected(written.error());
  }
  return describe(cert->get(), std::move(certPath), std::move(keyPath));
}

Result<CertInfo> LoadCertInfo(const std::string& certPath, const std::string& keyPath) {
  auto text = sys::readFile(certPath);
  if (!text) return failWrapped("read cert file", text.error());
  // Later blocks in the file are ignored. The block's type isn't checked here; one that holds
  // something other than a certificate fails in the parse below.
  auto der = firstPemBlock(*text);
  if (!der) return fail("decode cert: invalid PEM format");
  // d2i_X509 advances the pointer it is given, so it gets this separate variable.
  const auto* bytes = reinterpret_cast<const unsigned char*>(der->data());
  X509Ptr cert(d2i_X509(nullptr, &bytes, static_cast<long>(der->size())));
  if (!cert) return failWrapped("parse cert", opensslError());
  // The key path is merely passed into the result; the key file is not opened.
  return describe(cert.get(), certPath, keyPath);
}

bool CertificateExists(const std::string& certPath, const std::string& keyPath) {
  // With an error code argument exists() returns false instead of throwing, so a path that cannot
  // be examined counts as missing.
  std::error_code ignored;
  return std::filesystem::exists(certPath, ignored) && std::filesystem::exists(keyPath, ignored);
}

}  // namespace quorvane::certs
