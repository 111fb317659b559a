#pragma once
// The text of a zone file and the names built while reading it. Records read
// from the file hold views into it, and keep it alive, instead of each
// carrying copies of its owner and data.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::zones {

class ReadSource {
 public:
  explicit ReadSource(std::string text) : text_(std::move(text)) {}
  ReadSource(const ReadSource&) = delete;
  ReadSource& operator=(const ReadSource&) = delete;

  std::string_view text() const { return text_; }
  // A copy of `bytes` that lives as long as this source.
  std::string_view keep(std::string_view bytes);

 private:
  std::string text_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t used_ = 0;
  size_t capacity_ = 0;
};

}  // namespace quorvane::zones
