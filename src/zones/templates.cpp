/*
 * Provides record templates: a fixed built-in list and custom ones kept in a JSON file. Store
 * holds no list in memory; List, Create and Delete each load the file again, and the last two
 * write the whole list back. The mutex is held from load to save, as two overlapping changes could
 * otherwise each write a list without the other's. Create validates before it takes the lock, so a
 * refused template does not touch the file.
 */
#include "zones/templates.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <string_view>

#include "core/json.hpp"
#include "core/quote.hpp"
#include "store/file_backed.hpp"
#include "zones/templates_json.hpp"

namespace quorvane::templates {
namespace {

constexpr std::int64_t kTTL = 3600;
constexpr const char* kDMARC = "v=DMARC1; p=none; rua=mailto:dmarc-reports@example.com";

TemplateRecord rec(std::string name, std::string type, std::string value,
                   std::optional<std::int64_t> priority = std::nullopt) {
  // Filled by position, so the order must follow the members of TemplateRecord.
  return {std::move(name), std::move(type), std::move(value), kTTL, priority};
}

std::int64_t unixNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool nameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
         c == '-' || c == '_' || c == '.';
}

// The empty name is refused first, which front() and back() below rely on. The size is counted in
// bytes, the same as characters for the ASCII names that pass.
Result<void> checkName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength)
    return fail(ErrorKind::Invalid, fmt::format("name: must be 1 to {} characters, got {}",
                                                kMaxNameLength, name.size()));
  if (auto bad = std::ranges::find_if_not(name, nameCharacter); bad != name.end())
    return fail(ErrorKind::Invalid,
                "name: only letters, digits, blanks, '-', '_' and '.' are allowed, not " +
                    quoteText(std::string_view(&*bad, 1)));
  if (name.front() == ' ' || name.back() == ' ')
    return fail(ErrorKind::Invalid, "name: must not begin or end with a blank");
  return {};
}

}  // namespace

// The record count is checked before serializing, so an overlong list is refused without building
// its JSON. Create calls this while the ID is still empty, so the ID's characters are not part of
// the measured size.
Result<void> checkTemplate(const Template& candidate) {
  if (auto named = checkName(candidate.name); !named) return named;
  if (candidate.records.size() > kMaxRecords)
    return fail(ErrorKind::Invalid, fmt::format("records: at most {} records, got {}", kMaxRecords,
                                                candidate.records.size()));
  std::size_t bytes = json::serialize(toJson(candidate)).size();
  if (bytes > kMaxTemplateBytes)
    return fail(ErrorKind::Invalid, fmt::format("template: at most {} bytes as JSON, got {}",
                                                kMaxTemplateBytes, bytes));
  return {};
}

// Values the administrator gives when applying a template, written as
// {{name}}: the record checks refuse them as they stand, so a template
// applied without its values never publishes a stand-in.
constexpr const char* kWebAddress = "{{web_address}}";
constexpr const char* kMailAddress = "{{mail_address}}";

// Built once on first use and then shared; C++ makes that initialisation thread-safe. Delete
// recognises a built-in by its ID here. Hosts are written as "@" or a name without a dot, which
// the zone writer takes relative to the zone, so one template fits different zones.
const std::vector<Template>& builtins() {
  static const std::vector<Template> list{
      {"basic-web",
       "Basic Web",
       "A record at apex + www CNAME",
       true,
       {rec("@", "A", kWebAddress), rec("www", "CNAME", "@")}},
      {"email",
       "Email",
       "MX with its mail host + SPF TXT + DMARC TXT + DKIM key",
       true,
       {rec("@", "MX", "mail", 10), rec("mail", "A", kMailAddress),
        rec("@", "TXT", "v=spf1 mx ~all"), rec("_dmarc", "TXT", kDMARC),
        rec("mail._domainkey", "TXT", "v=DKIM1; k=rsa; p={{dkim_key}}")}},
      {"minimal", "Minimal", "SOA and NS defaults only \u2014 no extra records", true, {}},
      {"full-stack",
       "Full Stack",
       "Web (A, www) + Email (MX with its mail host, SPF, DMARC)",
       true,
       {rec("@", "A", kWebAddress), rec("www", "CNAME", "@"), rec("@", "MX", "mail", 10),
        rec("mail", "A", kMailAddress), rec("@", "TXT", "v=spf1 mx ~all"),
        rec("_dmarc", "TXT", kDMARC)}},
  };
  return list;
}

// An empty clock function falls back to the system clock; a caller can pass its own to get
// predictable IDs.
Store::Store(std::filesystem::path file, std::function<std::int64_t()> nanosClock)
    : file_(std::move(file)), clock_(nanosClock ? std::move(nanosClock) : unixNanos) {}

Result<std::vector<Template>> Store::loadCustom() const {
  auto list = store::loadStoreFile(file_, std::vector<Template>{}, [](std::string_view text) {
    return json::decodeArray<Template>(text, "templates file", decodeTemplate);
  });
  if (!list) return list;
  // Whatever flag the file holds, a template loaded from it is custom.
  for (auto& item : *list) item.builtin = false;
  return list;
}

// Writes the list as the file's whole content, so callers must pass every template they want kept.
Result<void> Store::saveCustom(const std::vector<Template>& custom) const {
  return store::writeStoreFile({file_, 0644}, json::serializeIndented(toJson(custom)));
}

Result<std::vector<Template>> Store::List() const {
  std::lock_guard lock(mutex_);
  auto custom = loadCustom();
  if (!custom) return std::unexpected(custom.error());
  // A copy, since the shared built-in list must stay as it is; custom templates follow it.
  std::vector<Template> all = builtins();
  std::move(custom->begin(), custom->end(), std::back_inserter(all));
  return all;
}

Result<Template> Store::Create(std::string name, std::string description,
                               std::vector<TemplateRecord> records) {
  if (name.empty()) return fail(ErrorKind::Invalid, "name is required");
  Template made{"", std::move(name), std::move(description), false, std::move(records)};
  if (auto checked = checkTemplate(made); !checked) return std::unexpected(checked.error());
  std::lock_guard lock(mutex_);
  auto custom = loadCustom();
  if (!custom) return std::unexpected(custom.error());
  // Two creations within one clock tick still get different IDs.
  lastID_ = std::max(clock_(), lastID_ + 1);
  // If the clock gives 500 while lastID_ is already 500, the ID is "custom-501"; the prefix keeps
  // it apart from the built-in IDs.
  made.id = "custom-" + std::to_string(lastID_);
  custom->push_back(made);
  // On a failed save the caller gets the error and no template, and this Store does not give out
  // the number again.
  if (auto saved = saveCustom(*custom); !saved) return std::unexpected(saved.error());
  return made;
}

Result<void> Store::Delete(const std::string& id) {
  const auto& fixed = builtins();
  // Needs no lock, because the built-in list is constant.
  if (std::ranges::any_of(fixed, [&](const Template& t) { return t.id == id; }))
    return fail(ErrorKind::Invalid, "cannot delete built-in template " + quoteText(id));
  std::lock_guard lock(mutex_);
  auto custom = loadCustom();
  if (!custom) return std::unexpected(custom.error());
  // With no match the call ends before the save, so the file is not rewritten.
  auto removed = std::erase_if(*custom, [&](const Template& t) { return t.id == id; });
  // Answered like the built-in refusal: a bad request, not a missing route.
  if (removed == 0) return fail(ErrorKind::Invalid, "template " + quoteText(id) + " not found");
  return saveCustom(*custom);
}

}  // namespace quorvane::templates
