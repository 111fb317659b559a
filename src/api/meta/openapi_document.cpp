#include "api/meta/openapi_document.hpp"

#include <cstddef>
#include <string>

// The path comes from CMake, which also rebuilds this object when the file changes.
__asm__(".section .rodata\n.balign 16\nquorvane_openapi_json:\n.incbin \"" QUORVANE_OPENAPI_FILE
        "\"\nquorvane_openapi_json_end:\n.byte 0\n.previous\n");
extern "C" const char quorvane_openapi_json[];
extern "C" const char quorvane_openapi_json_end[];

namespace quorvane::api {

std::string_view openapiDocument() {
  return {quorvane_openapi_json,
          static_cast<std::size_t>(quorvane_openapi_json_end - quorvane_openapi_json)};
}

http::Response OpenAPIDocument(http::Request&) {
  return http::Response::jsonText(200, std::string(openapiDocument()));
}

}  // namespace quorvane::api
