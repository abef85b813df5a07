/*
 * Runs WebRequest against a real HTTP server on loopback and checks what a caller sees after Get:
 * status, body, error text and success. The fixture starts the server on its own thread before
 * each test body and stops it afterwards, while the request is driven from the test's thread by
 * repeated Poll calls. An HTTP answer of whatever status leaves the error empty, whereas a
 * transfer that breaks off gives status 0 and a reason. The held route lets tests look at a
 * request whose answer is still outstanding, with a mutex and condition variable linking the test
 * to the server's handler.
 */
#include "platform/web/web_request.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kelto::testing {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

// A port on 127.0.0.1 that nothing listens on: bound once to learn a free number, then closed.
int UnusedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port in the address is still zero here, which asks the kernel to pick a free one;
  // getsockname then reads the choice back in network byte order.
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// A small HTTP server on 127.0.0.1 in its own thread. "/hold" answers only once Release() is
// called (or after five seconds, so a broken test cannot hang).
class WebRequestTest : public ::testing::Test {
 protected:
  WebRequestTest() {
    server.Get("/ok", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("hello", "text/plain");
    });
    server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("nothing here", "text/plain");
    });
    server.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
      res.status = 301;
      res.set_header("Location", "/ok");
    });
    server.Get("/loop", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "/loop");
    });
    // The port is read through the captured fixture when a request is served, not when the route
    // is registered, at which point it is still 0.
    server.Get("/to-ftp", [this](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "ftp://127.0.0.1:" + std::to_string(port) + "/file");
    });
    server.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "file:///etc/hostname");
    });
    server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(64 * 1024, 'b'), "application/octet-stream");
    });
    server.Get("/hold", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(mutex);
      // The predicate covers both a spurious wake-up and a Release() that came before the wait
      // began; in the second case the handler answers at once.
      released.wait_for(lock, 5s, [this] { return isReleased; });
      res.set_content("late", "text/plain");
    });
    // Binding happens before the thread starts, so the port is settled before a handler or a test
    // can read it.
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    // Waits for the accept loop to run, for about a second at most (500 sleeps of 2 ms).
    for (int i = 0; i < 500 && !server.is_running(); ++i) std::this_thread::sleep_for(2ms);
  }
  ~WebRequestTest() override {
    // Must come before the join: a handler still waiting in "/hold" would otherwise keep the
    // server thread from finishing until its five seconds are up.
    Release();
    server.stop();
    thread.join();
  }

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port) + path;
  }
  void Release() {
    std::lock_guard lock(mutex);
    isReleased = true;
    released.notify_all();
  }

  // Polls the way a frame loop does, until done or `limit` of wall-clock time has passed.
  static bool PollUntilDone(WebRequest& request, std::chrono::milliseconds limit = 5000ms) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!request.IsDone() && std::chrono::steady_clock::now() < end) {
      request.Poll();
      std::this_thread::sleep_for(2ms);
    }
    // Asks the request again instead of reporting how the loop ended, so a transfer completed by
    // the last Poll still counts as done.
    return request.IsDone();
  }

  httplib::Server server;
  int port = 0;
  std::thread thread;
  std::mutex mutex;
  std::condition_variable released;
  // Guarded by the mutex and never set back, so after one Release() each later "/hold" in the same
  // test answers without waiting.
  bool isReleased = false;
};

TEST_F(WebRequestTest, AnswersCarryTheirStatusAndBody) {
  struct Case {
    std::string path;
    int redirectLimit;
    int status;
    std::string body;
    bool succeeded;
  };
  const std::vector<Case> cases = {
      {"/ok", 5, 200, "hello", true},    {"/missing", 5, 404, "nothing here", false},
      {"/moved", 5, 200, "hello", true},  // followed
      {"/moved", 0, 301, "", false},      // the redirect itself is the answer
      {"/ok", 5, 200, "hello", true},     // a reused request starts clean
  };
  // One request serves all the rows, so their order matters: the last "/ok" follows a 301 with an
  // empty body and shows that nothing of it is carried over.
  WebRequest request;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " with redirect limit " + std::to_string(c.redirectLimit));
    request.SetRedirectLimit(c.redirectLimit);
    ASSERT_TRUE(request.Get(Url(c.path), 5)) << request.Error();
    // Get only starts the transfer; it takes Poll to finish it, even when the server answers
    // immediately.
    EXPECT_FALSE(request.IsDone());
    ASSERT_TRUE(PollUntilDone(request));
    EXPECT_EQ(request.StatusCode(), c.status);
    EXPECT_EQ(request.Body(), c.body);
    // A 404 or an unfollowed 301 is still a complete answer: Succeeded() is false, yet there is no
    // error text.
    EXPECT_EQ(request.Error(), "");
    EXPECT_EQ(request.Succeeded(), c.succeeded);
  }
}

