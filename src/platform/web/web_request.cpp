/*
 * Runs one HTTP GET at a time on libcurl's multi interface. Start() resets the previous result,
 * checks the URL and attaches an easy handle to the multi handle; Poll() then drives the transfer,
 * during which OnBody() collects the answer, and hands the outcome to Complete(). A non-null easy
 * handle marks a running transfer, and Fail() is the common exit for errors and cancelling.
 * WebRequest itself only forwards to its Impl.
 */
#include "platform/web/web_request.h"

#include <curl/curl.h>

#include <cmath>
#include <mutex>
#include <utility>

#include "platform/engine/strings.h"

namespace kelto {

namespace {

// Bodies the game fetches are tiny (the probe reads none); this only stops a runaway answer.
constexpr std::size_t kDefaultMaxBodyBytes = 8u << 20;
constexpr int kDefaultRedirectLimit = 5;

// libcurl's global set-up is per process, so requests share this one call, even when they are
// started on different threads.
void InitialiseCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string Lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

struct ParsedUrl {
  std::string scheme;
  std::string host;
};

// Splits `url` with libcurl's own parser, so what is checked here is what the transfer uses.
bool ParseUrl(const std::string& url, ParsedUrl& parsed, std::string& error) {
  CURLU* handle = curl_url();
  if (!handle) {
    error = "out of memory";
    return false;
  }
  // Any scheme parses, so that a refused one gets the message below rather than a parse error.
  CURLUcode rc = curl_url_set(handle, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
  char* scheme = nullptr;
  char* host = nullptr;
  if (rc == CURLUE_OK) rc = curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0);
  if (rc == CURLUE_OK) rc = curl_url_get(handle, CURLUPART_HOST, &host, 0);
  if (rc == CURLUE_OK) {
    parsed.scheme = Lowercase(scheme);
    parsed.host = Lowercase(host);
  } else {
    error = Cat("'", url, "' is not a valid URL (", curl_url_strerror(rc), ")");
  }
  curl_free(scheme);
  curl_free(host);
  curl_url_cleanup(handle);
  return rc == CURLUE_OK;
}

// Expects the host as ParseUrl() returns it: lower case, with an IPv6 address still in its
// brackets.
bool IsLoopback(std::string_view host) {
  return host == "localhost" || host.starts_with("127.") || host == "[::1]";
}

}  // namespace

// The transfer holds raw pointers to this object and its errorBuffer. Moving a WebRequest moves
// only the unique_ptr, so these addresses stay valid in mid-transfer.
struct WebRequest::Impl {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  std::string url;
  std::string body;
  std::string error;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  float timeoutSeconds = 0;
  int status = 0;
  bool done = false;
  bool bodyTooLarge = false;
  int redirectLimit = kDefaultRedirectLimit;
  std::size_t maxBodyBytes = kDefaultMaxBodyBytes;

  ~Impl() {
    // libcurl wants easy handles removed before their multi handle is cleaned up.
    Abandon();
    if (multi) curl_multi_cleanup(multi);
  }

  void Abandon() {
    if (!easy) return;
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    easy = nullptr;
  }

  // Bytes received before the failure stay in body until the next Start().
  void Fail(std::string reason) {
    Abandon();
    status = 0;
    error = std::move(reason);
    done = true;
  }

  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<Impl*>(user);
    std::size_t bytes = size * count;
    // Compares with the room left: with a limit of 10 and 6 bytes held, a chunk of 5 is refused
    // whole. The error return makes libcurl end the transfer, and the flag lets Complete() name
    // the real cause.
    if (bytes > self->maxBodyBytes - self->body.size()) {
      self->bodyTooLarge = true;
      return CURL_WRITEFUNC_ERROR;
    }
    self->body.append(data, bytes);
    return bytes;
  }

