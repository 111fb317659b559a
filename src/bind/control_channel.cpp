/*
 * Runs one command on named over TCP and hands back its text, with every message built, signed and
 * checked in memory. parseControlKey turns key file text into a ControlKey; controlCommand takes
 * that key, opens a Connection and makes two exchanges on it, the first for a nonce and the second
 * for the command itself. Requests come from message, which nests tables with putEntry and signs
 * them. Replies pass through verifiedReply, which must accept the signature before controlCommand
 * reads a field.
 */
#include "bind/control_channel.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

#include "sys/errno_text.hpp"
#include "sys/unique_fd.hpp"

namespace quorvane::bind {
namespace {

// Message element types on the wire.
constexpr char kBinary = 0x01;
constexpr char kTable = 0x02;
// Signatures are base64 text padded with zeros to this length, after one
// octet naming the algorithm.
constexpr std::size_t kSignatureText = 88;
// Checked before the reply buffer is allocated, so a length prefix cannot ask for more than 1 MiB.
constexpr std::uint32_t kMaxReply = 1u << 20;

// The name is matched against the key's algorithm and the id is the octet sent before the
// signature text. The digest is kept as a function because OpenSSL hands out its EVP_MD objects
// only at run time.
struct Algorithm {
  std::string_view name;
  std::uint8_t id;
  const EVP_MD* (*digest)();
};
constexpr Algorithm kAlgorithms[] = {{"hmac-sha1", 161, EVP_sha1},
                                     {"hmac-sha224", 162, EVP_sha224},
                                     {"hmac-sha256", 163, EVP_sha256},
                                     {"hmac-sha384", 164, EVP_sha384},
                                     {"hmac-sha512", 165, EVP_sha512}};

// The match is exact, so "HMAC-SHA256" gives null. A pointer that is found refers to the static
// table and stays valid.
const Algorithm* algorithmNamed(std::string_view name) {
  for (const auto& a : kAlgorithms)
    if (a.name == name) return &a;
  return nullptr;
}

Error unusable(std::string why) {
  return Error{"control channel: " + std::move(why), ErrorKind::Unavailable};
}

// Most significant octet first: 258 is written as 00 00 01 02.
void putU32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}

// The caller must have made sure that four octets are there. The cast keeps an octet of 0x80 or
// more from being sign-extended over the higher bits.
std::uint32_t getU32(std::string_view in) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(in[i]);
  return value;
}

// An entry is one octet of key length, the key, a type octet, four octets of value length and the
// value, so a key must stay under 256 octets. "_ser" with the value "7" takes 1 + 4 + 1 + 4 + 1 =
// 11 octets.
void putEntry(std::string& out, std::string_view key, char type, std::string_view value) {
  out.push_back(static_cast<char>(key.size()));
  out.append(key);
  out.push_back(type);
  putU32(out, static_cast<std::uint32_t>(value.size()));
  out.append(value);
}

// The signature text over `data`: base64 of the HMAC, zero padded.
std::string signature(const ControlKey& key, const Algorithm& algorithm, std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(algorithm.digest(), key.secret.data(), static_cast<int>(key.secret.size()),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest, &length);
  // Base64 makes four characters of each started group of three octets, and EVP_EncodeBlock adds a
  // terminating zero, hence the extra one. A 32-octet SHA-256 digest gives 4 * (34 / 3) = 44
  // characters.
  std::string text(4 * ((length + 2) / 3) + 1, '\0');
  int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), digest,
                                static_cast<int>(length));
  text.resize(static_cast<std::size_t>(written));
  // This never cuts text off: SHA-512's 64 octets fill all 88 characters, while SHA-1's 28
  // characters get 60 zeros.
  text.resize(kSignatureText, '\0');
  return text;
}

