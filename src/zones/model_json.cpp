#include "zones/model_json.hpp"

#include <fmt/format.h>

#include <boost/json/array.hpp>

namespace quorvane::zones {
namespace json = boost::json;
namespace {

void putTime(json::object& out, std::string_view key, const OptionalTime& t) {
  out[key] = formatRFC3339(t);
}

void putOptional(json::object& out, std::string_view key, const std::optional<int64_t>& v) {
  if (v) out[key] = *v;
}

void putNonEmpty(json::object& out, std::string_view key, const std::string& v) {
  if (!v.empty()) out[key] = v;
}

// Reads members of one object; the first problem sticks and later reads do
// nothing, so a decoder reads as a flat list of members.
class MemberReader {
 public:
  explicit MemberReader(const json::object& object) : object_(object) {}

  void text(std::string_view key, std::string& out, bool required = false) {
    const json::value* v = present(key);
    if (v) {
      if (!v->is_string()) return mistake(fmt::format("{}: expected a string", key));
      out = std::string(v->get_string());
    }
    if (required && out.empty()) mistake(fmt::format("{} is required", key));
  }

  void integer(std::string_view key, int64_t& out) {
    if (const json::value* v = present(key)) {
      if (auto n = toInteger(*v))
        out = *n;
      else
        mistake(fmt::format("{}: expected an integer", key));
    }
  }

  void optionalInteger(std::string_view key, std::optional<int64_t>& out) {
    if (const json::value* v = present(key)) {
      if (auto n = toInteger(*v))
        out = *n;
      else
        mistake(fmt::format("{}: expected an integer", key));
    }
  }

  void boolean(std::string_view key, bool& out) {
    if (const json::value* v = present(key)) {
      if (v->is_bool())
        out = v->get_bool();
      else
        mistake(fmt::format("{}: expected a boolean", key));
    }
  }

  void time(std::string_view key, OptionalTime& out) {
    const json::value* v = present(key);
    if (!v) return;
    auto parsed = v->is_string() ? parseRFC3339(v->get_string()) : std::nullopt;
    if (parsed)
      out = *parsed;
    else
      mistake(fmt::format("{}: expected an RFC 3339 time", key));
  }

  template <class T>
  Result<T> finish(T value) const {
    if (error_) return std::unexpected(*error_);
    return value;
  }

 private:
  // A member that is missing or null leaves the field as it was.
  const json::value* present(std::string_view key) const {
    if (error_) return nullptr;
    const json::value* v = object_.if_contains(key);
    return (v && !v->is_null()) ? v : nullptr;
  }

  static std::optional<int64_t> toInteger(const json::value& v) {
    if (v.is_int64()) return v.get_int64();
    if (v.is_uint64() && v.get_uint64() <= uint64_t(INT64_MAX)) return int64_t(v.get_uint64());
    return std::nullopt;
  }

  void mistake(std::string text) {
    if (!error_) error_ = Error{std::move(text)};
  }

  const json::object& object_;
  std::optional<Error> error_;
};

Result<const json::object*> asObject(const json::value& value) {
  if (!value.is_object()) return fail("expected a JSON object");
  return &value.get_object();
}

template <class T, class Fill>
Result<T> decode(const json::value& value, Fill fill) {
  auto object = asObject(value);
  if (!object) return std::unexpected(object.error());
  MemberReader in(**object);
  T out;
  fill(in, out);
  return in.finish(std::move(out));
}

void readRecordItem(MemberReader& in, CreateRecordRequest& r, bool required) {
  in.text("zone_id", r.ZoneID, required);
  in.text("name", r.Name, required);
  in.text("type", r.Type, required);
  in.text("value", r.Value, required);
  in.integer("ttl", r.TTL);
  in.optionalInteger("priority", r.Priority);
  in.optionalInteger("weight", r.Weight);
  in.optionalInteger("port", r.Port);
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
  if (zone.DefaultTTL != 0) out["default_ttl"] = zone.DefaultTTL;
  out["dnssec"] = zone.DNSSEC;
  putTime(out, "created_at", zone.CreatedAt);
  putTime(out, "updated_at", zone.UpdatedAt);
  return out;
}

json::object toJson(const DNSRecord& record) {
  json::object out;
  putNonEmpty(out, "id", record.ID);
  putNonEmpty(out, "zone_id", record.ZoneID);
  out["name"] = record.Name;
  out["type"] = record.Type;
  out["value"] = record.Value;
  out["ttl"] = record.TTL;
  putOptional(out, "priority", record.Priority);
  putOptional(out, "weight", record.Weight);
  putOptional(out, "port", record.Port);
  putTime(out, "created_at", record.CreatedAt);
  putTime(out, "updated_at", record.UpdatedAt);
  return out;
}

json::array toJson(const Records& records) {
  json::array out;
  out.reserve(records.size());
  for (const auto& r : records) out.emplace_back(toJson(r));
  return out;
}

Result<Zone> zoneFromJson(const json::value& value) {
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

Result<DNSRecord> recordFromJson(const json::value& value) {
  return decode<DNSRecord>(value, [](MemberReader& in, DNSRecord& r) {
    in.text("id", r.ID);
    in.text("zone_id", r.ZoneID);
    in.text("name", r.Name);
    in.text("type", r.Type);
    in.text("value", r.Value);
    in.integer("ttl", r.TTL);
    in.optionalInteger("priority", r.Priority);
    in.optionalInteger("weight", r.Weight);
    in.optionalInteger("port", r.Port);
    in.time("created_at", r.CreatedAt);
    in.time("updated_at", r.UpdatedAt);
  });
}

Result<CreateZoneRequest> createZoneRequestFromJson(const json::value& value) {
  return decode<CreateZoneRequest>(value, [](MemberReader& in, CreateZoneRequest& r) {
    in.text("name", r.Name, true);
    in.text("type", r.Type);
    in.text("description", r.Description);
    in.text("nameserver", r.Nameserver);
    in.text("admin_email", r.AdminEmail);
    in.integer("default_ttl", r.DefaultTTL);
    in.boolean("use_defaults", r.UseDefaults);
  });
}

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
  return decode<CreateRecordRequest>(
      value, [](MemberReader& in, CreateRecordRequest& r) { readRecordItem(in, r, true); });
}

Result<CreateRecordRequest> recordItemFromJson(const json::value& value) {
  return decode<CreateRecordRequest>(
      value, [](MemberReader& in, CreateRecordRequest& r) { readRecordItem(in, r, false); });
}

Result<UpdateRecordRequest> updateRecordRequestFromJson(const json::value& value) {
  return decode<UpdateRecordRequest>(value, [](MemberReader& in, UpdateRecordRequest& r) {
    in.text("name", r.Name, true);
    in.text("type", r.Type, true);
    in.text("value", r.Value, true);
    in.integer("ttl", r.TTL);
    in.optionalInteger("priority", r.Priority);
    in.optionalInteger("weight", r.Weight);
    in.optionalInteger("port", r.Port);
  });
}

}  // namespace quorvane::zones
