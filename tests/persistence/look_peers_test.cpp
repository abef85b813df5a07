// The look each player chose in the menu, through the match start a player goes through, on a
// room server and three worlds: the character comes out in its preset's palette on its own
// peer, on the others and on a player who joins later from the lobby, and its dead body wears
// it too; a stranger cannot give it other clothes, and a palette that is not one is clamped or
// refused.
#include <gtest/gtest.h>

#include "characters/character_system.h"
#include "characters/register.h"
#include "core/game_manager.h"
#include "core/kelto.h"
#include "core/register.h"
#include "match/register.h"
#include "network/character_creation.h"
#include "network/game_network.h"
#include "network/register.h"
#include "persistence/character_manager.h"
#include "persistence/register.h"
#include "platform/engine/content.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/world.h"
#include "platform/net/codec.h"
#include "platform/net/protocol.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/register.h"
#include "support/captured_log.h"
#include "support/level_json.h"
#include "support/net_harness.h"

namespace kelto::testing {
namespace {

const Color kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1}, kBlue{0, 0, 1, 1};

class LookPeers : public ::testing::Test {
 protected:
  LookPeers() : net(Content()) {}

  static std::shared_ptr<ContentLibrary> Content() {
    RegisterCoreTypes();
    RegisterNetworkTypes();
    RegisterMatchTypes();
    RegisterCharacterTypes();
    RegisterPersistenceTypes();
    RegisterRenderTypes();
    auto library = std::make_shared<ContentLibrary>();
    // Three presets of one figure; their palettes are not their positions.
    library->AddScene("menu", Json(R"({"objects": [
      {"name": "Managers", "components": [{"type": "KeltoManager"}, {"type": "GameManager"},
        {"type": "CharacterManager", "fields": {"CharacterPresets": [
          {"CharacterPrefab": "Figure", "Name": "Ranger", "Palette": 0},
          {"CharacterPrefab": "Figure", "Name": "Scout", "Palette": 2},
          {"CharacterPrefab": "Figure", "Name": "Raider", "Palette": 1}]}}]},
      {"name": "Network", "components": [
        {"type": "GameNetwork", "fields": {"offlineScene": "menu", "playerPrefab": "Figure",
                                           "masterAddress": "127.0.0.1"}},
        {"type": "LevelManager", "fields": {"LevelPresets": [
          {"LevelName": "Island", "SceneName": "island"}]}}]}]})"));
    library->AddScene("island", Json(R"({"objects": [
      {"name": "Spawn", "components": [{"type": "SimpleRoomStartPoint"}]}]})"));
    library->AddTemplate("Figure", Json(R"({"name": "Figure", "tag": "Player", "components": [
      {"type": "NetworkView"}, {"type": "CharacterSystem", "fields": {"DeadReplacement": "Body"}},
      {"type": "ColorSwatch", "fields": {"Parts": [{"Paths": ["Shirt"],
                                                    "Colors": ["#ff0000", "#00ff00", "#0000ff"]}]}}],
      "children": [{"name": "Shirt", "components": [{"type": "MeshRenderer"}]}]})"));
    // The body a character leaves: its figure has clothes of its own.
    library->AddTemplate("Body", Json(R"({"name": "Body", "children": [{"name": "Figure",
      "components": [{"type": "ColorSwatch", "fields": {"Parts": [{"Paths": ["Shirt"],
                                                    "Colors": ["#ff0000", "#00ff00", "#0000ff"]}]}}],
      "children": [{"name": "Shirt", "components": [{"type": "MeshRenderer"}]}]}]})"));
    return library;
  }

  // A player at the menu who has chosen the character of `preset`, connected to the lobby.
  int AddPlayer(const std::string& name, int preset) {
    World& world = net.AddPeer(name);
    int peer = net.PeerCount() - 1;
    net.On(peer, [&] {
      world.Local<NetworkProbeSettings>().url = "http://127.0.0.1:1/health";  // stays offline
      EXPECT_TRUE(world.Scenes().LoadSceneNow("menu"));
      Kelto::Current().characterManager->SetupCharacter({name, "K-" + name, preset});
      Kelto::Current().gameNetwork->ConnectToMaster();
    });
    EXPECT_TRUE(net.StepUntil([&] { return net.Client(peer).InLobby(); }));
    return peer;
  }
  // Ann and Bob matchmade into one room, each with a character on both peers.
  void StartMatch(int ann, int bob) {
    net.On(ann, [] { Kelto::Current().gameNetwork->StartGame(0, true); });
    ASSERT_TRUE(net.StepUntil([&] { return net.Client(ann).InRoom(); }));
    net.Step(5);  // the server has the room's properties too
    net.On(bob, [] { Kelto::Current().gameNetwork->StartGame(0, true); });
    ASSERT_TRUE(net.StepUntil([&] { return Characters(ann) == 2 && Characters(bob) == 2; }));
  }
  int Characters(int peer) {
    int count = 0;
    for (GameObject* o : net.Peer(peer).AllObjects())
      count += o->name == "Figure" && !o->IsDestroying();
    return count;
  }
  // The character of `owner` as `peer` sees it.
  GameObject* CharacterOf(int peer, int owner) {
    int actor = net.Client(owner).LocalActor();
    for (GameObject* o : net.Peer(peer).AllObjects())
      if (auto* view = o->GetComponent<NetworkView>();
          view && o->name == "Figure" && view->OwnerActor() == actor)
        return o;
    return nullptr;
  }
  Color Shirt(GameObject* character) {
    EXPECT_TRUE(character);
    return character ? character->Find("Shirt")->GetComponent<MeshRenderer>()->Color : Color{};
  }

  CapturedLog log;
  NetHarness net;
};