  bool Start(std::string_view requested, float timeout) {
    Abandon();
    url.assign(requested);
    body.clear();
    error.clear();
    errorBuffer[0] = '\0';
    status = 0;
    done = false;
    bodyTooLarge = false;
    timeoutSeconds = timeout;

    // libcurl takes the URL as a C string and would stop at the NUL, requesting something other
    // than what url holds.
    if (url.find('\0') != std::string::npos) {
      Fail("the URL contains a NUL character");
      return false;
    }
    ParsedUrl parsed;
    std::string parseError;
    if (!ParseUrl(url, parsed, parseError)) {
      Fail(std::move(parseError));
      return false;
    }
    if (parsed.scheme != "http" && parsed.scheme != "https") {
      Fail(Cat("only http and https URLs can be requested, not '", parsed.scheme, "' (", url, ")"));
      return false;
    }

    InitialiseCurlOnce();
    // The multi handle is kept between requests, which lets libcurl reuse open connections.
    if (!multi) multi = curl_multi_init();
    easy = curl_easy_init();
    if (!multi || !easy) {
      Fail("could not set up the transfer (out of memory)");
      return false;
    }
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // With a limit of 0 following is turned off altogether, so a 3xx answer ends the transfer
    // normally instead of as a too-many-redirects error.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, redirectLimit > 0 ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, long(redirectLimit));
    if (timeout > 0) {
      // Rounded up because libcurl reads 0 ms as no limit: 0.0004 s becomes 1 ms. The cap keeps
      // the value within a 32-bit long.
      double ms = std::ceil(double(timeout) * 1000.0);
      curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, ms > 2e9 ? 2000000000L : long(ms));
    }
    // No signals: the process has other threads, and the timeout must not rely on SIGALRM.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Kelto/" KELTO_VERSION);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    if (IsLoopback(parsed.host)) curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");

    if (CURLMcode rc = curl_multi_add_handle(multi, easy); rc != CURLM_OK) {
      Fail(Cat("could not start the transfer (", curl_multi_strerror(rc), ")"));
      return false;
    }
    return true;
  }

  void Poll() {
    if (!easy) return;
    int running = 0;
    if (CURLMcode rc = curl_multi_perform(multi, &running); rc != CURLM_OK) {
      Fail(Cat("transfer failed (", curl_multi_strerror(rc), ")"));
      return;
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
        Complete(message->data.result);
        // Must return at once: Complete() has released the easy handle, and the message does not
        // outlive that.
        return;
      }
    }
  }

  // The handle has to be queried before Abandon() or Fail() frees it, so the status code and the
  // redirect count are read first.
  void Complete(CURLcode result) {
    if (result == CURLE_OK) {
      long code = 0;
      curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
      Abandon();
      status = int(code);
      done = true;
      return;
    }
    std::string detail = errorBuffer[0] ? errorBuffer : curl_easy_strerror(result);
    long redirects = 0;
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_COUNT, &redirects);
    // Tested first, since libcurl itself reports an oversized body only as a general write error.
    if (bodyTooLarge) {
      Fail(Cat("the answer is larger than ", maxBodyBytes, " bytes (", url, ")"));
    } else if (result == CURLE_OPERATION_TIMEDOUT) {
      Fail(Cat("timed out after ", timeoutSeconds, " s (", url, ": ", detail, ")"));
    } else if (result == CURLE_UNSUPPORTED_PROTOCOL && redirects > 0) {
      Fail(Cat("refused a redirect to a URL that is not http or https (", url, ": ", detail, ")"));
    } else {
      Fail(Cat(detail, " (", url, ")"));
    }
  }
};

WebRequest::WebRequest() : impl(std::make_unique<Impl>()) {}
WebRequest::~WebRequest() = default;
WebRequest::WebRequest(WebRequest&&) noexcept = default;
WebRequest& WebRequest::operator=(WebRequest&&) noexcept = default;

bool WebRequest::Get(std::string_view url, float timeoutSeconds) {
  return impl->Start(url, timeoutSeconds);
}

void WebRequest::Poll() {
  impl->Poll();
}

void WebRequest::Cancel() {
  // Without a running transfer this does nothing, so a finished request keeps its result.
  if (impl->easy) impl->Fail(Cat("cancelled (", impl->url, ")"));
}

bool WebRequest::IsDone() const {
  return impl->done;
}

bool WebRequest::Succeeded() const {
  // Failures leave status at 0, so the range test excludes them too: 204 succeeds, 304 and 404 do
  // not.
  return impl->done && impl->status >= 200 && impl->status <= 299;
}

int WebRequest::StatusCode() const {
  return impl->status;
}

const std::string& WebRequest::Error() const {
  return impl->error;
}

const std::string& WebRequest::Body() const {
  return impl->body;
}

const std::string& WebRequest::Url() const {
  return impl->url;
}

int WebRequest::RedirectLimit() const {
  return impl->redirectLimit;
}

void WebRequest::SetRedirectLimit(int limit) {
  // Negative limits become 0, because libcurl would read -1 as unlimited redirects.
  impl->redirectLimit = limit < 0 ? 0 : limit;
}

std::size_t WebRequest::MaxBodyBytes() const {
  return impl->maxBodyBytes;
}

void WebRequest::SetMaxBodyBytes(std::size_t bytes) {
  impl->maxBodyBytes = bytes;
}

}  // namespace kelto