// One framed, signed message.
std::string message(const ControlKey& key, const Algorithm& algorithm, std::uint32_t serial,
                    std::optional<std::uint32_t> nonce, std::string_view command) {
  auto now = static_cast<std::uint32_t>(std::time(nullptr));
  std::string ctrl, data, body;
  putEntry(ctrl, "_ser", kBinary, std::to_string(serial));
  putEntry(ctrl, "_tim", kBinary, std::to_string(now));
  putEntry(ctrl, "_exp", kBinary, std::to_string(now + 60));
  if (nonce) putEntry(ctrl, "_nonce", kBinary, std::to_string(*nonce));
  putEntry(data, "type", kBinary, command);
  // The HMAC covers exactly these bytes, _ctrl and then _data, so body must be complete before it
  // is signed and must be sent unchanged.
  putEntry(body, "_ctrl", kTable, ctrl);
  putEntry(body, "_data", kTable, data);

  std::string hsha(1, static_cast<char>(algorithm.id));
  hsha += signature(key, algorithm, body);
  std::string auth;
  putEntry(auth, "hsha", kBinary, hsha);
  std::string framed;
  putU32(framed, 1);  // protocol version
  // _auth has to be the first entry, since the signed part is defined as what follows it;
  // verifiedReply relies on the same order.
  putEntry(framed, "_auth", kTable, auth);
  framed += body;
  std::string out;
  // The prefix counts the version, _auth and body, but not its own four octets.
  putU32(out, static_cast<std::uint32_t>(framed.size()));
  return out + framed;
}

// A table as read: binary values by key, nested tables by key.
struct Table {
  std::vector<std::pair<std::string, std::string>> values;
  // These are views into the buffer given to readTable, unlike the copies in values, so that
  // buffer must outlive the Table.
  std::vector<std::pair<std::string, std::string_view>> tables;
  std::string_view afterFirst;  // what follows the first entry (the signed part)

  std::optional<std::string> value(std::string_view key) const {
    for (const auto& [k, v] : values)
      if (k == key) return v;
    return std::nullopt;
  }
  std::optional<std::string_view> table(std::string_view key) const {
    for (const auto& [k, v] : tables)
      if (k == key) return v;
    return std::nullopt;
  }
};

// One malformed entry rejects the whole table, while empty input gives an empty one. Nested tables
// are only located here; the caller passes them to readTable again when it needs their entries.
std::optional<Table> readTable(std::string_view in) {
  Table table;
  bool first = true;
  while (!in.empty()) {
    std::size_t keyLength = static_cast<unsigned char>(in[0]);
    // The length octet comes before the key, the type and a four-octet length after it, so a
    // 4-octet key needs at least 10 octets. Without this check the reads below could run past the
    // end.
    if (in.size() < 1 + keyLength + 5) return std::nullopt;
    std::string key(in.substr(1, keyLength));
    char type = in[1 + keyLength];
    std::uint32_t length = getU32(in.substr(2 + keyLength));
    in.remove_prefix(6 + keyLength);
    if (in.size() < length) return std::nullopt;
    std::string_view value = in.substr(0, length);
    in.remove_prefix(length);
    // Whatever the type octet says, an entry that is not a table is kept as plain octets.
    if (type == kTable)
      table.tables.emplace_back(std::move(key), value);
    else
      table.values.emplace_back(std::move(key), std::string(value));
    if (first) table.afterFirst = in;
    first = false;
  }
  return table;
}

