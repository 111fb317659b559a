#pragma once
// Self-signed certificates for the HTTPS listener, and what a configured
// certificate file says about itself.

#include <filesystem>
#include <string>

#include "core/error.hpp"
#include "core/time_format.hpp"

namespace quorvane::certs {

struct CertInfo {
  std::string certPath;
  std::string keyPath;
  Timestamp expiry;  // end of validity, in UTC
  std::string subject;
  std::string issuer;
  bool valid = false;
  long long daysLeft = 0;
};

// Writes "server.crt" (0644) and "server.key" (PKCS #8, 0600) into dir: an
// RSA 2048 key and a certificate for commonName valid for `years` calendar
// years from now.
Result<CertInfo> GenerateSelfSigned(const std::filesystem::path& dir, const std::string& commonName,
                                    int years);

// Reads the first PEM block of certPath as a certificate; keyPath is only
// reported back, never read.
Result<CertInfo> LoadCertInfo(const std::string& certPath, const std::string& keyPath);

bool CertificateExists(const std::string& certPath, const std::string& keyPath);

// Whole days from now until expiry, fraction dropped (negative once expired).
long long daysUntil(SysNanos expiry, SysNanos now);

}  // namespace quorvane::certs
