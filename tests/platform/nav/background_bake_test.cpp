// Bakes whose tiles are built off the main thread: a connected peer keeps running frames while
// its level's mesh is built, and the mesh it gets is the one a bake at once makes.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "nav_fixture.h"
#include "platform/net/network_client.h"
#include "support/net_harness.h"

namespace kelto::testing {
namespace {

using namespace std::chrono_literals;

class BackgroundBakeTest : public NavTest {};

// Runs frames of `world` (sleeping a little between them, as a game loop at 60 Hz would) until
// the background bake is in; false after five seconds.
bool FramesUntilMesh(const std::function<void()>& frame, const NavigationWorld& nav, int& frames) {
  auto deadline = std::chrono::steady_clock::now() + 5s;
  for (frames = 0; nav.IsBaking(); ++frames) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
    frame();
  }
  return nav.HasMesh();
}

void AddSurface(World& world, GameObject*& ground) {
  ground = world.CreateObject("Ground");
  ground->SetPosition({0, -0.5f, 0});
  auto* box = ground->AddComponent<BoxCollider>();
  box->Size = {40, 1, 40};
  box->Walkable = true;
  GameObject* wall = world.CreateObject("Wall");
  wall->SetPosition({0, 1, 0});
  wall->AddComponent<BoxCollider>()->Size = {2, 2, 20};
  auto* surface = world.CreateObject("Navigation")->AddComponent<NavMeshSurface>();
  surface->UseCache = false;  // a fresh bake every time, and nothing left in the profile
  surface->TileSize = 32;     // several tiles, so several threads have work
}

// Where the NavMeshSurface bakes: in the background only on a peer that a server waits on.
TEST(NavMeshSurfaceBake, ConnectedPeerKeepsRunningFramesWhileItsMeshBakes) {
  enum class Peer { NoClient, Offline, Connected };
  for (Peer peer : {Peer::NoClient, Peer::Offline, Peer::Connected}) {
    SCOPED_TRACE(int(peer));
    std::optional<NetHarness> net;
    std::unique_ptr<World> alone;
    World* world = nullptr;
    std::function<void()> frame;
    if (peer == Peer::NoClient) {
      alone = std::make_unique<World>();
      world = alone.get();
      frame = [&] { world->Frame(1.0f / 60); };
    } else {
      net.emplace();
      world = &net->AddPeer("Ann");
      if (peer == Peer::Offline) net->Client(0).SetOfflineMode(true);
      if (peer == Peer::Connected) {
        ASSERT_TRUE(net->Connect(0));
      }
      frame = [&] { net->Step(); };
    }
    GameObject* ground = nullptr;
    {
      World::Scope scope(*world);
      AddSurface(*world, ground);
    }
    frame();  // the surface starts
    NavigationWorld& nav = NavigationWorld::Of(*world);
    auto path = [&] {
      World::Scope scope(*world);
      return nav.CalculatePath({-8, 0, 0}, {8, 0, 0});
    };
    if (peer != Peer::Connected) {
      EXPECT_TRUE(nav.HasMesh()) << "baked before the first frame ended";
      EXPECT_FALSE(nav.IsBaking());
      EXPECT_EQ(path().status, NavPathStatus::Complete);
      continue;
    }
    EXPECT_FALSE(nav.HasMesh());
    EXPECT_TRUE(nav.IsBaking());
    EXPECT_EQ(path().status, NavPathStatus::Invalid) << "no mesh, no path";
    int frames = 0;
    ASSERT_TRUE(FramesUntilMesh(frame, nav, frames));
    EXPECT_GE(frames, 1);
    EXPECT_TRUE(nav.LastBake().ok);
    EXPECT_EQ(path().status, NavPathStatus::Complete);
    EXPECT_EQ(net->Client(0).State(), ClientState::ConnectedToMaster) << "the peer stayed on";
  }
}

TEST_F(BackgroundBakeTest, GivesTheMeshOfABakeAtOnceAndPlacesWaitingAgents) {
  Ground();
  Box("Wall", {0, 1, 0}, {2, 2, 20}, false);
  settings.tileSize = 32;
  NavBakeReport atOnce = Nav().Bake(settings);
  ASSERT_TRUE(atOnce.ok);
  NavPath expected = Nav().CalculatePath({-8, 0, 0}, {8, 0, 0});
  std::filesystem::remove_all(cache);

  GameObject* walker = world.CreateObject("Walker");
  walker->SetPosition({-8, 0, 3});
  auto* agent = walker->AddComponent<NavMeshAgent>();
  ASSERT_TRUE(Nav().BakeInBackground(settings));
  EXPECT_FALSE(agent->IsOnNavMesh()) << "the old mesh is gone while the new one bakes";
  int frames = 0;
  ASSERT_TRUE(FramesUntilMesh([&] { Step(); }, Nav(), frames));
  const NavBakeReport& report = Nav().LastBake();
  EXPECT_TRUE(report.ok);
  EXPECT_FALSE(report.fromCache);
  EXPECT_EQ(report.key, atOnce.key);
  EXPECT_EQ(report.tiles, atOnce.tiles);
  EXPECT_EQ(report.polygons, atOnce.polygons);
  NavPath path = Nav().CalculatePath({-8, 0, 0}, {8, 0, 0});
  ASSERT_EQ(path.corners.size(), expected.corners.size());
  for (std::size_t i = 0; i < path.corners.size(); ++i)
    EXPECT_EQ(path.corners[i], expected.corners[i]);
  EXPECT_TRUE(agent->IsOnNavMesh()) << "an agent that waited is placed when the mesh comes";
  EXPECT_TRUE(agent->SetDestination({8, 0, 3}));

  // What the background bake cached, a later bake loads without building.
  ASSERT_TRUE(Nav().BakeInBackground(settings));
  EXPECT_FALSE(Nav().IsBaking());
  EXPECT_TRUE(Nav().LastBake().fromCache);
}

// The builders work on a copy of the geometry: the level may go away (the player leaves, the
// world ends) before they are done.
TEST_F(BackgroundBakeTest, LevelAndWorldMayEndBeforeTheTilesAreBuilt) {
  auto other = std::make_unique<World>(library);
  {
    World::Scope otherScope(*other);
    GameObject* ground = nullptr;
    AddSurface(*other, ground);
    NavMeshSettings fine = settings;
    fine.cellSize = 0.1f;  // slow enough to be under way below
    fine.tileSize = 32;
    ASSERT_TRUE(NavigationWorld::Of(*other).BakeInBackground(fine));
    EXPECT_TRUE(NavigationWorld::Of(*other).IsBaking());
    other->Destroy(ground);
    other->Frame(1.0f / 60);
  }
  other.reset();
  SUCCEED() << "no builder read the destroyed level";
}

}  // namespace
}  // namespace kelto::testing
