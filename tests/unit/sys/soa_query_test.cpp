/*
 * Exercises the SOA serial lookup from packet bytes up to a real UDP exchange on loopback. A query
 * built by soaQueryPacket is turned into a reply by soaAnswer, and that reply goes either straight
 * to soaSerialFromAnswer or out through FakeServer's socket to querySoaSerial. The parsing tests
 * need no network; the last two tests do, and take ports chosen by the kernel so that parallel
 * runs do not collide.
 */
#include "sys/soa_query.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace quorvane::sys {
namespace {

using Bytes = std::vector<std::uint8_t>;

// An authoritative answer to query: the question copied, then one SOA whose
// owner points back at the question and whose names are compressed too.
Bytes soaAnswer(const Bytes& query, std::uint32_t serial, std::uint16_t flags = 0x8400) {
  // The default flags 0x8400 set the response and authoritative bits with response code 0. The low
  // four bits carry the code, so 0x8405 is REFUSED and 0x8402 is SERVFAIL, while 0x8000 drops the
  // authoritative bit.
  Bytes answer = query;
  answer[2] = flags >> 8;
  answer[3] = flags & 0xff;
  answer[7] = 1;  // one answer
  // 0xc00c is a compression pointer to offset 12, the first byte after the fixed header, where the
  // question's name starts. Then come type 6 (SOA), class 1 (IN) and a TTL of 0x0e10 = 3600.
  Bytes record = {0xc0, 0x0c, 0, 6, 0, 1, 0, 0, 0x0e, 0x10};
  // The primary server is the label "ns1" followed by a pointer, and the mailbox is a pointer
  // alone, so a reader must follow pointers to find where the serial begins.
  Bytes data = {3, 'n', 's', '1', 0xc0, 0x0c, 0xc0, 0x0c};
  for (int shift = 24; shift >= 0; shift -= 8) data.push_back((serial >> shift) & 0xff);
  data.resize(data.size() + 16, 0);  // refresh, retry, expire, minimum
  // The data length is big-endian. The data is 8 + 4 + 16 = 28 bytes, so the high byte is 0.
  record.push_back(0);
  record.push_back(static_cast<std::uint8_t>(data.size()));
  record.insert(record.end(), data.begin(), data.end());
  answer.insert(answer.end(), record.begin(), record.end());
  return answer;
}

TEST(SoaQuery, PacketHoldsTheNameAsLabels) {
  // The trailing dot adds no extra empty label: the expected bytes hold one zero after "org".
  auto packet = soaQueryPacket("example.org.", 0x1234);
  ASSERT_TRUE(packet);
  Bytes expected = {0x12, 0x34, 0,   0,   0,   1, 0,   0,   0,   0, 0, 0, 7, 'e', 'x',
                    'a',  'm',  'p', 'l', 'e', 3, 'o', 'r', 'g', 0, 0, 6, 0, 1};
  EXPECT_EQ(*packet, expected);
  // An empty label would read as the end of the name, and a label may hold at most 63 bytes, so 64
  // is the first refused length.
  EXPECT_FALSE(soaQueryPacket("a..b", 1));
  EXPECT_FALSE(soaQueryPacket(std::string(64, 'a') + ".org", 1));
}

TEST(SoaQuery, ReadsTheSerialThroughCompressedNames) {
  Bytes query = *soaQueryPacket("example.org", 7);
  auto serial = soaSerialFromAnswer(soaAnswer(query, 2026121501u), 7);
  ASSERT_TRUE(serial) << serial.error().message;
  EXPECT_EQ(*serial, 2026121501u);
}

TEST(SoaQuery, RefusesAnswersThatAreNotTheZonesSerial) {
  Bytes query = *soaQueryPacket("example.org", 7);
  Bytes good = soaAnswer(query, 5);
  // Removing 10 bytes leaves 18 of the 28 data bytes. The serial is still there in full, yet the
  // answer must be refused because the record is shorter than its stated length.
  Bytes truncated(good.begin(), good.end() - 10);
  struct Case {
    const char* what;
    Bytes answer;
    std::uint16_t id;
    const char* error;
  } cases[] = {
      {"other id", good, 8, "not our answer"},
      {"refused", soaAnswer(query, 5, 0x8405), 7, "server answered REFUSED"},
      {"servfail", soaAnswer(query, 5, 0x8402), 7, "server answered SERVFAIL"},
      {"not authoritative", soaAnswer(query, 5, 0x8000), 7, "answer is not authoritative"},
      {"no answer", query, 7, "not an answer"},
      {"truncated", truncated, 7, "truncated answer"},
  };
  for (const auto& c : cases) {
    auto serial = soaSerialFromAnswer(c.answer, c.id);
    ASSERT_FALSE(serial) << c.what;
    EXPECT_EQ(serial.error().message, c.error) << c.what;
  }
}

TEST(SoaQuery, SerialOrderWrapsAround) {
  EXPECT_TRUE(serialNewer(2, 1));
  EXPECT_FALSE(serialNewer(1, 2));
  EXPECT_FALSE(serialNewer(5, 5));
  // The difference is taken modulo 2^32: 3 - 0xfffffff0 is 19, a small step forward, so 3 counts
  // as newer although it is the smaller number.
  EXPECT_TRUE(serialNewer(3, 0xfffffff0u));
}

// A one-shot name server on loopback that first sends a stray answer with
// another ID, then the real one.
class FakeServer {
 public:
  // The port stays 0 in the bind call so the kernel picks a free one, and getsockname reads it
  // back. Both happen before the thread starts, so a query sent right after construction is queued
  // on the socket even if the thread is not yet receiving.
  explicit FakeServer(std::uint32_t serial) : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this, serial] {
      Bytes query(512);
      sockaddr_in peer{};
      socklen_t peerLength = sizeof peer;
      ssize_t got = ::recvfrom(fd_, query.data(), query.size(), 0,
                               reinterpret_cast<sockaddr*>(&peer), &peerLength);
      if (got <= 0) return;
      query.resize(static_cast<std::size_t>(got));
      Bytes stray = soaAnswer(query, 1);
      // Flipping the low ID byte makes the reply belong to no pending query. It carries serial 1,
      // so a client that took the first packet would report 1 instead of 42.
      stray[1] ^= 0xff;
      Bytes answer = soaAnswer(query, serial);
      for (const Bytes* packet : {&stray, &answer}) {
        ::sendto(fd_, packet->data(), packet->size(), 0, reinterpret_cast<sockaddr*>(&peer),
                 peerLength);
      }
    });
  }
  ~FakeServer() {
    // The thread uses fd_, so it must finish before the descriptor is closed. It blocks until one
    // datagram arrives, so a test has to send a query before the server goes out of scope.
    thread_.join();
    ::close(fd_);
  }
  std::uint16_t port() const { return port_; }

 private:
  int fd_;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

TEST(SoaQuery, AsksOverUdpAndSkipsStrayAnswers) {
  FakeServer server(42);
  auto serial =
      querySoaSerial("example.org", {"127.0.0.1", server.port()}, std::chrono::milliseconds(5000));
  ASSERT_TRUE(serial) << serial.error().message;
  EXPECT_EQ(*serial, 42u);
}

TEST(SoaQuery, SilenceEndsAtTheLimit) {
  // The socket is bound but never read. The query is therefore accepted by the kernel and left
  // unanswered, whereas a closed port could report an error at once and end the wait early.
  int quiet = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(quiet, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(quiet, reinterpret_cast<sockaddr*>(&address), &length);
  auto serial = querySoaSerial("example.org", {"127.0.0.1", ntohs(address.sin_port)},
                               std::chrono::milliseconds(50));
  ::close(quiet);
  ASSERT_FALSE(serial);
  EXPECT_EQ(serial.error().message, "no answer from 127.0.0.1");
  EXPECT_EQ(serial.error().kind, SoaQueryError::Kind::NoAnswer);
}

}  // namespace
}  // namespace quorvane::sys
