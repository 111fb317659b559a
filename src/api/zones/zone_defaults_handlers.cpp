/*
 * Reads and replaces the defaults that zones draw on for name servers, mailbox and server address,
 * and looks up this server's outbound IPv4 address. An update is bound, normalised as a whole and
 * saved only if every part passes, so a bad field leaves the saved defaults as they were. The
 * answer to an update holds the normalised values, which can differ from those sent. Detection
 * saves nothing and reports its problems as warnings in a 200 answer.
 */
#include "api/zones/zone_defaults_handlers.hpp"

#include <algorithm>

#include "api/common/handler_context.hpp"
#include "api/common/json_response.hpp"
#include "api/common/request_body.hpp"
#include "sys/outbound_address.hpp"
#include "sys/text.hpp"
#include "zones/validation.hpp"
#include "zones/zone_defaults_json.hpp"
#include "zones/zone_locks.hpp"

namespace quorvane::api {
namespace {

struct ZoneDefaultsRequest {
  std::vector<std::string> nameservers;
  std::string adminEmail;
  std::string serverIP;
};

// Reads the fields without judging their content; the first one of the wrong form ends the
// binding. The values are checked later in normalizeZoneDefaults.
Result<ZoneDefaultsRequest> bindDefaults(std::string_view text) {
  auto body = RequestBody::parse(text);
  if (!body) return std::unexpected(body.error());
  auto nameservers = body->textList("nameservers");
  if (!nameservers) return std::unexpected(nameservers.error());
  auto adminEmail = body->text("admin_email");
  if (!adminEmail) return std::unexpected(adminEmail.error());
  auto serverIP = body->text("server_ip");
  if (!serverIP) return std::unexpected(serverIP.error());
  return ZoneDefaultsRequest{std::move(*nameservers), std::move(*adminEmail), std::move(*serverIP)};
}

std::string lowerTrimmed(std::string_view text) {
  std::string out(sys::trimSpace(text));
  // The character goes through unsigned char because std::tolower is undefined for negative
  // values, which a plain char can hold for bytes above 127.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Example: " NS1.Example.net. ", "" and "ns1.example.net" give the single entry "ns1.example.net".
// One invalid name refuses the whole list.
Result<std::vector<std::string>> normalizeNameservers(const std::vector<std::string>& given) {
  std::vector<std::string> taken;
  for (const auto& raw : given) {
    std::string name = lowerTrimmed(raw);
    if (name.ends_with('.')) name.pop_back();
    // Tested after the dot is dropped, so a lone "." counts as blank too and is skipped, not
    // refused.
    if (name.empty()) continue;
    if (auto ok = validation::RecordValue("NS", name); !ok) return std::unexpected(ok.error());
    // Zones take their SOA primary from here, which must be a host name.
    if (auto ok = validation::Nameserver(name); !ok) return std::unexpected(ok.error());
    // The first occurrence keeps its place. Order matters, because the first entry becomes the SOA
    // primary when a zone takes the defaults.
    if (std::find(taken.begin(), taken.end(), name) == taken.end()) taken.push_back(name);
  }
  return taken;
}

}  // namespace

Result<zones::ZoneDefaults> normalizeZoneDefaults(const std::vector<std::string>& nameservers,
                                                  std::string_view adminEmail,
                                                  std::string_view serverIP) {
  auto names = normalizeNameservers(nameservers);
  if (!names) return std::unexpected(names.error());
  std::string mailbox(sys::trimSpace(adminEmail));
  // An empty mailbox is allowed. Otherwise one "@" or "." is enough here: "admin" is refused,
  // while "admin.example.net" goes on to the next check.
  if (!mailbox.empty() && mailbox.find_first_of("@.") == std::string::npos)
    return fail("Admin mailbox must look like an email address");
  if (auto plain = validation::AdminMailbox(mailbox); !plain) return std::unexpected(plain.error());
  std::string ip(sys::trimSpace(serverIP));
  // An empty address is allowed and means that no glue is created automatically;
  // ZoneService::applyAutoGlue then just warns where glue is missing.
  if (!ip.empty() && !validation::hasIPv4Form(ip))
    return fail("server_ip must be a valid IPv4 address");
  return zones::ZoneDefaults{std::move(*names), std::move(mailbox), std::move(ip)};
}

http::Response GetZoneDefaults(H& h, http::Request&) {
  auto defaults = zones::LoadZoneDefaults(h.mountPoint());
  if (!defaults) return answer(500, errResp("failed to load zone defaults", defaults.error()));
  return answerValue(200, zones::toJson(*defaults));
}

http::Response UpdateZoneDefaults(H& h, http::Request& request) {
  auto input = bindDefaults(request.body);
  if (!input) return answer(400, errResp("invalid request", input.error()));
  auto defaults = normalizeZoneDefaults(input->nameservers, input->adminEmail, input->serverIP);
  if (!defaults) return answer(400, errResp("invalid zone defaults", defaults.error()));
  // A storage move in progress must not leave the save behind in the old place.
  auto storage = zones::ShareStorage();
  // The mount point is read while the storage share is held, not before it, so the path cannot go
  // stale between reading it and saving.
  if (auto saved = zones::SaveZoneDefaults(h.mountPoint(), *defaults); !saved)
    return answer(500, errResp("failed to save zone defaults", saved.error()));
  return answer(200, {{"message", "zone defaults saved"}, {"defaults", zones::toJson(*defaults)}});
}

// Answers 200 in each case, with "ip" empty when there is no address to offer, so a client can
// read the field without handling an error.
http::Response DetectServerIP(H&, http::Request&) {
  auto address = sys::outboundIPv4();
  if (!address) {
    return answer(200, {{"ip", ""},
                        {"warning", "could not detect outbound IPv4: " + address.error().message}});
  }
  // An unusable address is withheld, a private one is shown with a warning, and a public one
  // leaves the switch for the plain answer below.
  switch (sys::classifyIPv4(*address)) {
    case sys::IPv4Kind::Unusable:
      return answer(200, {{"ip", ""}, {"warning", "no usable public IPv4 detected"}});
    case sys::IPv4Kind::Private:
      return answer(200, {{"ip", sys::formatIPv4(*address)},
                          {"warning",
                           "detected IP is in a private range — set a public IP if this server is "
                           "behind NAT"}});
    case sys::IPv4Kind::Public: break;
  }
  return answer(200, {{"ip", sys::formatIPv4(*address)}});
}

}  // namespace quorvane::api
