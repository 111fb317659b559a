/*
 * Runs one background thread that accepts connections on a port chosen by the kernel, reads one
 * request from each, asks the responder for a reply and then answers and closes, or keeps the
 * connection open. Requests, the connection count and held connections are shared with the test
 * thread under one mutex, and waitForRequests sleeps until enough requests are recorded.
 * Destroying the object writes to a pipe that every blocking wait also watches, so the thread
 * stops even in the middle of a request.
 */
#pragma once
// A tiny HTTP receiver on 127.0.0.1 for delivery tests: it records every
// request it reads (raw headers included) and answers as the test says, or
// holds the connection open without a word until released.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quorvane::testing {

struct ReceivedRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // as sent, in order
  std::string body;

  // Compares names without regard to case, as HTTP requires, and returns the first match. The cast
  // to unsigned char is needed because tolower is undefined for negative values.
  std::optional<std::string> header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
      if (std::equal(key.begin(), key.end(), name.begin(), name.end(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) ==
                   std::tolower(static_cast<unsigned char>(b));
          })) {
        return value;
      }
    }
    return std::nullopt;
  }
};

struct Reply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers{};
  std::string body = "ok";
};

class LoopbackReceiver {
 public:
  // Nothing from the responder: the connection is held open unanswered.
  using Responder = std::function<std::optional<Reply>(const ReceivedRequest&)>;

  explicit LoopbackReceiver(Responder responder = [](const ReceivedRequest&) { return Reply{}; })
      : responder_(std::move(responder)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    // The port stays zero, which lets the kernel pick a free one; getsockname below reads it back.
    // Receivers can therefore exist side by side without agreeing on ports.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, SOMAXCONN) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(wake_, O_CLOEXEC) != 0) {
      throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    // Started last, in the body and not in the initialiser list, because serve uses the mutex and
    // other members declared after thread_. The socket already listens, so clients that connect
    // early wait in the backlog.
    thread_ = std::thread([this] { serve(); });
  }

  ~LoopbackReceiver() {
    (void)::write(wake_[1], "x", 1);
    // Joining comes before any close: the thread may still use these descriptors and add to held_.
    // After it, held_ can be read without the lock.
    thread_.join();
    for (int fd : held_) ::close(fd);
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
  }

