#pragma once
// BIND's configuration with one included file left out, so the rest can be
// checked without re-reading a large file that is checked entry by entry as
// it is written (the managed zone list).

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/error.hpp"

namespace quorvane::bind {

class ConfWithout {
 public:
  // Copies, in a fresh temporary directory, of the files whose includes lead
  // from mainConf to leftOut, with that include blanked (lines kept, so places
  // in the checker's messages stay right). An error when the includes cannot
  // be followed for sure: a file name pattern or escape, a loop, a file that
  // cannot be read, or leftOut never reached.
  static Result<ConfWithout> make(const std::filesystem::path& mainConf,
                                  const std::filesystem::path& leftOut);

  ConfWithout(ConfWithout&& other) noexcept;
  ConfWithout& operator=(ConfWithout&&) = delete;
  ConfWithout(const ConfWithout&) = delete;
  ConfWithout& operator=(const ConfWithout&) = delete;
  ~ConfWithout();

  // The copy of mainConf.
  const std::filesystem::path& main() const { return main_; }
  // The checker's text with each copy named by the file it stands for.
  std::string originalNames(std::string text) const;

 private:
  explicit ConfWithout(std::filesystem::path dir) : dir_(std::move(dir)) {}
  Result<bool> copyReaching(const std::filesystem::path& file, const std::filesystem::path& leftOut,
                            int depth, std::filesystem::path& copy);

  std::filesystem::path dir_;
  std::filesystem::path main_;
  std::vector<std::pair<std::string, std::string>> copies_;  // copy, original
};

}  // namespace quorvane::bind
