/*
 * Builds a temporary copy of a configuration in which one include is blanked out. make creates the
 * directory, then copyReaching walks the includes depth first and copies only files that lead to
 * the left-out one, pointing each copy at the copies below it. The object owns the directory and
 * removes it when destroyed, so main() is usable only while the object lives. copies_ records
 * which copy stands for which file, and originalNames uses it to translate messages back.
 */
#include "bind/conf_without.hpp"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <fmt/format.h>

#include "bind/conf_includes.hpp"
#include "sys/errno_text.hpp"
#include "sys/make_dirs.hpp"
#include "sys/unique_fd.hpp"

namespace quorvane::bind {
namespace fs = std::filesystem;
namespace {

// Deeper than any layout a package or an administrator writes; also ends loops.
constexpr int kMaxDepth = 8;

bool sameFile(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  // Asks the file system first, so links and different spellings of one file match. If that fails,
  // for instance because a file does not exist, the normalized paths are compared instead.
  if (fs::equivalent(a, b, ec)) return true;
  return a.lexically_normal() == b.lexically_normal();
}

// Names BIND would read other than as written: patterns expand, escapes unfold.
bool plainName(std::string_view name) {
  return name.find_first_of("*?[\\") == std::string_view::npos;
}

// Writes one character for each byte and keeps newlines, so both lines and columns after the
// statement stay where they were.
void blank(std::string& out, std::string_view statement) {
  for (char c : statement) out += c == '\n' ? '\n' : ' ';
}

// A scratch copy: no rename or sync, the directory goes away after the check.
Result<void> writeCopy(const fs::path& path, std::string_view text) {
  sys::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd.valid()) return fail("create " + path.string() + ": " + sys::errnoText(errno));
  // write may take only part of the data, so the rest is offered again until none is left.
  while (!text.empty()) {
    ssize_t wrote = ::write(fd.get(), text.data(), text.size());
    if (wrote <= 0) return fail("write " + path.string() + ": " + sys::errnoText(errno));
    text.remove_prefix(std::size_t(wrote));
  }
  return {};
}

}  // namespace

Result<ConfWithout> ConfWithout::make(const fs::path& mainConf, const fs::path& leftOut) {
  std::string pattern = (fs::temp_directory_path() / "named-conf-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so pattern holds the real directory name
  // afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) return fail("cannot create a temporary directory");
  // From here on made owns the directory, and each early return below removes it through the
  // destructor.
  ConfWithout made{fs::path(pattern)};
  fs::path copy;
  auto reached = made.copyReaching(mainConf, leftOut, 0, copy);
  if (!reached) return std::unexpected(reached.error());
  if (!*reached) return fail(leftOut.string() + " is not included");
  made.main_ = std::move(copy);
  return made;
}

// The source's dir_ is emptied explicitly, because its destructor would otherwise delete the
// directory that now belongs to this object.
ConfWithout::ConfWithout(ConfWithout&& other) noexcept
    : dir_(std::exchange(other.dir_, {})),
      main_(std::move(other.main_)),
      copies_(std::move(other.copies_)) {}

ConfWithout::~ConfWithout() {
  if (dir_.empty()) return;
  // The overload with an error code is used so that a failed removal does not throw from the
  // destructor.
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

std::string ConfWithout::originalNames(std::string text) const {
  for (const auto& [copy, original] : copies_) {
    for (auto at = text.find(copy); at != std::string::npos;
         at = text.find(copy, at + original.size()))
      text.replace(at, copy.size(), original);
  }
  return text;
}

// True (and `copy` set) when `file` leads to leftOut; false when it does not,
// and nothing is copied.
Result<bool> ConfWithout::copyReaching(const fs::path& file, const fs::path& leftOut, int depth,
                                       fs::path& copy) {
  // mainConf has depth 0, so eight levels of includes below it are accepted. Files that include
  // each other end here as an error.
  if (depth > kMaxDepth) return fail("includes nested too deep at " + file.string());
  auto text = sys::readFile(file);
  if (!text) return std::unexpected(text.error());
  std::string out;
  // Counts the bytes of the text already carried over to out. Each edit first appends the
  // untouched stretch up to it, then moves done past what it replaced.
  std::size_t done = 0;
  bool reaches = false;
  for (const auto& include : findIncludes(*text)) {
    // One pattern fails the whole walk, since it might expand to a file that leads to leftOut.
    if (!plainName(include.path)) return fail("include \"" + include.path + "\" is a pattern");
    fs::path inner;
    if (sameFile(include.path, leftOut)) {
      out.append(*text, done, include.begin - done);
      blank(out, std::string_view(*text).substr(include.begin, include.end - include.begin));
      done = include.end;
      reaches = true;
    } else {
      auto reached = copyReaching(include.path, leftOut, depth + 1, inner);
      if (!reached) return std::unexpected(reached.error());
      // An include that leads elsewhere stays as written and is not copied.
      if (!*reached) continue;
      out.append(*text, done, include.pathBegin - done);
      out += inner.string();
      done = include.pathEnd;
      reaches = true;
    }
  }
  if (!reaches) return false;
  out.append(*text, done);
  // The running number keeps names apart when two files share a file name. Inner files are copied
  // first: if main.conf includes a.conf and that includes leftOut, the copies are 0-a.conf and
  // 1-main.conf.
  copy = dir_ / fmt::format("{}-{}", copies_.size(), file.filename().string());
  if (auto written = writeCopy(copy, out); !written) return std::unexpected(written.error());
  copies_.emplace_back(copy.string(), file.string());
  return true;
}

}  // namespace quorvane::bind
