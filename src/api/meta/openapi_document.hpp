#pragma once
// The API's OpenAPI 3.1 document (src/api/meta/openapi.json), compiled into
// the executable so the running service always describes its own routes.

#include <string_view>

#include "http/request.hpp"
#include "http/response.hpp"

namespace quorvane::api {

std::string_view openapiDocument();

// GET /api/v1/openapi.json
http::Response OpenAPIDocument(http::Request& request);

}  // namespace quorvane::api
