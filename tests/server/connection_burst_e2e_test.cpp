// The real kelto-server, sized as deployed (4000 players), taking bursts of connection requests
// from one ENet host on loopback: every request is accepted at once, the first burst and one
// after most of the first have left alike, none left to ENet's resend half a second later.
#include <enet/enet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace {

using kelto::testing::ChildProcess;

double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Services the host until `done` or `seconds` pass; counts connections and disconnections.
template <class Done>
void Pump(ENetHost* host, double seconds, int& connected, int& disconnected, Done done) {
  double end = Seconds() + seconds;
  while (Seconds() < end && !done()) {
    ENetEvent event;
    if (enet_host_service(host, &event, 1) <= 0) continue;
    do {
      if (event.type == ENET_EVENT_TYPE_CONNECT) ++connected;
      if (event.type == ENET_EVENT_TYPE_DISCONNECT) ++disconnected;
      if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    } while (enet_host_check_events(host, &event) > 0);
  }
}

TEST(ServerE2E, BurstsOfConnectionRequestsAreAllAcceptedAtOnce) {
  int port = 28000 + int(getpid() % 20000);
  std::string dir = std::string(KELTO_E2E_WORK_DIR) + "/" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  ChildProcess server;
  ASSERT_TRUE(server.Start(
      {KELTO_SERVER_BIN, "--port", std::to_string(port), "--bind", "127.0.0.1", "--http", "0"},
      dir + "/burst-server.log"));
  ASSERT_TRUE(server.WaitForOutput("Listening on", 10)) << server.Output();
  ASSERT_EQ(enet_initialize(), 0);
  constexpr int kBurst = 48;
  ENetHost* host = enet_host_create(nullptr, 2 * kBurst, 1, 0, 0);
  ASSERT_NE(host, nullptr);
  ENetAddress address{};
  enet_address_set_host_ip(&address, "127.0.0.1");
  address.port = uint16_t(port);

  // ENet resends an unanswered request after half a second: a request the server turned
  // away would show as a burst taking that long.
  auto burst = [&](std::vector<ENetPeer*>& peers) {
    for (int i = 0; i < kBurst; ++i) peers.push_back(enet_host_connect(host, &address, 1, 0));
    int connected = 0, disconnected = 0;
    double start = Seconds();
    Pump(host, 5, connected, disconnected, [&] { return connected == kBurst; });
    EXPECT_EQ(connected, kBurst);
    return Seconds() - start;
  };
  std::vector<ENetPeer*> first, second;
  EXPECT_LT(burst(first), 0.4);
  // Most of the first burst leaves; the second lands in the slots they freed and above.
  for (int i = 0; i < kBurst - 4; ++i) enet_peer_disconnect(first[std::size_t(i)], 0);
  int connected = 0, disconnected = 0;
  Pump(host, 5, connected, disconnected, [&] { return disconnected == kBurst - 4; });
  ASSERT_EQ(disconnected, kBurst - 4);
  Pump(host, 0.1, connected, disconnected, [] { return false; });  // the server's next passes
  EXPECT_LT(burst(second), 0.4);

  enet_host_destroy(host);
  enet_deinitialize();
  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(10), 0) << server.Output();
}

}  // namespace
