#pragma once
// Zone templates: four built-in record sets and the administrator's own,
// kept in one JSON file. Templates are only stored and listed; a client
// applies one by creating its records.

#include <cstddef>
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

// What one template may hold: a name a list can show, records a zone can
// take, and a size the file and every listing can carry.
inline constexpr std::size_t kMaxNameLength = 64;
inline constexpr std::size_t kMaxRecords = 1000;
inline constexpr std::size_t kMaxTemplateBytes = 1 << 20;  // as compact JSON

// Why a template cannot be stored, naming the field: a name of 1 to 64
// letters, digits, blanks, '-', '_' or '.' (no blank at either end), at most
// 1,000 records, at most 1 MiB as compact JSON. The records' own data is checked
// by the record endpoints' rules, which live above this layer.
Result<void> checkTemplate(const Template& candidate);

// basic-web, email, minimal, full-stack, in that order.
const std::vector<Template>& builtins();

class Store {
 public:
  // nanosClock: Unix time in nanoseconds, for the IDs of new templates.
  explicit Store(std::filesystem::path file, std::function<std::int64_t()> nanosClock = {});

  // The built-in templates, then the custom ones in file order.
  Result<std::vector<Template>> List() const;
  // Refuses (Invalid) what checkTemplate refuses. Templates already in the
  // file are listed as they are, whatever they hold.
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
