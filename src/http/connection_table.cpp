/*
 * Counts connections under one mutex and hands each caller a ticket that undoes its own count.
 * admit picks the verdict and raises one counter; the ticket's deleter calls release with the same
 * flags, so that counter is lowered again.
 */
#include "http/connection_table.hpp"

namespace quorvane::http {

ConnectionTable::Ticket ConnectionTable::admit(const std::string& clientKey, bool capped) {
  std::lock_guard lock(mutex_);
  auto mine = perKey_.find(clientKey);
  // A client over its own cap hears so first: waiting will not help it.
  Admission admission = Admission::Admitted;
  if (capped && mine != perKey_.end() && mine->second >= perClient_)
    admission = Admission::ClientFull;
  else if (open_ >= total_)
    admission = Admission::ServerFull;
  bool refused = admission != Admission::Admitted;
  // Refused connections fill their own counter, never open_; a Drop raises nothing and so needs no
  // place.
  if (refused && refusing_ >= refusals_) return {Admission::Drop, nullptr};
  if (refused) {
    ++refusing_;
  } else {
    ++open_;
    if (capped) ++perKey_[clientKey];
  }
  auto self = shared_from_this();
  // A shared_ptr built on null with a deleter still runs it, and the captured self keeps the table
  // alive until then.
  auto place = std::shared_ptr<void>(nullptr, [self, clientKey, refused, capped](void*) {
    self->release(clientKey, refused, capped);
  });
  return {admission, std::move(place)};
}

void ConnectionTable::release(const std::string& clientKey, bool refused, bool capped) {
  std::lock_guard lock(mutex_);
  if (refused) {
    --refusing_;
    return;
  }
  --open_;
  if (!capped) return;
  if (auto it = perKey_.find(clientKey); it != perKey_.end() && --it->second == 0)
    perKey_.erase(it);
}

std::size_t ConnectionTable::open() const {
  std::lock_guard lock(mutex_);
  return open_;
}

}  // namespace quorvane::http
