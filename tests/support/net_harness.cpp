/*
 * Runs several worlds against one room server by alternating world frames with steps of the
 * simulated network. Peers are addressed by their position in the list of worlds. A test adds
 * peers, connects them to the master, then lets them meet in a room and spawn objects. Each of
 * these stages steps until its condition holds, and returns false or 0 when the frames run out.
 */
#include "support/net_harness.h"

#include <gtest/gtest.h>

#include "platform/engine/scene_manager.h"

namespace kelto::testing {

// Without a library the peers share an empty one.
NetHarness::NetHarness(std::shared_ptr<ContentLibrary> library, server::ServerConfig config,
                       double latency)
    : content(library ? std::move(library) : std::make_shared<ContentLibrary>()) {
  server = &network.AddServer(kAddress, kPort, std::move(config), latency);
}

NetHarness::~NetHarness() {
  // Worlds go first: their clients hold links into the network.
  worlds.clear();
}

World& NetHarness::AddPeer(const std::string& nickname) {
  worlds.push_back(std::make_unique<World>(content));
  World& world = *worlds.back();
  NetworkClient& client = NetworkClient::Of(world);
  client.SetTransportFactory(network.Factory());
  client.SetNickname(nickname);
  client.SetUserId("user-" + nickname);
  // Adding 0.5 rounds, so 1/60 gives 60 even if the division lands just below it. A later change
  // of frameTime does not reach this client.
  client.SetSendRate(int(1.0f / frameTime + 0.5f));
  return world;
}

World& NetHarness::AddPeerInScene(const std::string& nickname, const std::string& scene) {
  World& world = AddPeer(nickname);
  World::Scope scope(world);
  EXPECT_TRUE(world.Scenes().LoadSceneNow(scene)) << "scene " << scene;
  return world;
}

// Later peers move down: after removing peer 0, the former peer 1 answers to index 0.
void NetHarness::RemovePeer(int index) {
  worlds.erase(worlds.begin() + index);
}

void NetHarness::Step(int frames) {
  for (int i = 0; i < frames; ++i) {
    // Worlds run first, so without latency a packet sent in this frame reaches the server in the
    // same step.
    for (auto& w : worlds) w->Frame(frameTime);
    network.Advance(frameTime);
  }
}

// Checks before each step and once after the last, so a condition that already holds costs no
// frame.
bool NetHarness::StepUntil(const std::function<bool()>& condition, int maxFrames) {
  for (int i = 0; i < maxFrames; ++i) {
    if (condition()) return true;
    Step();
  }
  return condition();
}

bool NetHarness::Connect(int index) {
  if (!Client(index).ConnectToMaster(kAddress, kPort)) return false;
  return StepUntil([&] { return Client(index).State() == ClientState::ConnectedToMaster; });
}

bool NetHarness::ConnectAll() {
  for (int i = 0; i < PeerCount(); ++i)
    if (!Client(i).ConnectToMaster(kAddress, kPort)) return false;
  return StepUntil([&] {
    for (int i = 0; i < PeerCount(); ++i)
      if (Client(i).State() != ClientState::ConnectedToMaster) return false;
    return true;
  });
}

bool NetHarness::MeetInRoom(const std::string& roomName, int creator) {
  if (!Client(creator).CreateRoom(roomName, {})) return false;
  if (!StepUntil([&] { return Client(creator).InRoom(); })) return false;
  // Peers join one at a time, which fixes their order in the room. The final wait is for earlier
  // members to learn of later ones.
  for (int i = 0; i < PeerCount(); ++i) {
    if (i == creator) continue;
    if (!Client(i).JoinRoom(roomName)) return false;
    if (!StepUntil([&] { return Client(i).InRoom(); })) return false;
  }
  return StepUntil([&] {
    for (int i = 0; i < PeerCount(); ++i)
      if (Client(i).PlayerList().size() != std::size_t(PeerCount())) return false;
    return true;
  });
}

int NetHarness::SpawnEverywhere(int creator, const std::string& name, Vec3 at) {
  int id = On(creator, [&] {
    NetworkClient& client = Client(creator);
    GameObject* o = client.IsMasterClient() ? client.InstantiateRoomObject(name, at, QuatIdentity)
                                            : client.Instantiate(name, at, QuatIdentity);
    NetworkView* view = o ? o->GetComponent<NetworkView>() : nullptr;
    return view ? view->ViewId() : 0;
  });
  if (id == 0) return 0;
  bool everywhere = StepUntil([&] {
    for (int p = 0; p < PeerCount(); ++p)
      if (!FindByView<Component>(p, id)) return false;
    return true;
  });
  return everywhere ? id : 0;
}

}  // namespace kelto::testing