TEST_F(WebRequestTest, TransportFailuresGiveStatusZeroAndAReason) {
  struct Case {
    std::string name;
    std::string url;
    std::size_t maxBodyBytes;
    // A case-sensitive fragment of the error, so "onnect" matches both "Connect" and "connect".
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"refused port", "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/ok", 1 << 20,
       "onnect"},
      {"redirect loop", Url("/loop"), 1 << 20, "redirect"},
      {"redirect to ftp", Url("/to-ftp"), 1 << 20, "not http or https"},
      {"redirect to a file", Url("/to-file"), 1 << 20, "not http or https"},
      {"body over the limit", Url("/big"), 1024, "larger than 1024 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WebRequest request;
    // Only the "/big" row comes near its limit: it sends 64 * 1024 = 65536 bytes against 1024
    // allowed.
    request.SetMaxBodyBytes(c.maxBodyBytes);
    ASSERT_TRUE(request.Get(c.url, 5)) << request.Error();
    ASSERT_TRUE(PollUntilDone(request));
    EXPECT_EQ(request.StatusCode(), 0);
    EXPECT_FALSE(request.Succeeded());
    EXPECT_THAT(request.Error(), HasSubstr(c.reason));
  }
}

TEST_F(WebRequestTest, OnlyHttpAndHttpsUrlsAreAccepted) {
  // The last entry needs its explicit length: built from the literal alone, the string would stop
  // at the embedded NUL and leave an ordinary, acceptable URL.
  const std::vector<std::string> refused = {
      "ftp://127.0.0.1/file",
      "file:///etc/passwd",
      "gopher://127.0.0.1:70/",
      "javascript:alert(1)",
      "127.0.0.1/ok",  // no scheme
      "",
      "http://",
      "http://exa mple.com/",
      std::string("http://127.0.0.1/\0/../x", 24),
  };
  for (const auto& url : refused) {
    SCOPED_TRACE(url);
    WebRequest request;
    EXPECT_FALSE(request.Get(url, 5));
    EXPECT_TRUE(request.IsDone()) << "refused at once, without a Poll";
    EXPECT_EQ(request.StatusCode(), 0);
    EXPECT_FALSE(request.Error().empty());
  }
  WebRequest upper;
  ASSERT_TRUE(upper.Get("HTTP://127.0.0.1:" + std::to_string(port) + "/ok", 5)) << upper.Error();
  ASSERT_TRUE(PollUntilDone(upper));
  EXPECT_EQ(upper.StatusCode(), 200) << "the scheme is case-insensitive";
}

TEST_F(WebRequestTest, PollDoesNotWaitForTheAnswer) {
  WebRequest request;
  ASSERT_TRUE(request.Get(Url("/hold"), 10));
  // Twenty frames of 5 ms take about 100 ms, far below the server's five-second hold. A Poll that
  // blocked for the answer would come back with the request done and fail the check after the
  // loop.
  for (int frame = 0; frame < 20; ++frame) {
    request.Poll();
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_FALSE(request.IsDone()) << "the server has not answered yet";
  Release();
  ASSERT_TRUE(PollUntilDone(request));
  EXPECT_EQ(request.StatusCode(), 200);
  EXPECT_EQ(request.Body(), "late");
}

TEST_F(WebRequestTest, ASilentServerTimesOut) {
  WebRequest request;
  // The three limits are staggered: 0.5 s for the request, 3 s for the polling, 5 s for the
  // server's hold. The late answer therefore cannot arrive in time to pass for a timeout.
  ASSERT_TRUE(request.Get(Url("/hold"), 0.5f));
  // The server holds the answer for five seconds; the request must give up long before.
  ASSERT_TRUE(PollUntilDone(request, 3000ms)) << "the timeout was not enforced";
  EXPECT_EQ(request.StatusCode(), 0);
  EXPECT_THAT(request.Error(), HasSubstr("timed out"));
}

TEST_F(WebRequestTest, CancelAbandonsTheTransfer) {
  WebRequest request;
  ASSERT_TRUE(request.Get(Url("/hold"), 10));
  request.Poll();
  // Cancel finishes the request by itself, with no further Poll, and the Poll below must leave the
  // recorded reason as it is.
  request.Cancel();
  EXPECT_TRUE(request.IsDone());
  EXPECT_EQ(request.StatusCode(), 0);
  EXPECT_THAT(request.Error(), HasSubstr("cancelled"));
  request.Poll();  // nothing left to do
  EXPECT_THAT(request.Error(), HasSubstr("cancelled"));
}

}  // namespace
}  // namespace kelto::testing
