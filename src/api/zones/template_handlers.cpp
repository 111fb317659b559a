#include "api/zones/template_handlers.hpp"

#include <fmt/format.h>

#include "api/common/json_response.hpp"
#include "api/common/request_body.hpp"
#include "api/records/record_input.hpp"
#include "zones/templates_json.hpp"

namespace quorvane::api {
namespace {

struct CreateTemplateRequest {
  std::string name;
  std::string description;
  std::vector<templates::TemplateRecord> records;
};

// Returns at the first field that cannot be read, with that error as it came; CreateTemplate gives
// it the Invalid kind. An empty name gets through here and is refused there with its own message.
Result<CreateTemplateRequest> bindCreate(std::string_view text) {
  auto body = RequestBody::parse(text);
  if (!body) return std::unexpected(body.error());
  auto name = body->text("name");
  if (!name) return std::unexpected(name.error());
  auto description = body->text("description");
  if (!description) return std::unexpected(description.error());
  auto records = templates::decodeRecords(body->raw("records"));
  if (!records) return std::unexpected(records.error());
  return CreateTemplateRequest{std::move(*name), std::move(*description), std::move(*records)};
}

// A value with the {{name}} values a client asks for when applying,
// given a stand-in of the record's shape so the rest of it can be checked.
std::string withStandIns(const std::string& type, std::string value) {
  for (auto open = value.find("{{"); open != std::string::npos; open = value.find("{{", open)) {
    auto close = value.find("}}", open);
    if (close == std::string::npos) break;
    bool whole = open == 0 && close + 2 == value.size();
    std::string standIn = whole && type == "A"      ? "192.0.2.1"
                          : whole && type == "AAAA" ? "2001:db8::1"
                                                    : "x";
    value.replace(open, close + 2 - open, standIn);
    open += standIn.size();
  }
  return value;
}

// Each record as the record endpoints would take it once its values are
// given, so a template applied through them stores every record it holds.
Result<void> checkRecords(const std::vector<templates::TemplateRecord>& records) {
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto& r = records[i];
    // The check runs on a copy, so the template keeps its records and placeholders as sent.
    RecordData data{.Name = r.name,
                    .Type = r.type,
                    .Value = withStandIns(upperAscii(r.type), r.value),
                    .TTL = r.ttl,
                    .Priority = r.priority};
    // The first bad record ends the check, and its index goes into the message: a fault in the
    // second record is reported under "records[1]".
    if (auto settled = settleRecordInput(data); !settled)
      return failWrapped(fmt::format("records[{}]", i), settled.error());
  }
  return {};
}

}  // namespace

http::Response ListTemplates(const templates::Store& store, const http::Request&) {
  auto list = store.List();
  if (!list) return errorAnswer("failed to list templates", list.error());
  return answerValue(200, templates::toJson(*list));
}

http::Response CreateTemplate(templates::Store& store, const http::Request& request) {
  auto input = bindCreate(request.body);
  if (!input) return errorAnswer("invalid request", asKind(ErrorKind::Invalid, input.error()));
  if (input->name.empty()) return errorAnswer("name is required", Error{"", ErrorKind::Invalid});
  // A copy, because the fields of input are still needed: checkRecords reads them and store.Create
  // takes them over.
  templates::Template candidate{
      .name = input->name, .description = input->description, .records = input->records};
  if (auto bounded = templates::checkTemplate(candidate); !bounded)
    return invalidAnswer("invalid template", bounded.error());
  if (auto checked = checkRecords(input->records); !checked)
    return invalidAnswer("invalid template", checked.error());
  auto created = store.Create(std::move(input->name), std::move(input->description),
                              std::move(input->records));
  if (!created) return errorAnswer("failed to create template", created.error());
  return answerValue(201, templates::toJson(*created));
}

http::Response DeleteTemplate(templates::Store& store, const http::Request& request) {
  if (auto deleted = store.Delete(request.param("id")); !deleted)
    return errorAnswer("failed to delete template", deleted.error());
  return answerMessage(200, "template deleted");
}

}  // namespace quorvane::api
