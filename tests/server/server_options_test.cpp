// kelto-server's command line: the values it takes and the ones it refuses with a reason.
#include "server/server_options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using kelto::server::ParseServerOptions;

TEST(ServerOptions, HttpTakesAPortOrZeroForNone) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    int httpPort;
  };
  const Case cases[] = {
      {{}, true, 5056},
      {{"--http", "0"}, true, 0},
      {{"--http", "8080"}, true, 8080},
      {{"--http", "65536"}, false, 0},
      {{"--http", "-1"}, false, 0},
      {{"--http", "x"}, false, 0},
      {{"--http"}, false, 0},
  };
  for (const Case& c : cases) {
    std::string error;
    auto options = ParseServerOptions(c.args, error);
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.back());
    ASSERT_EQ(options.has_value(), c.ok) << error;
    if (c.ok) {
      EXPECT_EQ(options->httpPort, c.httpPort);
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(ServerOptions, PortZeroIsRefused) {
  std::string error;
  EXPECT_FALSE(ParseServerOptions({"--port", "0"}, error));
  EXPECT_NE(error.find("--port"), std::string::npos);
}

// The coalescing window is gone, but an older command line or config file that sets it still
// starts the server (the setting is named as ignored); a value out of range is still refused.
TEST(ServerOptions, TheRetiredCoalescingWindowIsIgnoredNotRefused) {
  std::string error;
  auto options = ParseServerOptions({"--coalesce-ms", "5"}, error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->ignored, std::vector<std::string>{"--coalesce-ms"});
  EXPECT_FALSE(ParseServerOptions({"--coalesce-ms", "90"}, error));

  std::string path = ::testing::TempDir() + "kelto_old_server.json";
  std::ofstream(path) << R"({"port": 5055, "coalesceMs": 5})";
  options = ParseServerOptions({"--config", path}, error);
  ASSERT_TRUE(options) << error;
  ASSERT_EQ(options->ignored.size(), 1u);
  EXPECT_NE(options->ignored[0].find("coalesceMs"), std::string::npos);
}

}  // namespace

TEST(ServerOptions, HttpListensWhereTheGamePortDoesUnlessToldOtherwise) {
  struct Case {
    std::vector<std::string> args;
    std::string address;
    bool publicMetrics;
  };
  const Case cases[] = {
      {{}, "0.0.0.0", false},
      {{"--bind", "10.0.0.5"}, "10.0.0.5", false},
      {{"--bind", "10.0.0.5", "--http-bind", "127.0.0.1"}, "127.0.0.1", false},
      {{"--public-metrics"}, "0.0.0.0", true},
  };
  for (const Case& c : cases) {
    std::string error;
    auto options = ParseServerOptions(c.args, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->HttpAddress(), c.address);
    EXPECT_EQ(options->publicMetrics, c.publicMetrics);
  }
}
