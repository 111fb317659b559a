#pragma once
// Appending record data to a zone file being rendered, without temporaries.

#include <string>

#include "zones/model.hpp"

namespace quorvane::zones {

void appendValue(std::string& out, const DNSRecord& record);
void appendTXT(std::string& out, std::string_view text);
void appendFqdn(std::string& out, std::string_view name);
void appendNumber(std::string& out, int64_t n);

}  // namespace quorvane::zones
