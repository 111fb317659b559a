#pragma once
// JSON form of CertInfo: keys in the record's order.

#include <boost/json/object.hpp>

#include "access/certificates.hpp"

namespace quorvane::certs {

boost::json::object toJson(const CertInfo& info);

}  // namespace quorvane::certs
