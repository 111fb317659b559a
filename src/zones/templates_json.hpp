#pragma once
// JSON form of zone templates: keys in definition order, "priority" only
// when set.

#include <boost/json/value.hpp>
#include <vector>

#include "core/error.hpp"
#include "zones/templates.hpp"

namespace quorvane::templates {

boost::json::value toJson(const Template& item);
boost::json::value toJson(const std::vector<Template>& list);

// A record list as a client sends it; null or absent is empty.
Result<std::vector<TemplateRecord>> decodeRecords(const boost::json::value* value);
Result<Template> decodeTemplate(const boost::json::value& value);

}  // namespace quorvane::templates
