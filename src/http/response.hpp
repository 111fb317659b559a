#pragma once
// A response is status, headers and body, or a stream that writes chunks on
// its own thread while the client stays.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvane::http {

class StreamWriter {
 public:
  virtual ~StreamWriter() = default;
  // Writes and flushes one chunk; false once the client has gone away.
  virtual bool write(std::string_view chunk) = 0;
  // True once the client has gone away.
  virtual bool clientGone() const = 0;

  // Ends the answer as failed: the connection closes without the final
  // chunk, so the client sees a cut-off transfer, never a complete-looking one.
  void abort() { aborted_ = true; }
  bool aborted() const { return aborted_; }

 private:
  bool aborted_ = false;
};

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // When set, the body is ignored and the stream produces it.
  std::function<void(StreamWriter&)> stream;
  // Released only once the whole answer is written or the connection has
  // failed: a zone lock held here is let go after the answer is on the wire.
  std::vector<std::shared_ptr<void>> heldUntilWritten;

  Response& header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
  }
  std::string_view headerValue(std::string_view name) const;

  static Response bytes(int status, std::string contentType, std::string body);
  // JSON text already serialized; content type "application/json; charset=utf-8".
  static Response jsonText(int status, std::string json);
  static Response empty(int status);
  static Response redirect(int status, std::string location);
  // Server-sent events: the stream writes "data: ...\n\n" frames itself.
  static Response eventStream(std::function<void(StreamWriter&)> produce);
};

}  // namespace quorvane::http
