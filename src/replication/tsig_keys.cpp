/*
 * Creates TSIG keys by running tsig-keygen and moves them between BIND's key statement and a small
 * struct. Text from the tool and from key files passes through the same parser, which checks the
 * characters of each part before a key is returned. That matters because the writer puts the parts
 * into the statement without escaping. Key files are staged under a temporary name and take their
 * final one only when mode and owner are settled.
 */
#include "replication/tsig_keys.hpp"

#include <pwd.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "sys/atomic_file.hpp"
#include "sys/errno_text.hpp"
#include "sys/make_dirs.hpp"
#include "sys/process.hpp"

namespace quorvane::replication {
namespace {

// The text between the quotes after `word`, or nothing.
std::optional<std::string> quotedAfter(std::string_view text, std::string_view word) {
  // Finds the first occurrence of the word, then the next pair of quotes: key "k" { gives k. Empty
  // quotes give an empty string, which the checks in parseKeyStatement() refuse.
  auto at = text.find(word);
  if (at == std::string_view::npos) return std::nullopt;
  auto open = text.find('"', at + word.size());
  if (open == std::string_view::npos) return std::nullopt;
  auto close = text.find('"', open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  return std::string(text.substr(open + 1, close - open - 1));
}

// The bare word after `word`, up to ';'.
std::optional<std::string> wordAfter(std::string_view text, std::string_view word) {
  auto at = text.find(word);
  if (at == std::string_view::npos) return std::nullopt;
  auto end = text.find(';', at);
  if (end == std::string_view::npos) return std::nullopt;
  // Takes everything between the word and the semicolon, then drops white space: "algorithm
  // hmac-sha256;" gives "hmac-sha256".
  std::string value(text.substr(at + word.size(), end - at - word.size()));
  std::erase_if(value, [](unsigned char c) { return std::isspace(c); });
  return value;
}

bool isBase64(std::string_view text) {
  // Checks the alphabet only, not length or padding. The unsigned char parameter matters, because
  // std::isalnum is undefined for negative values.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '+' || c == '/' || c == '=';
  });
}

bool isKeyName(std::string_view text) {
  // Leaves out quotes, semicolons, braces and white space, any of which could end the name or the
  // statement early.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '_' || c == '.';
  });
}

}  // namespace

Result<TsigKey> parseKeyStatement(std::string_view text) {
  auto name = quotedAfter(text, "key");
  auto algorithm = wordAfter(text, "algorithm");
  auto secret = quotedAfter(text, "secret");
  if (!name || !algorithm || !secret) return fail("not a key statement");
  if (!isKeyName(*name)) return fail("key name holds characters BIND cannot quote");
  if (!isKeyName(*algorithm)) return fail("key algorithm is not a plain word");
  if (!isBase64(*secret)) return fail("key secret is not base64");
  return TsigKey{std::move(*name), std::move(*algorithm), std::move(*secret)};
}

std::string keyStatement(const TsigKey& key) {
  // Must stay readable by parseKeyStatement(), since readKeyFile() parses what this produced.
  return fmt::format("key \"{}\" {{\n    algorithm {};\n    secret \"{}\";\n}};\n", key.name,
                     key.algorithm, key.secret);
}

std::string keyNameFor(std::string_view secondaryName) {
  return fmt::format("quorvane-{}", secondaryName);
}

std::filesystem::path keyFile(const std::filesystem::path& dir, std::string_view keyName) {
  // Appends the suffix as text, so a name with dots stays whole: "quorvane-a.b" becomes
  // "quorvane-a.b.key".
  return dir / (std::string(keyName) + ".key");
}

Result<TsigKey> generateKey(const std::string& name) {
  auto ran = sys::run({.argv = {"tsig-keygen", "-a", std::string(kKeyAlgorithm), name},
                       .capture = sys::Capture::Stdout,
                       .timeLimit = sys::limits::kQuery});
  if (!ran || !ran->ok()) return fail("tsig-keygen failed: " + sys::failureText(ran));
  auto key = parseKeyStatement(ran->output);
  if (!key) return failWrapped("reading tsig-keygen's key", key.error());
  // Callers refer to the key by the name they asked for, so a key under another name is an error.
  if (key->name != name) return fail("tsig-keygen named the key " + key->name);
  return key;
}

Result<void> writeKeyFile(const std::filesystem::path& file, const TsigKey& key,
                          const std::string& bindUser) {
  if (auto made = sys::makeDirs(file.parent_path(), 0755); !made) return made;
  // The key goes to a temporary file first, with mode 0600 from the start.
  auto staged = sys::StagedFile::write(file, keyStatement(key), 0600);
  if (!staged) return std::unexpected(staged.error());
  struct passwd pw {};
  struct passwd* found = nullptr;
  char buffer[4096];
  // getpwnam_r returns 0 for an unknown user too and leaves found null, so both are tested. With
  // no user found the file keeps the owner it was created with.
  if (!bindUser.empty() &&
      ::getpwnam_r(bindUser.c_str(), &pw, buffer, sizeof buffer, &found) == 0 && found) {
    // Changes the owner before the commit, so BIND never finds a file under the final name that it
    // cannot read; on failure nothing is committed.
    if (::chown(staged->tempPath().c_str(), pw.pw_uid, pw.pw_gid) != 0)
      return std::unexpected(sys::errnoError("giving the key to " + bindUser, file, errno));
  }
  return staged->commit();
}

Result<TsigKey> readKeyFile(const std::filesystem::path& file) {
  auto text = sys::readFile(file);
  if (!text) return std::unexpected(text.error());
  auto key = parseKeyStatement(*text);
  // Adds the file's path to the error, as the parser does not know where its text came from.
  if (!key) return failWrapped(file.string(), key.error());
  return key;
}

}  // namespace quorvane::replication
