#pragma once
// Zone template endpoints: list, create and delete.

#include "http/request.hpp"
#include "http/response.hpp"
#include "zones/templates.hpp"

namespace quorvane::api {

// GET /api/v1/templates
http::Response ListTemplates(const templates::Store& store, const http::Request& request);
// POST /api/v1/templates: 201 with the new template.
http::Response CreateTemplate(templates::Store& store, const http::Request& request);
// DELETE /api/v1/templates/:id
http::Response DeleteTemplate(templates::Store& store, const http::Request& request);

}  // namespace quorvane::api
