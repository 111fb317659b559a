/*
 * Renders BindOptions as BIND configuration text. GenerateOptions only adds the `options { }`
 * frame around ManagedOptionLines, which writes the statements in a fixed order, so equal options
 * give equal text. Values go in unescaped, so they have to be validated before they get here.
 */
#include "bind/bind_options.hpp"

#include <fmt/format.h>

#include "sys/text.hpp"

namespace quorvane::bind {

BindOptions zeroOptions() {
  // Resets just the members whose default is not already empty, false or 0. A new member with
  // another default needs a line here too.
  BindOptions zero;
  zero.check_names.clear();
  zero.hide_version = false;
  zero.forward_mode.clear();
  zero.allow_recursion.clear();
  return zero;
}

namespace {

void appendList(std::string& text, const std::vector<std::string>& entries) {
  for (const auto& entry : entries) {
    std::string_view trimmed = sys::trimSpace(entry);
    // A blank entry would otherwise leave a bare ";" in the list.
    if (!trimmed.empty()) text += fmt::format("        {};\n", trimmed);
  }
}

}  // namespace

std::string GenerateOptions(const std::string& directory, const BindOptions& o) {
  return "options {\n" + ManagedOptionLines(directory, o) + "};\n";
}

std::string ManagedOptionLines(const std::string& directory, const BindOptions& o) {
  std::string text;
  text +=
      fmt::format("    directory \"{}\";\n\n", directory.empty() ? "/var/cache/bind" : directory);
  if (o.hide_version) text += "    version \"hidden\";\n";
  if (!o.check_names.empty()) text += fmt::format("    check-names master {};\n", o.check_names);
  text += "\n";
  // The forward mode is written only along with forwarders; without any, forward_mode has no
  // effect on the text.
  if (!o.forwarders.empty()) {
    text += "    forwarders {\n";
    appendList(text, o.forwarders);
    text += "    };\n";
    if (!o.forward_mode.empty()) text += fmt::format("    forward {};\n", o.forward_mode);
    text += "\n";
  }
  if (!o.allow_transfer.empty()) {
    text += "    allow-transfer {\n";
    appendList(text, o.allow_transfer);
    text += "    };\n";
  } else {
    // Written even for an empty list, so refusing transfers does not rest on BIND's own default.
    text += "    allow-transfer { none; };\n";
  }
  text += o.notify_secondaries ? "    notify yes;\n" : "    notify no;\n";
  text += "\n";
  // Zero or less means no limit, and the block is left out.
  if (o.rate_limit_rps > 0)
    text += fmt::format("    rate-limit {{\n        responses-per-second {};\n    }};\n",
                        o.rate_limit_rps);
  if (o.recursion_enabled) {
    text += "    recursion yes;\n";
    // Recursion can be on and still serve nobody: an empty value counts as "none" here.
    if (o.allow_recursion.empty() || o.allow_recursion == "none")
      text += "    allow-recursion { none; };\n";
    else
      text += fmt::format("    allow-recursion {{ {}; }};\n", o.allow_recursion);
  } else {
    text += "    recursion no;\n";
  }
  if (o.minimal_responses) text += "    minimal-responses yes;\n";
  return text;
}

}  // namespace quorvane::bind
