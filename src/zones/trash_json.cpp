/*
 * Maps trash entries to the stored JSON array and back. Reading goes element by element: a
 * MemberReader takes the text members and the shared record data, the deletion time is parsed
 * separately, and the first bad entry fails the whole list.
 */
#include "zones/trash_json.hpp"

#include <fmt/core.h>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "zones/member_reader.hpp"
#include "zones/record_data_json.hpp"

namespace quorvane::zones {
namespace {

using boost::json::object;

// The stored form allows an empty "deleted_at" for the zero time.
Result<OptionalTime> deletedAt(const object& entry) {
  const auto* member = entry.if_contains("deleted_at");
  if (member == nullptr || member->is_null()) return OptionalTime();
  if (!member->is_string()) return fail("\"deleted_at\" must be a string");
  if (member->get_string().empty()) return OptionalTime();
  auto parsed = parseRFC3339(member->get_string());
  if (!parsed) return fail("\"deleted_at\" is not an RFC 3339 time");
  return *parsed;
}

Result<DeletedRecord> decodeEntry(const boost::json::value& value) {
  // A null element becomes a blank entry and not an error. Having no time, it is dropped by the
  // next trimDeleted.
  if (value.is_null()) return DeletedRecord{};
  if (!value.is_object()) return fail("not a JSON object");
  const auto& o = value.get_object();
  DeletedRecord entry;
  MemberReader in(o, kStoredWording);
  in.text("id", entry.ID);
  readRecordData(in, entry);
  in.text("deleted_by", entry.DeletedBy);
  // The reader is asked for its outcome once, after all reads through it, so entry must not be
  // relied on before this check.
  if (auto read = in.outcome(); !read) return std::unexpected(read.error());
  auto at = deletedAt(o);
  if (!at) return std::unexpected(at.error());
  entry.DeletedAt = *at;
  return entry;
}

}  // namespace

boost::json::value toJson(const DeletedRecord& entry) {
  object o;
  o["id"] = entry.ID;
  putRecordData(o, entry);
  o["deleted_at"] = formatRFC3339(entry.DeletedAt);
  o["deleted_by"] = entry.DeletedBy;
  return o;
}

boost::json::value toJson(const DeletedRecords& entries) {
  boost::json::array list;
  for (const auto& entry : entries) list.push_back(toJson(entry));
  return list;
}

Result<DeletedRecords> deletedRecordsFromJson(const boost::json::value& value) {
  if (value.is_null()) return DeletedRecords{};
  if (!value.is_array()) return fail("not a JSON array");
  DeletedRecords entries;
  for (const auto& element : value.get_array()) {
    auto entry = decodeEntry(element);
    // The size is the zero-based index of the failing element, because each one before it was
    // pushed: a fault in the third element reads "entry 2".
    if (!entry) return failWrapped(fmt::format("entry {}", entries.size()), entry.error());
    entries.push_back(std::move(*entry));
  }
  return entries;
}

}  // namespace quorvane::zones
