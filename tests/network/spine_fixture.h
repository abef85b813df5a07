#pragma once
// Several peers, each with the menu scene's managers (KeltoManager, GameManager, GameNetwork
// with its LevelManager), and a room server, all in one process on the simulated clock. Two
// levels ("island", "town") with start points, a player template and a match template.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <thread>

#include "ai/ai_manager.h"
#include "characters/register.h"
#include "core/game_manager.h"
#include "core/kelto.h"
#include "core/kelto_manager.h"
#include "core/level_manager.h"
#include "core/register.h"
#include "match/network_gameplay_manager.h"
#include "match/players_manager.h"
#include "match/register.h"
#include "network/game_network.h"
#include "network/register.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"
#include "support/captured_log.h"
#include "support/level_json.h"
#include "support/net_harness.h"

namespace kelto::testing {

// An HTTP server on loopback whose health answer a test sets (the internet probe asks it).
class ProbeServer {
 public:
  ProbeServer() {
    server.set_keep_alive_max_count(1);  // no idle connection holds the server at shutdown
    server.Get("/health", [this](const httplib::Request&, httplib::Response& response) {
      response.status = status.load();
      if (response.status >= 300 && response.status < 400)
        response.set_header("Location", "http://127.0.0.1:1/elsewhere");
    });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    // Stopping a server that has not started listening yet would leave it listening forever.
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~ProbeServer() {
    server.stop();
    thread.join();
  }
  std::string Url() const { return Cat("http://127.0.0.1:", port, "/health"); }
  std::atomic<int> status{200};

 private:
  httplib::Server server;
  int port = 0;
  std::thread thread;
};

class SpineTest : public ::testing::Test {
 protected:
  SpineTest() : net(Content()) {}

  static std::shared_ptr<ContentLibrary> Content() {
    RegisterCoreTypes();
    RegisterNetworkTypes();
    RegisterMatchTypes();
    RegisterCharacterTypes();
    auto library = std::make_shared<ContentLibrary>();
    library->AddScene("menu", Json(R"({"objects": [
      {"name": "Managers", "components": [{"type": "KeltoManager"}, {"type": "GameManager"}]},
      {"name": "Network", "components": [
        {"type": "GameNetwork", "fields": {"offlineScene": "menu", "playerPrefab": "Player",
                                           "masterAddress": "127.0.0.1"}},
        {"type": "LevelManager", "fields": {"LevelPresets": [
          {"LevelName": "Island", "SceneName": "island", "GamePlayObject": "Match"},
          {"LevelName": "Town", "SceneName": "town", "GamePlayObject": "Match"}]}}]}]})"));
    for (const char* level : {"island", "town"})
      library->AddScene(level, Json(R"({"objects": [
        {"name": "Spawn", "position": [5, 0, 5], "components": [{"type": "SimpleRoomStartPoint"}]}]})"));
    // A bare character on team 3 (the player table names its own team, not the master's).
    library->AddTemplate("Player", Json(R"({"name": "Player", "tag": "Player", "components": [
      {"type": "NetworkView"}, {"type": "CharacterSystem", "fields": {"team": 3}}]})"));
    library->AddTemplate("Match", Json(R"({"name": "Match", "components": [
      {"type": "NetworkGameplayManager"}, {"type": "PlayersManager"}]})"));
    return library;
  }

  // A peer with the menu loaded; its probe asks `probeUrl` (a closed port by default: offline).
  int AddPeer(const std::string& name, const std::string& probeUrl = "http://127.0.0.1:1/health") {
    World& world = net.AddPeer(name);
    World::Scope scope(world);
    world.Local<NetworkProbeSettings>().url = probeUrl;
    world.Local<NetworkProbeSettings>().timeoutSeconds = 1;
    world.Scenes().LoadSceneNow("menu");
    return net.PeerCount() - 1;
  }
  template <class F>
  auto With(int peer, F&& f) {
    World::Scope scope(net.Peer(peer));
    return f();
  }
  GameNetwork& Manager(int peer) {
    return *With(peer, [] { return Kelto::Current().gameNetwork.Get(); });
  }
  int CountNamed(int peer, const std::string& name) {
    int count = 0;
    for (GameObject* o : net.Peer(peer).AllObjects()) count += o->name == name;
    return count;
  }
  std::string Scene(int peer) { return net.Peer(peer).Scenes().ActiveSceneName(); }
  // The player table rows as a peer holds them (none without a match object).
  std::vector<PlayerData> TableRows(int peer) {
    return With(peer, [] {
      NetworkGameplayManager* match = Kelto::Current().NetworkGameplay.Get();
      PlayersManager* players = match ? match->playersManager.Get() : nullptr;
      return players ? players->PlayerList : std::vector<PlayerData>{};
    });
  }
  // The probe's HTTP answer takes real time: frames go at most one per 2 ms here.
  bool StepPacedUntil(const std::function<bool()>& condition, int maxFrames = 2000) {
    for (int i = 0; i < maxFrames; ++i) {
      if (condition()) return true;
      net.Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
  }

  CapturedLog log;  // expected error lines are checked, not printed (shown when a test fails)
  NetHarness net;
};

}  // namespace kelto::testing
