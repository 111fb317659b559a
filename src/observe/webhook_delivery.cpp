/*
 * Sends one webhook body as an HTTP POST and returns the status of the final answer. post() builds
 * the headers, signing the body when there is a secret, then sets libcurl up and runs the transfer
 * on the calling thread. AnswerWatch reads the header lines as they arrive and cuts the transfer
 * off once a final header block ends. libcurl reports that deliberate stop as an error, so post()
 * asks the watch before it looks at the result code. The cancel signal is polled through the
 * progress callback.
 */
#include "observe/webhook_delivery.hpp"

#include <curl/curl.h>

#include <cctype>
#include <charconv>
#include <memory>
#include <mutex>
#include <string>

#include "core/quote.hpp"
#include "observe/webhook_signature.hpp"

namespace quorvane::webhooks {
namespace {

// Global set-up has to be complete before a handle is made; call_once makes concurrent first
// callers wait for it.
void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Only text is lowered, so prefix must be given in lower case: "Location:" matches "location:".
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// Follows the answer's header blocks; the first final answer ends the
// exchange before its body, as a client that closes the body unread.
struct AnswerWatch {
  int status = 0;
  bool hasLocation = false;
  bool answered = false;

  // False to stop the transfer.
  bool onHeaderLine(std::string_view line) {
    // A status line opens a new block, after a redirect or an interim answer, so what the last
    // block left is cleared. "HTTP/1.1 204 No Content" has its first space at index 8, and the
    // three characters from 9 give 204. Without a readable code status stays 0, which never counts
    // as final.
    if (line.starts_with("HTTP/")) {
      status = 0;
      hasLocation = false;
      auto space = line.find(' ');
      if (space != std::string_view::npos) {
        auto code = line.substr(space + 1, 3);
        std::from_chars(code.data(), code.data() + code.size(), status);
      }
      return true;
    }
    if (startsWithNoCase(line, "location:")) hasLocation = true;
    bool blockEnds = line == "\r\n" || line == "\n";
    // Interim answers such as 100 end with a blank line too, and the real answer is still to come.
    if (!blockEnds || status < 200) return true;
    if (isRedirect(status) && hasLocation) return true;  // libcurl follows it
    // A redirect status without a Location also ends here and is returned as it is, since there is
    // nowhere to follow it.
    answered = true;
    return false;
  }

  // libcurl takes a return other than the length it handed over as a write error and ends the
  // transfer; that is how a false from onHeaderLine stops it.
  static size_t header(char* data, size_t size, size_t count, void* self) {
    size_t length = size * count;
    bool goOn = static_cast<AnswerWatch*>(self)->onHeaderLine(std::string_view(data, length));
    return goOn ? length : 0;
  }

  static size_t body(char*, size_t, size_t, void* self) {
    static_cast<AnswerWatch*>(self)->answered = true;
    return 0;
  }
};

// A non-zero return makes libcurl abort the transfer, which post() reports as an error unless an
// answer was already seen.
int stopWhenFired(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const CancelSignal*>(stop)->fired() ? 1 : 0;
}

bool append(HeaderList& list, const std::string& line) {
  // On failure libcurl leaves the old list untouched and the caller's HeaderList still owns it. On
  // success the old pointer must be released first, or reset would free the very list it is
  // storing.
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (grown == nullptr) return false;
  (void)list.release();  // grown is the same head once the list is non-empty
  list.reset(grown);
  return true;
}

Result<HeaderList> requestHeaders(const Delivery& delivery) {
  HeaderList list;
  // "Accept:" and "Expect:" blank libcurl's defaults: no headers of ours beyond these.
  bool ok = append(list, "Content-Type: application/json") && append(list, "Accept:") &&
            append(list, "Expect:");
  if (ok && !delivery.secret.empty()) {
    // Signs the same bytes that post() hands to libcurl, so a receiver can recompute the value
    // from the body it got.
    auto signature = signBody(delivery.secret, delivery.body);
    if (!signature) return std::unexpected(signature.error());
    ok = append(list, std::string(kSignatureHeader) + ": " + *signature);
  }
  if (!ok) return fail("out of memory building the request headers");
  return list;
}

}  // namespace

Result<int> post(const Delivery& delivery, const CancelSignal& stop) {
  std::string context = "Post " + quoteText(delivery.url);
  initCurlOnce();
  Easy easy(curl_easy_init());
  if (!easy) return fail(context + ": cannot start a transfer");
  auto headers = requestHeaders(delivery);
  if (!headers) return failWrapped(context, headers.error());

  std::string url(delivery.url);
  char errorText[CURL_ERROR_SIZE] = {};
  AnswerWatch watch;
  CURL* e = easy.get();
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(e, CURLOPT_POST, 1L);
  // libcurl keeps this pointer without copying, so the body must outlive the transfer. A
  // string_view promises no terminator, hence the explicit size on the next line.
  curl_easy_setopt(e, CURLOPT_POSTFIELDS, delivery.body.data());
  curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(delivery.body.size()));
  // The list is not copied either; headers has to stay alive until the transfer is over.
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers->get());
  curl_easy_setopt(e, CURLOPT_USERAGENT, std::string(kUserAgent).c_str());
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(delivery.limit.count()));
  // Time-outs must not rely on signals, which do not suit a process with several threads.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &AnswerWatch::header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &watch);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &AnswerWatch::body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &watch);
  // Progress calls are off by default; without this line stopWhenFired would never run.
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &stopWhenFired);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, const_cast<CancelSignal*>(&stop));

  CURLcode code = curl_easy_perform(e);
  if (watch.answered) return watch.status;
  if (code == CURLE_OK) {
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    return static_cast<int>(status);
  }
  // Not every failure fills the buffer, so the general text for the code stands in when it is
  // empty.
  std::string reason = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
  return fail(context + ": " + reason);
}

}  // namespace quorvane::webhooks
