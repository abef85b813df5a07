#pragma once
// HTTP GET requests that never block the frame.
//
// Model:
// - A WebRequest runs one GET at a time. Get() only starts it; the transfer moves forward inside
//   Poll(), which does whatever the sockets allow right now and returns without waiting. Call
//   Poll once per frame until IsDone(), for example from a routine:
//       request.Get(url, 5);
//       co_await WaitUntil([&] { request.Poll(); return request.IsDone(); });
// - Only http:// and https:// URLs are accepted; anything else (or text that is not a URL) fails
//   at once: Get returns false and the request is done with status 0 and an error.
// - Redirects are followed up to RedirectLimit() times (5 unless changed), and only to http and
//   https URLs; a redirect elsewhere fails the request. With a limit of 0 the 3xx answer itself
//   is the result.
// - StatusCode() is the HTTP status of the final answer (404 is an answer, not a failure). It is
//   0 while running and when no answer arrived: connection refused, name not found, TLS failure,
//   timeout, a body over MaxBodyBytes(). Error() says why in those cases and is empty whenever
//   an answer arrived.
// - The timeout covers the whole transfer and runs on the wall clock (not game time); it is
//   checked by Poll, so the request is done at the first Poll after it ran out. A timeout of 0 or
//   less means no limit.
// - Requests to the loopback host skip any proxy configured in the environment.
// - One thread. Destroying the request, calling Cancel or starting another Get abandons the
//   running transfer.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace kelto {

class WebRequest {
 public:
  WebRequest();
  ~WebRequest();
  WebRequest(WebRequest&&) noexcept;
  WebRequest& operator=(WebRequest&&) noexcept;

  // Starts a GET of `url`; false when the URL is refused (the request is then already done).
  bool Get(std::string_view url, float timeoutSeconds = 10);
  // Moves the transfer forward without waiting; does nothing when no transfer runs.
  void Poll();
  // Abandons the running transfer; the request is then done with status 0 and an error.
  void Cancel();

  // True once the last Get finished, well or not; false before any Get.
  bool IsDone() const;
  // Done with a 2xx status.
  bool Succeeded() const;
  int StatusCode() const;
  const std::string& Error() const;
  const std::string& Body() const;
  const std::string& Url() const;

  // Settings for the next Get.
  int RedirectLimit() const;
  void SetRedirectLimit(int limit);
  std::size_t MaxBodyBytes() const;
  void SetMaxBodyBytes(std::size_t bytes);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

}  // namespace kelto
