#pragma once
// Zone templates: four built-in record sets and the administrator's own,
// kept in one JSON file. Templates are only stored and listed; a client
// applies one by creating its records.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"

namespace quorvane::templates {

struct TemplateRecord {
  std::string name;  // relative owner, "@" for the apex
  std::string type;
  std::string value;
  std::int64_t ttl = 0;
  std::optional<std::int64_t> priority{};

  friend bool operator==(const TemplateRecord&, const TemplateRecord&) = default;
};

struct Template {
  std::string id;
  std::string name;
  std::string description;
  bool builtin = false;
  std::vector<TemplateRecord> records;

  friend bool operator==(const Template&, const Template&) = default;
};

// basic-web, email, minimal, full-stack, in that order.
const std::vector<Template>& builtins();

class Store {
 public:
  // nanosClock: Unix time in nanoseconds, for the IDs of new templates.
  explicit Store(std::filesystem::path file, std::function<std::int64_t()> nanosClock = {});

  // The built-in templates, then the custom ones in file order.
  Result<std::vector<Template>> List() const;
  Result<Template> Create(std::string name, std::string description,
                          std::vector<TemplateRecord> records);
  Result<void> Delete(const std::string& id);

 private:
  Result<std::vector<Template>> loadCustom() const;
  Result<void> saveCustom(const std::vector<Template>& custom) const;

  std::filesystem::path file_;
  std::function<std::int64_t()> clock_;
  mutable std::mutex mutex_;
  std::int64_t lastID_ = 0;
};

}  // namespace quorvane::templates
