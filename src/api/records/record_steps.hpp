#pragma once
// Steps the record-changing handlers share (single, bulk and restore):
// the answer for a missing zone, reading and writing the zone's records,
// the warning a stored change may carry, and the audit and webhook forms
// of a record. Handler files only; it brings in Boost.JSON.

#include <boost/json/object.hpp>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "api/zones/zone_service.hpp"
#include "core/error.hpp"
#include "http/response.hpp"
#include "observe/audit.hpp"
#include "observe/webhook.hpp"
#include "zones/model.hpp"
#include "zones/record_id.hpp"
#include "zones/zone_parser.hpp"

namespace quorvane::api {

class ZoneService;

// 404 {"error": message, "detail": detail, "code": "RECORD_NOT_FOUND"}.
Refusal recordMissing(std::string_view message, std::string_view detail);

// The position of the one record the ID names among the records as read:
// 404 "record not found" when none, 409 "RECORD_ID_AMBIGUOUS" when several.
std::expected<std::size_t, Refusal> recordAt(const zones::IDIndex& index, std::string_view id);

// The records' IDs as a listing will show them once written; a failure to
// read them back refuses the change, nothing is written.
std::expected<std::vector<std::string>, Refusal> listedIDsOf(const zones::Records& records,
                                                             std::string_view zone);

// Every record of a zone file, or why not all of them could be read.
Result<zones::ZoneParse> readZone(const std::filesystem::path& file);

// Keeps deleted records in the zone's trash; the text, when not empty, is
// the warning that they could not be kept.
std::string trashDeleted(ZoneService& service, const std::filesystem::path& mount,
                         const std::string& zone, const std::string& user,
                         const zones::Records& removed);

// The warnings of one stored change, the zone check's first and the
// reload's last, without the empty ones.
std::vector<std::string> warningsOf(std::initializer_list<std::string> warnings);

// The body with "warning" added for one warning, "warnings" for several.
http::Response answerWithWarnings(int status, boost::json::object body,
                                  const std::vector<std::string>& warnings);

// A new record of the data under its content ID, in `zone`, created and
// updated at `at`.
zones::StampedRecord stampedRecord(RecordData data, std::string zone, const Timestamp& at);

// Audit entry for a change of one record: zone, record name and type, the
// value as detail.
audit::Entry recordAuditEntry(std::string zone, const zones::DNSRecord& record);

// The "record" of record events; zone is "" for records read from a file.
webhooks::RecordPayload recordPayload(const zones::DNSRecord& record, std::string zone);

// The Unix time in nanoseconds as decimal text, for creation IDs.
std::string unixNanosText(const Timestamp& at);

}  // namespace quorvane::api