  unsigned short port() const { return port_; }
  std::string url(std::string_view path = "/hook") const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }

  // Returns a copy, so a test can look through it while the thread goes on recording.
  std::vector<ReceivedRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // The match is exact and includes any query string.
  std::vector<ReceivedRequest> requestsTo(std::string_view target) const {
    std::vector<ReceivedRequest> out;
    for (auto& r : requests()) {
      if (r.target == target) out.push_back(r);
    }
    return out;
  }
  int connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
  }

  // True once `count` requests have arrived; false when `bound` passes first,
  // which only guards a broken build against hanging.
  bool waitForRequests(size_t count, std::chrono::seconds bound = std::chrono::seconds(60)) const {
    // The predicate is checked before sleeping, so requests that came in before the call count as
    // well.
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, bound, [&] { return requests_.size() >= count; });
  }

  // Answers every connection held so far and closes it.
  void release(const Reply& reply = {}) {
    std::vector<int> held;
    {
      std::lock_guard lock(mutex_);
      // Taking the list over leaves held_ empty, so the destructor does not close the same
      // descriptors again, and the slow writing happens without the lock.
      held.swap(held_);
    }
    for (int fd : held) {
      writeAll(fd, render(reply));
      ::close(fd);
    }
  }

 private:
  // True when fd is readable; false once the receiver is told to stop.
  bool readable(int fd) {
    // The byte in the wake pipe is never read, so once written it makes each later poll report a
    // stop as well. It takes precedence even when fd has data.
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    // A failed poll, for example one interrupted by a signal, is simply repeated.
    while (::poll(fds, 2, -1) < 0) {
    }
    return (fds[1].revents & POLLIN) == 0;
  }

  void serve() {
    while (readable(listener_)) {
      int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      {
        std::lock_guard lock(mutex_);
        // Counted before anything is read, so clients that send no valid request are seen too.
        ++connections_;
      }
      auto request = readRequest(client);
      // Runs without the lock on the receiver's thread. A slow responder delays all later
      // connections.
      std::optional<Reply> reply = request ? responder_(*request) : std::nullopt;
      {
        // Recording comes before the answer is written, so a client that has its reply can rely on
        // the request being in the list. A connection is held both when the responder stays silent
        // and when no complete request could be read; the destructor closes what release does not.
        std::lock_guard lock(mutex_);
        if (request) requests_.push_back(*request);
        if (!reply) held_.push_back(client);
        arrived_.notify_all();
      }
      if (reply) {
        writeAll(client, render(*reply));
        ::close(client);
      }
    }
  }

  // Collects bytes until the head and the announced body are complete, however the network splits
  // them. Returns nothing when the client closes early, a read fails or the receiver is stopped.
  std::optional<ReceivedRequest> readRequest(int fd) {
    std::string data;
    size_t headerEnd = std::string::npos;
    size_t bodyLength = 0;
    ReceivedRequest request;
    while (true) {
      if (headerEnd == std::string::npos) {
        headerEnd = data.find("\r\n\r\n");
        if (headerEnd != std::string::npos) {
          // Done once, when the blank line first appears. The body length comes from
          // Content-Length alone, with a missing header taken as zero.
          parseHead(data.substr(0, headerEnd), request);
          bodyLength = std::stoul(request.header("Content-Length").value_or("0"));
        }
      }
      // The 4 is the length of the blank-line separator. With the head ending at 60 and a body of
      // 5, the request is complete at 69 bytes.
      if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + bodyLength) {
        request.body = data.substr(headerEnd + 4, bodyLength);
        return request;
      }
      char buffer[4096];
      if (!readable(fd)) return std::nullopt;
      ssize_t got = ::read(fd, buffer, sizeof(buffer));
      if (got <= 0) return std::nullopt;
      data.append(buffer, static_cast<size_t>(got));
    }
  }

  static void parseHead(const std::string& head, ReceivedRequest& request) {
    size_t lineEnd = head.find("\r\n");
    std::string first = head.substr(0, lineEnd);
    size_t space = first.find(' ');
    request.method = first.substr(0, space);
    // In "POST /hook HTTP/1.1" the first space is at 4 and the last at 10, so the target is the 5
    // characters from position 5: "/hook".
    request.target = first.substr(space + 1, first.rfind(' ') - space - 1);
    while (lineEnd != std::string::npos && lineEnd < head.size()) {
      size_t start = lineEnd + 2;
      lineEnd = head.find("\r\n", start);
      std::string line =
          head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
      size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      // Skips the spaces after the colon; a header with nothing else behind it gets an empty
      // value.
      size_t valueStart = line.find_first_not_of(' ', colon + 1);
      request.headers.emplace_back(line.substr(0, colon), valueStart == std::string::npos
                                                              ? std::string()
                                                              : line.substr(valueStart));
    }
  }

  static std::string render(const Reply& reply) {
    std::string text = "HTTP/1.1 " + std::to_string(reply.status) + " Status\r\n";
    for (const auto& [name, value] : reply.headers) text += name + ": " + value + "\r\n";
    text += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    // Each connection carries a single request, so the client is told not to reuse it.
    text += "Connection: close\r\n\r\n" + reply.body;
    return text;
  }

  static void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
      // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a client that has
      // already hung up, say after its time limit, into an error return; otherwise SIGPIPE would
      // end the test program.
      ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return;
      bytes.remove_prefix(static_cast<size_t>(sent));
    }
  }

  Responder responder_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  unsigned short port_ = 0;
  std::thread thread_;
  std::vector<int> held_;
  // Mutable, like the condition variable, so that const readers can lock it.
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<ReceivedRequest> requests_;
  int connections_ = 0;
};

}  // namespace quorvane::testing
