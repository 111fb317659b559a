/*
 * Checks the configuration text that a secondary needs to follow the catalog, for BIND and for
 * Knot. One test pins the BIND text exactly. The other two place the snippets in a minimal
 * configuration and have named-checkconf and knotc judge it, so both programs must be installed.
 */
#include "replication/snippets.hpp"

#include <gtest/gtest.h>

#include "scratch.hpp"
#include "sys/process.hpp"

namespace quorvane::replication {
namespace {

const TsigKey kKey{"quorvane-ns2", "hmac-sha256", "K91FI82NGKWu54xHKETMLh0wVxVH5NeflAJAYHubo+c="};

// Gives an empty string on success, otherwise the failure text and the captured output, so that
// comparing with "" prints the tool's own complaint. The second look at result avoids reading
// output from a run that gave none.
std::string ran(std::vector<std::string> argv) {
  auto result = sys::run({.argv = std::move(argv), .capture = sys::Capture::Combined});
  return result && result->ok() ? ""
                                : sys::failureText(result) + " " + (result ? result->output : "");
}

struct Case {
  std::vector<std::string> primaries;
  std::string catalog;
};
// The second row adds an IPv6 primary, so the snippets must handle several primaries and an
// address with colons.
const Case kCases[] = {
    {{"192.0.2.1"}, "catalog.quorvane.invalid"},
    {{"192.0.2.1", "2001:db8::53"}, "catalog.example.net"},
};

TEST(Snippets, BindTextIsWhatTheSecondaryAdds) {
  auto snippet = bindSnippet({"catalog.quorvane.invalid", {"192.0.2.1"}}, kKey);
  EXPECT_EQ(snippet.options,
            "catalog-zones {\n"
            "    zone \"catalog.quorvane.invalid\" default-primaries { 192.0.2.1 key "
            "\"quorvane-ns2\"; };\n"
            "};\n");
  EXPECT_EQ(snippet.statements,
            "key \"quorvane-ns2\" {\n"
            "    algorithm hmac-sha256;\n"
            "    secret \"K91FI82NGKWu54xHKETMLh0wVxVH5NeflAJAYHubo+c=\";\n"
            "};\n"
            "server 192.0.2.1 {\n"
            "    keys { \"quorvane-ns2\"; };\n"
            "};\n"
            "zone \"catalog.quorvane.invalid\" {\n"
            "    type secondary;\n"
            "    file \"catalog.quorvane.invalid.db\";\n"
            "    primaries { 192.0.2.1 key \"quorvane-ns2\"; };\n"
            "};\n");
}

TEST(Snippets, BindSnippetPassesNamedCheckconfInAMinimalConfiguration) {
  for (const auto& c : kCases) {
    testing::ScratchDir dir;
    auto snippet = bindSnippet({c.catalog, c.primaries}, kKey);
    auto conf = dir.path() / "named.conf";
    // The snippet comes in two parts because catalog-zones belongs inside the options block, while
    // the key, server and zone statements must follow its closing brace.
    testing::writeText(conf, "options {\n    directory \"" + dir.path().string() + "\";\n" +
                                 snippet.options + "};\n" + snippet.statements);
    EXPECT_EQ(ran({"named-checkconf", conf.string()}), "") << testing::readText(conf);
  }
}

TEST(Snippets, KnotSnippetPassesKnotcConfCheck) {
  for (const auto& c : kCases) {
    testing::ScratchDir dir;
    auto conf = dir.path() / "knot.conf";
    // Pointing the database at the scratch directory keeps the check away from the system's own
    // Knot storage.
    testing::writeText(
        conf, "server:\n  listen: 127.0.0.1@5353\n\ndatabase:\n  storage: " + dir.path().string() +
                  "\n\n" + knotSnippet({c.catalog, c.primaries}, kKey));
    EXPECT_EQ(ran({"knotc", "-c", conf.string(), "conf-check"}), "") << testing::readText(conf);
  }
}

}  // namespace
}  // namespace quorvane::replication
