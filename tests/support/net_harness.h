#pragma once
// A room server and N worlds in one process on the simulated clock, for multi-peer tests:
//
//   NetHarness net(content);
//   auto& a = net.AddPeer("Ann");  auto& b = net.AddPeer("Bob");
//   ASSERT_TRUE(net.ConnectAll());
//   net.Client(0).CreateRoom("arena", {});
//   ASSERT_TRUE(net.StepUntil([&] { return net.Client(0).InRoom(); }));
//
// Step() runs one frame of every world, in the order they were added, then advances the
// in-memory network by the same time (servers receive and tick). Every wait is bounded in
// frames, so a test that never reaches its condition fails instead of hanging.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/content.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"
#include "platform/net/network_view.h"
#include "support/memory_network.h"

namespace kelto::testing {

class NetHarness {
 public:
  static constexpr const char* kAddress = "127.0.0.1";
  static constexpr uint16_t kPort = 5055;

  explicit NetHarness(std::shared_ptr<ContentLibrary> content = nullptr,
                      server::ServerConfig config = {}, double latency = 0);
  ~NetHarness();

  MemoryNetwork& Network() { return network; }
  server::RoomServer& Server() { return *server; }
  const std::shared_ptr<ContentLibrary>& Content() const { return content; }

  // A new world whose client uses the in-memory network, with nickname and user id set
  // ("Ann" / "user-Ann"). Its send rate is one packet per frame.
  World& AddPeer(const std::string& nickname);
  // AddPeer, then loads `scene` of the harness's content in the new world at once.
  World& AddPeerInScene(const std::string& nickname, const std::string& scene);
  // Runs `f` with peer `index`'s world current and returns what `f` returns.
  template <class F>
  auto On(int index, F&& f) {
    World::Scope scope(Peer(index));
    return f();
  }
  // Removes a peer's world entirely (the process of that player ends).
  void RemovePeer(int index);
  int PeerCount() const { return int(worlds.size()); }
  World& Peer(int index) { return *worlds.at(index); }
  NetworkClient& Client(int index) { return NetworkClient::Of(*worlds.at(index)); }

  void Step(int frames = 1);
  bool StepUntil(const std::function<bool()>& condition, int maxFrames = 600);

  // Connects one peer (or all) to the harness's server and waits for the master connection.
  bool Connect(int index);
  bool ConnectAll();
  // Creates a room on peer `creator` and has every other peer join it by name.
  bool MeetInRoom(const std::string& roomName, int creator = 0);

  // Component T of the object with network view `viewId` on peer `index`, if it is there.
  template <class T>
  T* FindByView(int index, int viewId) {
    NetworkView* view = Client(index).FindView(viewId);
    return view ? view->gameObject().GetComponent<T>() : nullptr;
  }
  // Makes template `name` at `at` on peer `creator` (a room object when that peer is the
  // master client, else the peer's own) and steps until every peer has it; returns its view id,
  // or 0 when it could not be made or did not reach every peer.
  int SpawnEverywhere(int creator, const std::string& name, Vec3 at);

  float frameTime = 1.0f / 60.0f;

 private:
  std::shared_ptr<ContentLibrary> content;
  MemoryNetwork network;
  server::RoomServer* server = nullptr;
  std::vector<std::unique_ptr<World>> worlds;
};

}  // namespace kelto::testing
