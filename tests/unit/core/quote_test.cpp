/*
 * Pins the exact text that the two quoting functions give, through one table of strings and one of
 * single characters, and then checks the UTF-8 decoder on its own. The tables differ in which
 * quote mark is escaped and in how invalid input is shown.
 */
#include "core/quote.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvane {
namespace {

struct TextCase {
  std::string input;
  std::string quoted;
};

class QuoteTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(QuoteTextTest, QuotesAsErrorMessagesShowIt) {
  EXPECT_EQ(quoteText(GetParam().input), GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuoteTextTest,
    testing::Values(TextCase{"Mail", "\"Mail\""}, TextCase{"exa mple", "\"exa mple\""},
                    TextCase{"", "\"\""}, TextCase{"say \"hi\"", R"("say \"hi\"")"},
                    TextCase{"a\\b", R"("a\\b")"}, TextCase{"it's", "\"it's\""},
                    TextCase{"line\nbreak\r\t", R"("line\nbreak\r\t")"},
                    TextCase{"\a\b\f\v", R"("\a\b\f\v")"},
                    TextCase{std::string("nul\0x", 5), R"("nul\x00x")"},
                    TextCase{"\x1b[31m\x7f", R"("\x1b[31m\x7f")"},
                    // Non-ASCII letters are printable and kept whole.
                    TextCase{"caf\xc3\xa9", "\"caf\xc3\xa9\""},
                    TextCase{"\xe6\x97\xa5\xf0\x9f\x98\x80", "\"\xe6\x97\xa5\xf0\x9f\x98\x80\""},
                    // C1 control, soft hyphen, no-break space, zero-width space, BOM.
                    TextCase{"\xc2\x85", R"("\u0085")"}, TextCase{"\xc2\xad", R"("\u00ad")"},
                    TextCase{"\xc2\xa0", R"("\u00a0")"}, TextCase{"\xe2\x80\x8b", R"("\u200b")"},
                    TextCase{"\xef\xbb\xbf", R"("\ufeff")"},
                    // Line and paragraph separators would break a log line too.
                    TextCase{"\xe2\x80\xa8\xe2\x80\xa9", R"("\u2028\u2029")"},
                    TextCase{"\xf3\xa0\x80\x81", R"("\U000e0001")"},
                    // Broken UTF-8: each offending byte on its own.
                    TextCase{"\xff", R"("\xff")"}, TextCase{"a\xc3", R"("a\xc3")"},
                    TextCase{"\xc0\xaf", R"("\xc0\xaf")"},                  // overlong "/"
                    TextCase{"\xed\xa0\x80", R"("\xed\xa0\x80")"},          // surrogate
                    TextCase{"\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},  // beyond U+10FFFF
                    TextCase{"\xe2\x28\xa1", R"("\xe2(\xa1")"}));

struct CharCase {
  char32_t input;
  std::string quoted;
};

class QuoteCharTest : public testing::TestWithParam<CharCase> {};

TEST_P(QuoteCharTest, SingleQuotesOneCharacter) {
  EXPECT_EQ(quoteChar(GetParam().input), GetParam().quoted);
}

// An apostrophe is escaped here and a double quote is not, the reverse of quoteText. A surrogate
// or a value beyond U+10FFFF has no valid UTF-8 form, so it turns into U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuoteCharTest,
    testing::Values(CharCase{U'M', "'M'"}, CharCase{U' ', "' '"}, CharCase{U'*', "'*'"},
                    CharCase{U'\'', R"('\'')"}, CharCase{U'"', "'\"'"}, CharCase{U'\\', R"('\\')"},
                    CharCase{U'\n', R"('\n')"}, CharCase{0, R"('\x00')"},
                    CharCase{U'\u00e9', "'\xc3\xa9'"}, CharCase{U'\u00ad', R"('\u00ad')"},
                    CharCase{U'\U0001F600', "'\xf0\x9f\x98\x80'"},
                    CharCase{0xD800, "'\xef\xbf\xbd'"}, CharCase{0x110000, "'\xef\xbf\xbd'"}));

TEST(DecodeUtf8Test, ReportsLengthOfEachCharacter) {
  EXPECT_EQ(decodeUtf8("\xc3\xa9x").length, 2u);
  EXPECT_EQ(decodeUtf8("\xc3\xa9x").value, U'\u00e9');
  EXPECT_EQ(decodeUtf8("\xf0\x9f\x98\x80").length, 4u);
  // The lead byte promises three bytes, but the broken sequence yields length 1, so a caller that
  // advances by length goes on at 0x28 and does not swallow it.
  auto broken = decodeUtf8("\xe2\x28");
  EXPECT_FALSE(broken.valid);
  EXPECT_EQ(broken.length, 1u);
  EXPECT_EQ(broken.value, U'\uFFFD');
}

}  // namespace
}  // namespace quorvane
