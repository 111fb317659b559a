/*
 * Converts zone and record values to JSON and back. Output adds members in a fixed order, which
 * Boost.JSON keeps, and leaves out certain empty ones. Input goes through decode(), which refuses
 * anything but an object, lets a function for the wanted type read the members through a
 * MemberReader, and returns the filled value or the first error. Stored forms and request bodies
 * share this path and differ in which members they read and require.
 */
#include "zones/model_json.hpp"

#include <boost/json/array.hpp>

#include "zones/member_reader.hpp"
#include "zones/record_data_json.hpp"

namespace quorvane::zones {
namespace json = boost::json;
namespace {

// Has no test for an absent time, so unlike putNonEmpty it writes the key in every case.
void putTime(json::object& out, std::string_view key, const OptionalTime& t) {
  out[key] = formatRFC3339(t);
}

void putNonEmpty(json::object& out, std::string_view key, std::string_view v) {
  if (!v.empty()) out[key] = v;
}

// The pointer leads into value and is good only as long as value lives.
Result<const json::object*> asObject(const json::value& value) {
  if (!value.is_object()) return fail("expected a JSON object");
  return &value.get_object();
}

template <class T, class Fill>
Result<T> decode(const json::value& value, Fill fill) {
  auto object = asObject(value);
  if (!object) return std::unexpected(object.error());
  MemberReader in(**object);
  // Starts from the type's own defaults, which stay for members that are missing or null:
  // DefaultTTL remains 0 and UseDefaults false.
  T out;
  // fill reports nothing itself. Errors gather in the reader, and finish() then returns the error
  // in place of the partly filled value.
  fill(in, out);
  return in.finish(std::move(out));
}

void readRecordItem(MemberReader& in, CreateRecordRequest& r, Required required) {
  // Read first, so a body that lacks both its zone and its record data is answered with "zone_id
  // is required".
  in.text("zone_id", r.ZoneID, required);
  readRecordData(in, r, required);
}

}  // namespace

json::object toJson(const Zone& zone) {
  json::object out;
  out["id"] = zone.ID;
  out["name"] = zone.Name;
  out["type"] = zone.Type;
  putNonEmpty(out, "description", zone.Description);
  out["status"] = zone.Status;
  putNonEmpty(out, "nameserver", zone.Nameserver);
  putNonEmpty(out, "admin_email", zone.AdminEmail);
  // 0 means unset and is left out; zoneFromJson turns the missing member back into 0, so the value
  // survives a round trip.
  if (zone.DefaultTTL != 0) out["default_ttl"] = zone.DefaultTTL;
  out["dnssec"] = zone.DNSSEC;
  putTime(out, "created_at", zone.CreatedAt);
  putTime(out, "updated_at", zone.UpdatedAt);
  return out;
}

namespace {

// Builds both record forms, so their members and order cannot drift apart. The zone and times are
// parameters because a plain DNSRecord has none; an empty zoneID drops "zone_id", but both times
// are still written.
json::object recordJson(const DNSRecord& record, std::string_view zoneID,
                        const OptionalTime& createdAt, const OptionalTime& updatedAt) {
  json::object out;
  putNonEmpty(out, "id", record.ID);
  putNonEmpty(out, "zone_id", zoneID);
  putRecordData(out, record);
  putTime(out, "created_at", createdAt);
  putTime(out, "updated_at", updatedAt);
  return out;
}

template <class List>
json::array arrayOf(const List& records) {
  json::array out;
  out.reserve(records.size());
  // The element type selects the toJson overload, so a list of StampedRecord keeps its zone IDs
  // and times.
  for (const auto& r : records) out.emplace_back(toJson(r));
  return out;
}

}  // namespace

json::object toJson(const DNSRecord& record) {
  return recordJson(record, {}, {}, {});
}

// Needs its own overload: a StampedRecord also converts to its DNSRecord base, and would then lose
// its zone and times in the output.
json::object toJson(const StampedRecord& record) {
  return recordJson(record, record.ZoneID, record.CreatedAt, record.UpdatedAt);
}

json::array toJson(const Records& records) {
  return arrayOf(records);
}

json::array toJson(const StampedRecords& records) {
  return arrayOf(records);
}

Result<Zone> zoneFromJson(const json::value& value) {
  // The order of reads decides which error is reported when several members are wrong, since the
  // first one sticks.
  return decode<Zone>(value, [](MemberReader& in, Zone& z) {
    in.text("id", z.ID);
    in.text("name", z.Name);
    in.text("type", z.Type);
    in.text("description", z.Description);
    in.text("status", z.Status);
    in.text("nameserver", z.Nameserver);
    in.text("admin_email", z.AdminEmail);
    in.integer("default_ttl", z.DefaultTTL);
    in.boolean("dnssec", z.DNSSEC);
    in.time("created_at", z.CreatedAt);
    in.time("updated_at", z.UpdatedAt);
  });
}

Result<StampedRecord> recordFromJson(const json::value& value) {
  return decode<StampedRecord>(value, [](MemberReader& in, StampedRecord& r) {
    in.text("id", r.ID);
    in.text("zone_id", r.ZoneID);
    readRecordData(in, r);
    in.time("created_at", r.CreatedAt);
    in.time("updated_at", r.UpdatedAt);
  });
}

Result<CreateZoneRequest> createZoneRequestFromJson(const json::value& value) {
  return decode<CreateZoneRequest>(value, [](MemberReader& in, CreateZoneRequest& r) {
    in.text("name", r.Name, Required::Yes);
    in.text("type", r.Type);
    in.text("description", r.Description);
    in.text("nameserver", r.Nameserver);
    in.text("admin_email", r.AdminEmail);
    in.integer("default_ttl", r.DefaultTTL);
    in.boolean("use_defaults", r.UseDefaults);
    in.text("nameserver_ip", r.NameserverIP);
  });
}

// No member is required, and a missing one reads the same as "" or 0, so the caller cannot tell
// "not sent" from "sent empty".
Result<UpdateZoneRequest> updateZoneRequestFromJson(const json::value& value) {
  return decode<UpdateZoneRequest>(value, [](MemberReader& in, UpdateZoneRequest& r) {
    in.text("description", r.Description);
    in.text("nameserver", r.Nameserver);
    in.text("admin_email", r.AdminEmail);
    in.integer("default_ttl", r.DefaultTTL);
    in.boolean("use_defaults", r.UseDefaults);
  });
}

Result<CreateRecordRequest> createRecordRequestFromJson(const json::value& value) {
  return decode<CreateRecordRequest>(value, [](MemberReader& in, CreateRecordRequest& r) {
    readRecordItem(in, r, Required::Yes);
  });
}

Result<CreateRecordRequest> recordItemFromJson(const json::value& value) {
  // Required::No lifts only the presence rule; a member of the wrong kind still fails the item.
  return decode<CreateRecordRequest>(
      value, [](MemberReader& in, CreateRecordRequest& r) { readRecordItem(in, r, Required::No); });
}

Result<UpdateRecordRequest> updateRecordRequestFromJson(const json::value& value) {
  return decode<UpdateRecordRequest>(value, [](MemberReader& in, UpdateRecordRequest& r) {
    readRecordData(in, r, Required::Yes);
  });
}

}  // namespace quorvane::zones
