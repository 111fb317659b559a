#pragma once
// Rendering a whole zone file from the SOA properties and the records, and
// replacing the file atomically with a fresh serial.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "zones/model.hpp"
#include "zones/serial.hpp"

namespace quorvane::zones {

// Fills Nameserver, AdminEmail and DefaultTTL that are empty or 0 from the
// existing file, renders with the next serial and replaces the file. A
// value holding a line break or another control character (tab aside) is
// refused before anything is written.
Result<void> WriteZone(const std::filesystem::path& mountPoint, Zone& zone, const Records& records,
                       CalendarDate today = todayLocal());

std::string renderZoneFile(const Zone& zone, const Records& records, std::string_view currentSerial,
                           CalendarDate today);

// Refuses what would break the file's line structure.
Result<void> checkRenderable(const Zone& zone, const Records& records);

// Record data as written in the file.
std::string formatValue(const DNSRecord& record);
std::string formatTXT(std::string_view text);
std::string txtEscape(std::string_view text);
std::string soaRname(std::string_view email);
std::string fqdn(std::string_view name);

// Removes the zone directory and everything in it; a missing one is fine.
Result<void> DeleteZone(const std::filesystem::path& mountPoint, std::string_view zone);

}  // namespace quorvane::zones
