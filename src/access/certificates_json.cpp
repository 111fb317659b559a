/*
 * Copies a certificate record into a JSON object field by field, with the expiry turned into RFC
 * 3339 text.
 */
#include "access/certificates_json.hpp"

namespace quorvane::certs {

boost::json::object toJson(const CertInfo& info) {
  boost::json::object out;
  out["cert_path"] = info.certPath;
  out["key_path"] = info.keyPath;
  out["expiry"] = formatRFC3339(info.expiry);
  out["subject"] = info.subject;
  out["issuer"] = info.issuer;
  out["valid"] = info.valid;
  out["days_left"] = info.daysLeft;
  return out;
}

}  // namespace quorvane::certs
