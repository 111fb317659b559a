/*
 * Packs groups of files into one gzip tar and later streams it. buildArchive creates a temporary
 * file, gives tar that file's name plus one name list per part, and returns only the open
 * descriptor and the size. The names are unlinked as it returns, on success as on failure, so the
 * data lives as long as the Archive that holds the descriptor. sendArchive then reads by offset up
 * to the recorded size.
 */
#include "api/admin/backup_archive.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

#include "sys/atomic_file.hpp"
#include "sys/errno_text.hpp"
#include "sys/process.hpp"
#include "sys/text.hpp"

namespace quorvane::api {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;
constexpr std::size_t kMaxMessageBytes = 2048;

// Removes the temporary file's name when the build ends, however it ends.
struct NameRemover {
  std::string path;
  explicit NameRemover(std::string name) : path(std::move(name)) {}
  // Leaves the source with an empty path, so its destructor unlinks nothing. Without that, the
  // vector of removers would delete list files when it grows and moves its elements, before tar
  // has read them.
  NameRemover(NameRemover&& other) noexcept : path(std::exchange(other.path, {})) {}
  NameRemover& operator=(NameRemover&&) = delete;
  ~NameRemover() {
    if (!path.empty()) ::unlink(path.c_str());
  }
};

std::string tarFailure(const sys::ProcessResult& ran) {
  std::string text = "tar: " + ran.exitErrorText();
  std::string_view messages = sys::trimSpace(ran.output);
  if (messages.size() > kMaxMessageBytes) messages = messages.substr(0, kMaxMessageBytes);
  if (!messages.empty()) text += ": " + std::string(messages);
  return text;
}

}  // namespace

Result<Archive> buildArchive(const std::vector<ArchivePart>& parts, const fs::path& tempDir,
                             std::shared_ptr<CancelSignal> cancel) {
  std::string pattern = (tempDir / "quorvane-backup-XXXXXX").string();
  Archive archive;
  // mkostemp replaces the X letters in place, so from here on pattern is the real file name. The
  // descriptor refers to the file itself and survives the later unlink.
  archive.file = sys::UniqueFd(::mkostemp(pattern.data(), O_CLOEXEC));
  if (!archive.file.valid())
    return failWrapped("backup", sys::errnoError("create", pattern, errno));
  NameRemover remover{pattern};
  // The file lists: names may hold any byte but NUL, and a name starting
  // with "-" is a name, never an option.
  std::vector<std::string> argv{
      "tar", "-czf", pattern, "--no-recursion", "--null", "--verbatim-files-from"};
  std::vector<NameRemover> lists;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::string list = pattern + ".list" + std::to_string(i);
    std::string text;
    for (const auto& name : parts[i].names) text += name + '\0';
    if (auto written = sys::writeFileAtomic(list, text, 0600); !written)
      return failWrapped("backup", written.error());
    lists.push_back(NameRemover{list});
    // tar takes these in order: each -C sets the directory for the names in the -T list after it,
    // so the pair must stay together and in this order.
    argv.insert(argv.end(), {"-C", parts[i].base.string(), "-T", list});
  }
  auto ran = sys::run({.argv = std::move(argv),
                       .capture = sys::Capture::Combined,
                       .timeLimit = sys::limits::kArchive,
                       .cancel = std::move(cancel)});
  if (!ran) return failWrapped("backup", ran.error());
  if (!ran->ok()) return fail("backup: " + tarFailure(*ran));
  struct stat info {};
  if (::fstat(archive.file.get(), &info) != 0)
    return failWrapped("backup", sys::errnoError("stat", pattern, errno));
  archive.size = info.st_size;
  return archive;
}

Result<void> sendArchive(const Archive& archive, http::StreamWriter& out) {
  std::array<char, kChunkBytes> buffer{};
  off_t offset = 0;
  // A short read advances offset by what arrived, and the loop asks for the rest. With 150000
  // bytes and full reads the chunks are 65536, 65536 and 18928.
  while (offset < archive.size) {
    std::size_t want = static_cast<std::size_t>(
        std::min<off_t>(archive.size - offset, static_cast<off_t>(buffer.size())));
    ssize_t got = ::pread(archive.file.get(), buffer.data(), want, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      out.abort();
      if (got < 0) return fail("reading the archive: " + sys::errnoText(errno));
      return fail("reading the archive: it ended after " + std::to_string(offset) + " of " +
                  std::to_string(archive.size) + " bytes");
    }
    if (!out.write(std::string_view(buffer.data(), static_cast<std::size_t>(got))))
      return fail("client went away");
    offset += got;
  }
  return {};
}

}  // namespace quorvane::api
