/*
 * Pins the text GenerateOptions renders, the values ValidateOptions accepts, the JSON form of
 * BindOptions and the way OptionsStore keeps them on disk. Rendered text is compared literally, so
 * indentation and blank lines are part of the contract. Two starting points matter: a
 * default-constructed BindOptions and zeroOptions(), which stands for absent JSON keys and renders
 * differently. The store test joins the pieces, since a saved struct must reload equal and the
 * written options file must match the generator's own output.
 */
#include "bind/bind_options.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "bind/bind_options_json.hpp"
#include "bind/options_store.hpp"
#include "core/json.hpp"
#include "support/process_scratch.hpp"

namespace quorvane::bind {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(GenerateOptions, DefaultsGiveTheDocumentedText) {
  EXPECT_EQ(GenerateOptions("/var/cache/bind", BindOptions{}),
            "options {\n"
            "    directory \"/var/cache/bind\";\n"
            "\n"
            "    version \"hidden\";\n"
            "    check-names master warn;\n"
            "\n"
            "    allow-transfer { none; };\n"
            "    notify no;\n"
            "\n"
            "    recursion no;\n"
            "};\n");
  // An empty directory falls back to /var/cache/bind. The store test at the end depends on this,
  // because it builds its store with an empty directory.
  EXPECT_EQ(GenerateOptions("", BindOptions{}), GenerateOptions("/var/cache/bind", BindOptions{}));
}

TEST(GenerateOptions, EveryOptionInItsPlace) {
  BindOptions o;
  o.forwarders = {" 192.0.2.1 ", "2001:db8::1"};
  o.forward_mode = "only";
  o.allow_transfer = {"10.0.0.0/8", "  ", "key xfr"};
  o.notify_secondaries = true;
  o.rate_limit_rps = 15;
  o.recursion_enabled = true;
  o.allow_recursion = "10.0.0.0/8";
  o.minimal_responses = true;
  // An empty check_names removes its line altogether, so in the expected text the version line is
  // followed directly by the blank line before the forwarders.
  o.check_names = "";
  EXPECT_EQ(GenerateOptions("/srv/named", o),
            "options {\n"
            "    directory \"/srv/named\";\n"
            "\n"
            "    version \"hidden\";\n"
            "\n"
            "    forwarders {\n"
            "        192.0.2.1;\n"
            "        2001:db8::1;\n"
            "    };\n"
            "    forward only;\n"
            "\n"
            "    allow-transfer {\n"
            "        10.0.0.0/8;\n"
            "        key xfr;\n"
            "    };\n"
            "    notify yes;\n"
            "\n"
            "    rate-limit {\n"
            "        responses-per-second 15;\n"
            "    };\n"
            "    recursion yes;\n"
            "    allow-recursion { 10.0.0.0/8; };\n"
            "    minimal-responses yes;\n"
            "};\n");
}

TEST(GenerateOptions, EdgeCases) {
  struct Case {
    std::string name;
    BindOptions options;
    // `has` must occur in the text and `hasNot` must not; an empty string switches that half of
    // the check off.
    std::string has, hasNot;
  };
  BindOptions blanks;
  // The list has entries, though blank ones, so the forwarders block is still written, with
  // nothing inside and a "forward first" line after it.
  blanks.forwarders = {" ", ""};
  BindOptions modeOnly;
  // A forward mode counts only together with forwarders. Searching for "forward" rules out both
  // the block and the mode line.
  modeOnly.forward_mode = "only";
  BindOptions negative;
  // A negative rate turns limiting off instead of being printed.
  negative.rate_limit_rps = -5;
  BindOptions recursionNone;
  // Recursion switched on with allow_recursion left at its default must render as "none", so that
  // enabling it alone opens it to nobody.
  recursionNone.recursion_enabled = true;
  BindOptions recursionOff;
  // allow_recursion is left out while recursion is off, even when it holds a value.
  recursionOff.allow_recursion = "any";
  // With zero values neither version nor check-names is written, but the blank lines around them
  // stay, hence the two empty lines after the directory.
  BindOptions zero = zeroOptions();
  const Case cases[] = {
      {"blank forwarders", blanks, "    forwarders {\n    };\n    forward first;\n\n", ""},
      {"mode without forwarders", modeOnly, "", "forward"},
      {"negative rate", negative, "", "rate-limit"},
      {"recursion none", recursionNone, "    recursion yes;\n    allow-recursion { none; };\n", ""},
      {"recursion off", recursionOff, "    recursion no;\n};\n", "allow-recursion"},
      {"zero values", zero,
       "\"/var/cache/bind\";\n\n\n    allow-transfer { none; };\n    notify no;", "version"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = GenerateOptions("/var/cache/bind", c.options);
    if (!c.has.empty()) {
      EXPECT_THAT(text, HasSubstr(c.has));
    }
    // The guard is needed because every string contains the empty string, so Not(HasSubstr(""))
    // would fail for each case that leaves hasNot empty.
    if (!c.hasNot.empty()) {
      EXPECT_THAT(text, Not(HasSubstr(c.hasNot)));
    }
  }
}

TEST(ValidateOptions, RefusesWhatIsNotTheOptionsValue) {
  struct Case {
    std::string name;
    // A lambda without captures converts to this plain function pointer. Each one edits a fresh
    // default BindOptions, so a refusal can come only from the field it touches.
    void (*change)(BindOptions&);
    bool ok;
  };
  // The generator writes these values unquoted, so one holding ";" or "}" would end its statement
  // and begin another: "warn; recursion yes" would render as two. The refused prefix 33 is one
  // more than the 32 bits of an IPv4 address.
  const Case cases[] = {
      {"defaults", [](BindOptions&) {}, true},
      {"check_names fail", [](BindOptions& o) { o.check_names = "fail"; }, true},
      {"check_names other", [](BindOptions& o) { o.check_names = "warn; recursion yes"; }, false},
      {"forward_mode empty", [](BindOptions& o) { o.forward_mode = ""; }, true},
      {"forward_mode other", [](BindOptions& o) { o.forward_mode = "last"; }, false},
      {"forwarder with port", [](BindOptions& o) { o.forwarders = {"192.0.2.1 port 5353"}; }, true},
      {"forwarder v6",
       [](BindOptions& o) {
         // The blank second entry is accepted, which agrees with the generator dropping blanks.
         o.forwarders = {"2001:db8::53", ""};
       },
       true},
      {"forwarder name", [](BindOptions& o) { o.forwarders = {"dns.example"}; }, false},
      {"forwarder port 0", [](BindOptions& o) { o.forwarders = {"192.0.2.1 port 0"}; }, false},
      {"forwarder braces", [](BindOptions& o) { o.forwarders = {"1.1.1.1; }; include \"/x\""}; },
       false},
      {"transfer elements",
       [](BindOptions& o) {
         // Accepted forms: address match names, a network negated by "!", an address with a space
         // after the "!", and a key name that may end in a dot.
         o.allow_transfer = {"any", "!10.0.0.0/8", "! 192.0.2.7", "localnets", "key xfr-key."};
       },
       true},
      {"transfer bad prefix", [](BindOptions& o) { o.allow_transfer = {"10.0.0.0/33"}; }, false},
      {"transfer line break", [](BindOptions& o) { o.allow_transfer = {"any\n"}; }, false},
      {"transfer key quote", [](BindOptions& o) { o.allow_transfer = {"key \"x\""}; }, false},
      {"recursion network", [](BindOptions& o) { o.allow_recursion = "192.0.2.0/24"; }, true},
      {"recursion empty", [](BindOptions& o) { o.allow_recursion = ""; }, true},
      {"recursion two", [](BindOptions& o) { o.allow_recursion = "any; 10.0.0.1"; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BindOptions o;
    c.change(o);
    // Only acceptance or refusal is compared; the wording of the error is left open.
    EXPECT_EQ(ValidateOptions(o).has_value(), c.ok);
  }
}

TEST(OptionsJson, AbsentKeysTakeZeroValuesAndNullListsAreEmpty) {
  // Keys missing from the object take zero values, not the struct's defaults, so check_names
  // becomes "" although a default struct renders "warn". A null list decodes as an empty one.
  auto decoded = optionsFromJson(*json::parse(R"({"forwarders":null,"hide_version":true})"));
  ASSERT_TRUE(decoded);
  BindOptions expected = zeroOptions();
  expected.hide_version = true;
  EXPECT_EQ(*decoded, expected);
  // Serializing writes every key in a fixed order, and the list that came in as null goes out as
  // [].
  EXPECT_EQ(json::serialize(toJson(*decoded)),
            R"({"check_names":"","hide_version":true,"forwarders":[],"forward_mode":"",)"
            R"("allow_transfer":[],"notify_secondaries":false,"rate_limit_rps":0,)"
            R"("recursion_enabled":false,"allow_recursion":"","minimal_responses":false})");
  // A number given as a string is an error instead of being converted, and the message has to name
  // the key at fault.
  auto wrong = optionsFromJson(*json::parse(R"({"rate_limit_rps":"10"})"));
  ASSERT_FALSE(wrong);
  EXPECT_THAT(wrong.error().message, HasSubstr("rate_limit_rps"));
}

TEST(OptionsStore, LoadSaveAndOptionsFile) {
  auto dir = test_support::processScratchDir() / "options-store";
  // Clears what an earlier run may have left, since the first Load has to meet a missing file.
  std::filesystem::remove_all(dir);
  OptionsStore store(dir / "svc/bind-options.json", "");
  // A missing file is a normal start: defaults and no error. Compare the broken file further down,
  // which also gives defaults but sets the error, so only the second element tells the two apart.
  auto [missing, noError] = store.Load();
  EXPECT_EQ(missing, BindOptions{});
  EXPECT_FALSE(noError);

  BindOptions changed;
  changed.forwarders = {"192.0.2.1"};
  // The test never creates the svc directory, so the store has to make it for the save to succeed.
  ASSERT_TRUE(store.Save(changed));
  // Mode 0644 lets the owner write and everyone else read.
  EXPECT_EQ(std::filesystem::status(dir / "svc/bind-options.json").permissions(),
            std::filesystem::perms(0644));
  EXPECT_EQ(store.Load().first, changed);

  std::ofstream(dir / "svc/bind-options.json") << "{not json";
  auto [broken, error] = store.Load();
  EXPECT_EQ(broken, BindOptions{});
  EXPECT_TRUE(error);

  std::filesystem::create_directories(dir / "bind");
  // Unlike svc above, the target directory is made by the test beforehand. The store picks the
  // file name named.conf.options itself.
  ASSERT_TRUE(store.WriteOptionsFile(dir / "bind", changed));
  std::ifstream in(dir / "bind/named.conf.options");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, GenerateOptions("/var/cache/bind", changed));
}

}  // namespace
}  // namespace quorvane::bind