class Connection {
 public:
  static Result<Connection> open(const ControlServer& server) {
    sys::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return std::unexpected(unusable(sys::errnoText(errno)));
    // A limit of 1500 ms becomes 1 s and 500,000 µs. It bounds each blocking socket call, not the
    // exchange as a whole, and zero would mean no limit.
    timeval limit{.tv_sec = static_cast<time_t>(server.limit.count() / 1000),
                  .tv_usec = static_cast<suseconds_t>(server.limit.count() % 1000 * 1000)};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    int on = 1;
    ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in to{.sin_family = AF_INET, .sin_port = htons(server.port), .sin_addr = {}};
    // inet_pton takes only a numeric IPv4 address; a host name such as "localhost" ends here, as
    // no lookup is made.
    if (::inet_pton(AF_INET, server.address.c_str(), &to.sin_addr) != 1)
      return std::unexpected(unusable("bad address " + server.address));
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0)
      return std::unexpected(unusable("connect: " + sys::errnoText(errno)));
    return Connection(std::move(fd));
  }

  Result<void> send(std::string_view bytes) {
    // The kernel may take only part of the bytes, so the rest is offered again. MSG_NOSIGNAL turns
    // a closed peer into an error instead of a SIGPIPE that could end the process.
    while (!bytes.empty()) {
      ssize_t sent = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent < 0 && errno == EINTR) continue;
      if (sent <= 0) return std::unexpected(unusable("send: " + sys::errnoText(errno)));
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return {};
  }

  Result<std::string> receive() {
    auto head = exactly(4);
    if (!head) return head;
    std::uint32_t length = getU32(*head);
    if (length > kMaxReply) return std::unexpected(unusable("reply too long"));
    return exactly(length);
  }

 private:
  explicit Connection(sys::UniqueFd fd) : fd_(std::move(fd)) {}

  Result<std::string> exactly(std::size_t count) {
    std::string out(count, '\0');
    std::size_t have = 0;
    // TCP keeps no message boundaries, so one recv may bring less than was asked for. A count of
    // zero returns at once without touching the socket.
    while (have < count) {
      ssize_t got = ::recv(fd_.get(), out.data() + have, count - have, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return fail("control channel: named did not answer in time");
      if (got <= 0) return std::unexpected(unusable("connection closed by named"));
      have += static_cast<std::size_t>(got);
    }
    return out;
  }

  sys::UniqueFd fd_;
};

// A reply whose signature holds, as its top-level table.
Result<Table> verifiedReply(const ControlKey& key, const Algorithm& algorithm,
                            std::string_view reply) {
  if (reply.size() < 4 || getU32(reply) != 1) return std::unexpected(unusable("unknown version"));
  auto table = readTable(reply.substr(4));
  // Each step runs only if the one before found something, so a malformed table, a missing _auth
  // and a missing hsha all end in the same error below.
  auto auth = table ? table->table("_auth") : std::nullopt;
  auto authTable = auth ? readTable(*auth) : std::nullopt;
  auto hsha = authTable ? authTable->value("hsha") : std::nullopt;
  if (!hsha || hsha->size() != 1 + kSignatureText ||
      table->values.size() + table->tables.size() < 2)
    return std::unexpected(unusable("unsigned reply"));
  std::string expected = signature(key, algorithm, table->afterFirst);
  // CRYPTO_memcmp takes the same time wherever the first difference lies. Its fixed length stays
  // inside hsha because the size was checked above.
  if (static_cast<std::uint8_t>((*hsha)[0]) != algorithm.id ||
      CRYPTO_memcmp(hsha->data() + 1, expected.data(), kSignatureText) != 0)
    return std::unexpected(unusable("reply signature does not match the key"));
  // The nested tables still point into reply, so the caller must keep those bytes alive while it
  // uses the result.
  return std::move(*table);
}

}  // namespace

