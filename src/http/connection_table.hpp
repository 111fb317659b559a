#pragma once
// Counts open connections overall and per client, so one client (or a
// crowd) cannot take every descriptor and every byte of memory.

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace quorvane::http {

enum class Admission { Admitted, ClientFull, ServerFull, Drop };

class ConnectionTable : public std::enable_shared_from_this<ConnectionTable> {
 public:
  // refusals: how many refused connections may wait for their answer at once.
  ConnectionTable(std::size_t total, std::size_t perClient, std::size_t refusals)
      : total_(total), perClient_(perClient), refusals_(refusals) {}

  struct Ticket {
    Admission admission = Admission::Drop;
    // Held for the life of the connection; letting go frees its place.
    std::shared_ptr<void> place;
  };
  // Drop: not even a refusal can be answered now; close at once. An
  // uncapped client (a trusted proxy speaking for many) counts only towards
  // the total.
  Ticket admit(const std::string& clientKey, bool capped = true);

  std::size_t open() const;

 private:
  void release(const std::string& clientKey, bool refused, bool capped);

  const std::size_t total_, perClient_, refusals_;
  mutable std::mutex mutex_;
  std::size_t open_ = 0;
  std::size_t refusing_ = 0;
  std::map<std::string, std::size_t> perKey_;
};

}  // namespace quorvane::http
