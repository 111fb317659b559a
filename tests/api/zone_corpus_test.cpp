// Zone files written by others, put under management: after one change
// through the API every other record is, as BIND loads it, what it was.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "records_fixture.hpp"
#include "sys/process.hpp"

namespace quorvane::testing {
namespace {

std::filesystem::path corpusDir() {
  const char* data = std::getenv("QUORVANE_TEST_DATA");
  return std::filesystem::path(data ? data : "tests/data") / "zone-corpus";
}

struct CorpusFile {
  std::string file;
  std::string zone;
};

std::vector<CorpusFile> manifest() {
  std::ifstream in(corpusDir() / "manifest.txt");
  std::vector<CorpusFile> files;
  for (CorpusFile entry; in >> entry.file >> entry.zone;) files.push_back(entry);
  return files;
}

// BIND's own view of the zone, one record a line, SOA left out (its serial
// changes on purpose) and so are records of `skipOwner`.
std::vector<std::string> compiled(const std::string& zone, const std::filesystem::path& file,
                                  const std::string& skipOwner = "") {
  auto ran = sys::run(
      {.argv = {"named-compilezone", "-i", "local", "-s", "full", "-o", "-", zone, file.string()},
       .capture = sys::Capture::Stdout});
  EXPECT_TRUE(ran && ran->ok()) << file << ": " << (ran ? ran->output : ran.error().message);
  std::vector<std::string> lines;
  std::istringstream text(ran ? ran->output : "");
  for (std::string line; std::getline(text, line);) {
    std::istringstream fields(line);
    std::string owner, ttl, cls, type;
    fields >> owner >> ttl >> cls >> type;
    if (type == "SOA" || (!skipOwner.empty() && owner == skipOwner)) continue;
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

class ZoneCorpus : public RecordsApi {};

TEST_F(ZoneCorpus, OneChangeKeepsEveryOtherRecordAsBINDReadsIt) {
  auto files = manifest();
  ASSERT_GE(files.size(), 15u);
  size_t kept = 0;
  for (const auto& entry : files) {
    SCOPED_TRACE(entry.file);
    auto target = zoneFile(entry.zone);
    std::filesystem::remove_all(target.parent_path());
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(corpusDir() / entry.file, target);
    auto before = compiled(entry.zone, target);
    ASSERT_FALSE(before.empty());

    auto created = send("POST", "/api/v1/records",
                        R"({"zone_id":")" + entry.zone +
                            R"(","name":"added-by-test","type":"TXT","value":"corpus check"})");
    ASSERT_EQ(created.status, 201) << created.body;
    std::string added = "added-by-test." + entry.zone + ".";
    auto after = compiled(entry.zone, target, added);
    EXPECT_EQ(after, before);
    if (after == before) ++kept;
    std::filesystem::remove_all(target.parent_path());
  }
  EXPECT_EQ(kept, files.size());
}

// The same files with the line ends of other systems: CRLF throughout, and
// a lone CR ending every line without a comment (a comment runs to the LF,
// for BIND as for the reader). BIND loads each as the original; one change
// keeps every record as BIND loads it.
TEST_F(ZoneCorpus, OtherLineEndsAreReadAsBINDReadsThem) {
  auto crlf = [](const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
  };
  auto loneCR = [](const std::string& text) {
    std::string out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
      out += line + (line.find(';') == std::string::npos ? "\r" : "\n");
    return out;
  };
  for (const auto& entry : manifest()) {
    std::ifstream in(corpusDir() / entry.file, std::ios::binary);
    std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const auto& [label, text] :
         {std::pair{"CRLF", crlf(original)}, {"lone CR", loneCR(original)}}) {
      SCOPED_TRACE(entry.file + " with " + label);
      auto target = zoneFile(entry.zone);
      std::filesystem::remove_all(target.parent_path());
      std::filesystem::create_directories(target.parent_path());
      std::ofstream(target, std::ios::binary) << text;
      auto before = compiled(entry.zone, target);
      ASSERT_FALSE(before.empty());
      auto created = send("POST", "/api/v1/records",
                          R"({"zone_id":")" + entry.zone +
                              R"(","name":"added-by-test","type":"TXT","value":"corpus check"})");
      ASSERT_EQ(created.status, 201) << created.body;
      EXPECT_EQ(compiled(entry.zone, target, "added-by-test." + entry.zone + "."), before);
      std::filesystem::remove_all(target.parent_path());
    }
  }
}

}  // namespace
}  // namespace quorvane::testing
