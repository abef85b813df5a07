#pragma once
// Several peers in one room, each with the menu scene's managers (registry, game settings, the
// HUD interface, the player manager), and the match object the master creates. The match
// template carries the four match components; "QuietMatch" has no dead screen and no map.
// "Character" stands in for a player character: it hands "RpcGotMessage" to the chat.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "characters/player_manager.h"
#include "characters/register.h"
#include "core/game_manager.h"
#include "core/hud_interface.h"
#include "core/kelto.h"
#include "core/register.h"
#include "match/chat_log.h"
#include "match/network_gameplay_manager.h"
#include "match/players_manager.h"
#include "match/register.h"
#include "match/score_manager.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"
#include "platform/store/preference_store.h"
#include "support/captured_log.h"
#include "support/level_json.h"
#include "support/net_harness.h"

namespace kelto::testing {

class ChatCharacter : public Component {
  KELTO_COMPONENT(ChatCharacter, Component)
 public:
  static void Describe(TypeBuilder<ChatCharacter>& type) {
    type.Remote("RpcGotMessage", &ChatCharacter::RpcGotMessage, From::Owner);
  }
  void RpcGotMessage(std::string text) { ReceiveChatText(*this, text); }
};

class MatchTest : public ::testing::Test {
 protected:
  MatchTest() : net(Content()) {
    AddPeer("Ann");
    AddPeer("Bob");
    EXPECT_TRUE(net.ConnectAll());
    EXPECT_TRUE(net.MeetInRoom("arena"));
  }

  static std::shared_ptr<ContentLibrary> Content() {
    RegisterCoreTypes();
    RegisterCharacterTypes();
    RegisterMatchTypes();
    (void)ChatCharacter::StaticType();
    auto library = std::make_shared<ContentLibrary>();
    library->AddScene("menu", Json(R"({"objects": [
      {"name": "Managers", "components": [{"type": "KeltoManager"}, {"type": "GameManager"},
        {"type": "HudInterface"}, {"type": "PlayerManager"}]}]})"));
    library->AddTemplate("Match", Json(R"({"name": "Match", "components": [
      {"type": "NetworkView"}, {"type": "NetworkGameplayManager"}, {"type": "PlayersManager"},
      {"type": "ScoreManager"}, {"type": "ChatLog"}]})"));
    library->AddTemplate("QuietMatch", Json(R"({"name": "QuietMatch", "components": [
      {"type": "NetworkView"},
      {"type": "NetworkGameplayManager", "fields": {"ShowDeadUI": false, "MapEnabled": false}},
      {"type": "PlayersManager"}, {"type": "ScoreManager"}, {"type": "ChatLog"}]})"));
    library->AddTemplate("Character", Json(R"({"name": "Character", "components": [
      {"type": "NetworkView"}, {"type": "ChatCharacter"}]})"));
    return library;
  }

  // A peer with the menu scene loaded and its player name stored.
  int AddPeer(const std::string& name) {
    World& world = net.AddPeer(name);
    World::Scope scope(world);
    world.Scenes().LoadSceneNow("menu");
    Preferences::Current().SetString(kUserNameKey, name);
    return net.PeerCount() - 1;
  }

  // The master creates the match object; every peer has it once this returns true.
  bool StartMatch(const std::string& templateName = "Match") {
    {
      World::Scope scope(net.Peer(0));
      net.Client(0).InstantiateRoomObject(templateName, {}, QuatIdentity);
    }
    return net.StepUntil([&] {
      for (int i = 0; i < net.PeerCount(); ++i)
        if (!Match(i)) return false;
      return true;
    });
  }

  template <class F>
  auto With(int peer, F&& f) {
    World::Scope scope(net.Peer(peer));
    return f();
  }

  NetworkGameplayManager* Match(int peer) {
    return net.Peer(peer).FindObjectOfType<NetworkGameplayManager>();
  }
  PlayersManager* Players(int peer) { return net.Peer(peer).FindObjectOfType<PlayersManager>(); }
  ScoreManager* Score(int peer) { return net.Peer(peer).FindObjectOfType<ScoreManager>(); }
  ChatLog* Chat(int peer) { return net.Peer(peer).FindObjectOfType<ChatLog>(); }
  HudInterface* Hud(int peer) { return net.Peer(peer).FindObjectOfType<HudInterface>(); }
  GameManager* Game(int peer) { return net.Peer(peer).FindObjectOfType<GameManager>(); }
  PlayerManager* LocalPlayer(int peer) { return net.Peer(peer).FindObjectOfType<PlayerManager>(); }
  // The room player of `peer`, as the master knows it.
  const NetPlayer& PlayerOf(int peer) {
    return *net.Client(0).FindPlayer(net.Client(peer).LocalActor());
  }

  CapturedLog log;  // expected warnings are checked, not printed (shown when a test fails)
  NetHarness net;
};

}  // namespace kelto::testing
