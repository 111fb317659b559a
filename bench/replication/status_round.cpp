// Times one full status round (10,000 zones asked at this server and at two
// secondaries) and the list answer built from it. Three loopback UDP
// responders stand in for the name servers: they answer every SOA query at
// once, so the figure is the round's own cost: sockets, workers, time-outs
// not hit. Usage: bench_status_round [ZONES]

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>
#include <boost/json/array.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "api/replication/replication_json.hpp"
#include "core/json.hpp"
#include "replication/status.hpp"

namespace {
using namespace quorvane;
using Clock = std::chrono::steady_clock;

// Answers every query with the question and one SOA of serial 2024010101.
class Responder {
 public:
  Responder() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    // The zeroed address leaves the port at 0, so the kernel picks a free one and three responders
    // can run side by side.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // Reads back the address the kernel chose, since port() must report a real port to the prober.
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // A receive gives up after 100 ms. Without this, serve() could block for good once queries
    // stop, and the join in the destructor would never return.
    timeval tick{0, 100'000};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
    // Started last, because serve() uses the socket at once and needs it bound and its time-out
    // set.
    thread_ = std::thread([this] { serve(); });
  }
  ~Responder() {
    // The order matters: raise the flag, wait for the thread, then close. Closing first would let
    // serve() read from a descriptor that is gone or already reused. The wait is about one 100 ms
    // tick at most.
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  std::uint16_t port() const { return port_; }

 private:
  void serve() {
    std::uint8_t buffer[512];
    while (!stop_) {
      sockaddr_in peer{};
      socklen_t length = sizeof peer;
      ssize_t got =
          ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&peer), &length);
      // 12 bytes is the length of a DNS header. The same test catches the -1 of a time-out, which
      // leads back to the check of stop_.
      if (got < 12) continue;
      // Starting from a copy of the query keeps its ID and question, which the answer has to
      // repeat. Just the flag bytes and the low byte of the answer count are changed before the
      // record is appended.
      std::vector<std::uint8_t> answer(buffer, buffer + got);
      answer[2] = 0x84;  // QR, AA
      answer[3] = 0x00;
      answer[7] = 1;  // one answer
      const std::uint8_t soa[] = {0xc0, 0x0c, 0,    6,    0,    1,    0, 0, 0,    0,    0, 22,
                                  0,    0,    0x78, 0xa3, 0x3e, 0x75, 0, 0, 0x0e, 0x10, 0, 0,
                                  3,    0x84, 0,    9,    0x3a, 0x80, 0, 0, 1,    0x2c};
      answer.insert(answer.end(), std::begin(soa), std::end(soa));
      ::sendto(fd_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&peer), length);
    }
  }
  int fd_ = -1;
  std::uint16_t port_ = 0;
  // Atomic because the destructor's thread writes it while the serving thread reads it.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

double millisSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t count = argc > 1 ? std::stoul(argv[1]) : 10'000;
  std::vector<std::string> zones;
  for (std::size_t i = 0; i < count; ++i) zones.push_back(fmt::format("zone{}.test", i));
  // These live until main returns, so they outlast the round that queries them.
  Responder primary, ns2, ns3;
  std::vector<replication::ProbeTarget> targets = {{"ns2", {"127.0.0.1", ns2.port()}},
                                                   {"ns3", {"127.0.0.1", ns3.port()}}};
  // Zone names and responders are ready by now, and the elapsed time is taken before any printing,
  // so the figure covers probeAll alone.
  auto start = Clock::now();
  auto round = replication::probeAll(zones, "catalog.quorvane.invalid",
                                     {"127.0.0.1", primary.port()}, targets);
  double roundMs = millisSince(start);
  for (const auto& [id, status] : round)
    fmt::print("{}: {} ({} in sync, {} behind, {} unknown)\n", id, status.state, status.inSync,
               status.behind, status.unknown);

  replication::StatusBoard board;
  // This moves the results out of round, so the loop that prints them has to come first.
  board.publish(std::move(round));
  std::vector<replication::Secondary> secondaries = {{.id = "ns2", .name = "ns2"},
                                                     {.id = "ns3", .name = "ns3"}};
  // The clock restarts after publishing, so the second figure covers the board lookups, building
  // the JSON and serializing it.
  start = Clock::now();
  boost::json::array list;
  // The ids repeat those of the probe targets, as the board is asked by id. The object that
  // board.get returns lives to the end of this statement, which keeps the raw pointer usable
  // during the call.
  for (const auto& s : secondaries) list.push_back(api::secondaryJson(s, board.get(s.id).get()));
  std::string body = json::serialize(list);
  double listMs = millisSince(start);
  fmt::print(
      "full round, {} zones x 3 servers: {:.0f} ms\nlist answer from the cache: {:.3f} ms ({} "
      "bytes)\n",
      count, roundMs, listMs, body.size());
  return 0;
}