Result<ControlKey> parseControlKey(std::string_view text) {
  // key "NAME" { algorithm ALG; secret "BASE64"; };
  auto quoted = [&](std::size_t from) -> std::optional<std::pair<std::string, std::size_t>> {
    auto open = text.find('"', from);
    if (open == std::string_view::npos) return std::nullopt;
    auto close = text.find('"', open + 1);
    if (close == std::string_view::npos) return std::nullopt;
    return std::pair{std::string(text.substr(open + 1, close - open - 1)), close + 1};
  };
  auto keyAt = text.find("key");
  auto name = keyAt == std::string_view::npos ? std::nullopt : quoted(keyAt);
  auto algorithmAt = text.find("algorithm");
  auto secretAt = text.find("secret");
  auto secret = secretAt == std::string_view::npos ? std::nullopt : quoted(secretAt);
  if (!name || !secret || algorithmAt == std::string_view::npos)
    return std::unexpected(unusable("no key in rndc.key"));
  // The 9 skips the word "algorithm" itself. If nothing follows it, from is npos and the search
  // for the semicolon finds nothing either, so both can be checked together afterwards.
  auto from = text.find_first_not_of(" \t\r\n", algorithmAt + 9);
  auto to = text.find(';', from);
  if (from == std::string_view::npos || to == std::string_view::npos)
    return std::unexpected(unusable("no algorithm in rndc.key"));
  std::string algorithm(text.substr(from, to - from));
  while (!algorithm.empty() && (algorithm.back() == ' ' || algorithm.back() == '\t'))
    algorithm.pop_back();

  std::string decoded(3 * (secret->first.size() / 4) + 3, '\0');
  int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                               reinterpret_cast<const unsigned char*>(secret->first.data()),
                               static_cast<int>(secret->first.size()));
  if (length < 0 || secret->first.size() % 4 != 0)
    return std::unexpected(unusable("the secret in rndc.key is not base64"));
  // EVP_DecodeBlock counts the padding as data.
  std::size_t padding = 0;
  // A 44-character secret ending in one "=" decodes to 33 counted octets, and taking off the
  // padding leaves the real 32.
  for (auto c = secret->first.rbegin(); c != secret->first.rend() && *c == '='; ++c) ++padding;
  decoded.resize(static_cast<std::size_t>(length) - padding);
  return ControlKey{std::move(name->first), std::move(algorithm), std::move(decoded)};
}

Result<std::string> controlCommand(const ControlKey& key, std::string_view command,
                                   const ControlServer& server) {
  // Looked up before connecting, so an unsupported algorithm opens no socket.
  const Algorithm* algorithm = algorithmNamed(key.algorithm);
  if (!algorithm) return std::unexpected(unusable("unsupported algorithm " + key.algorithm));
  auto connection = Connection::open(server);
  if (!connection) return std::unexpected(connection.error());
  // named drops a message whose serial and time it has seen in the last
  // quarter hour: serials start at random, as rndc's do.
  std::uint32_t serial = 0;
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial) != 1)
    return std::unexpected(unusable("no random serial"));
  // The first exchange only fetches the nonce the command must carry.
  if (auto sent = connection->send(message(key, *algorithm, serial, std::nullopt, "null")); !sent)
    return std::unexpected(sent.error());
  auto first = connection->receive();
  if (!first) return std::unexpected(first.error());
  auto greeting = verifiedReply(key, *algorithm, *first);
  if (!greeting) return std::unexpected(greeting.error());
  auto ctrl = greeting->table("_ctrl");
  auto ctrlTable = ctrl ? readTable(*ctrl) : std::nullopt;
  // Stays empty when the greeting has no _nonce; the command is then sent without one.
  std::optional<std::uint32_t> nonce;
  if (auto text = ctrlTable ? ctrlTable->value("_nonce") : std::nullopt)
    nonce = static_cast<std::uint32_t>(std::strtoul(text->c_str(), nullptr, 10));

  // The next serial keeps the command from looking like a repeat of the first message. Being
  // unsigned, it wraps from 4294967295 to 0.
  if (auto sent = connection->send(message(key, *algorithm, serial + 1, nonce, command)); !sent)
    return std::unexpected(sent.error());
  auto second = connection->receive();
  if (!second) return std::unexpected(second.error());
  auto reply = verifiedReply(key, *algorithm, *second);
  if (!reply) return std::unexpected(reply.error());
  auto data = reply->table("_data");
  auto dataTable = data ? readTable(*data) : std::nullopt;
  if (!dataTable) return std::unexpected(unusable("reply without data"));
  std::string text = dataTable->value("text").value_or("");
  // The presence of err decides the outcome, not the text. A refusal reads like "rndc: 'reload
  // example.com' failed: not found", with named's text, if there is some, on the next line.
  if (auto err = dataTable->value("err")) {
    std::string why = "rndc: '" + std::string(command) + "' failed: " + *err;
    if (!text.empty()) why += "\n" + text;
    return fail(std::move(why));
  }
  return text;
}

}  // namespace quorvane::bind