TEST_F(LookPeers, ChosenPaletteIsWornOnEveryPeerAndALateJoiner) {
  int ann = AddPlayer("Ann", 1), bob = AddPlayer("Bob", 2), cid = AddPlayer("Cid", 0);
  ASSERT_NO_FATAL_FAILURE(StartMatch(ann, bob));
  for (int peer : {ann, bob}) {
    SCOPED_TRACE(peer);
    EXPECT_EQ(Shirt(CharacterOf(peer, ann)), kBlue) << "Scout wears palette 2";
    EXPECT_EQ(Shirt(CharacterOf(peer, bob)), kGreen) << "Raider wears palette 1";
  }

  // Cid joins from the lobby, without a game started on his side, after both characters exist.
  net.On(cid, [&] { Kelto::Current().gameNetwork->JoinRoom(net.Client(ann).CurrentRoom()->name); });
  ASSERT_TRUE(net.StepUntil(
      [&] { return Characters(ann) == 3 && Characters(bob) == 3 && Characters(cid) == 3; }));
  for (int peer : {ann, bob, cid}) {
    SCOPED_TRACE(peer);
    EXPECT_EQ(Shirt(CharacterOf(peer, ann)), kBlue);
    EXPECT_EQ(Shirt(CharacterOf(peer, bob)), kGreen);
    EXPECT_EQ(Shirt(CharacterOf(peer, cid)), kRed);
  }

  // Bob's character dies: the body it leaves wears his coat on every peer.
  net.On(ann, [&] {
    CharacterOf(ann, bob)->GetComponent<CharacterSystem>()->ApplyDamage(255, {0, 0, 1}, 0, 0);
  });
  auto body = [&](int peer) { return net.Peer(peer).Find("Body"); };
  ASSERT_TRUE(net.StepUntil([&] { return body(ann) && body(bob) && body(cid); }));
  for (int peer : {ann, bob, cid}) EXPECT_EQ(Shirt(body(peer)->Find("Figure")), kGreen) << peer;
}

TEST_F(LookPeers, StrangersCannotRedressAndBadPalettesAreClamped) {
  int ann = AddPlayer("Ann", 1), bob = AddPlayer("Bob", 2);
  ASSERT_NO_FATAL_FAILURE(StartMatch(ann, bob));
  GameObject* annsOnBob = CharacterOf(bob, ann);
  int annsId = annsOnBob->GetComponent<NetworkView>()->ViewId();

  // Bob forges Ann's creation again, in red, skipping his client's own checks: the server
  // stamps who creates what and keeps each player to its own ids.
  net::InstantiateMsg forged;
  forged.netId = annsId;
  forged.templateName = "Figure";
  forged.data = CharacterCreationData(0);
  std::vector<uint8_t> framed;
  ASSERT_TRUE(net::EncodeMessage(forged, framed));
  net::PacketWriter packet;
  packet.AppendFramed(framed);
  net.Network().Inject(net.Network().Connections(net.Server())[std::size_t(bob)], packet.Take());
  net.Step(10);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "outside actor"));
  EXPECT_EQ(Characters(ann), 2);
  EXPECT_EQ(Shirt(CharacterOf(ann, ann)), kBlue);
  EXPECT_EQ(Shirt(CharacterOf(ann, bob)), kGreen);

  // Bob's own creations with palettes that are not ones: past the last colour it wears the
  // last; another type in the palette's place leaves the template's first colour.
  struct Case {
    NetValue palette;
    Color worn;
    const char* warning;
  };
  for (const Case& c : {Case{NetValue(uint8_t(200)), kBlue, "asks for palette 200 of 3"},
                        Case{NetValue(std::string("blue")), kRed, "was created with a string"}}) {
    SCOPED_TRACE(c.warning);
    log.Clear();
    int id = net.On(bob, [&] {
      return net.Client(bob)
          .Instantiate("Figure", {3, 0, 0}, QuatIdentity, 0, {c.palette})
          ->GetComponent<NetworkView>()
          ->ViewId();
    });
    ASSERT_TRUE(net.StepUntil([&] { return net.Client(ann).FindView(id) != nullptr; }));
    EXPECT_EQ(Shirt(&net.Client(ann).FindView(id)->gameObject()), c.worn);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, c.warning));
  }
}

}  // namespace
}  // namespace kelto::testing
