// The lobby screens on several peers of one room server: the room list as rooms open, fill
// and close, and the waiting room's ready states, host rows and start rule.
#include <gtest/gtest.h>

#include "core/register.h"
#include "network/register.h"
#include "network/simple_room_network_manager.h"
#include "platform/engine/scene_manager.h"
#include "platform/ui/graphic.h"
#include "platform/ui/register.h"
#include "support/captured_log.h"
#include "support/level_json.h"
#include "support/net_harness.h"
#include "ui/lobby/ui_room_networking.h"
#include "ui/lobby/ui_room_waiting_room.h"
#include "ui/register.h"

namespace kelto {
namespace {

using testing::Json;
using testing::NetHarness;

// Builds the content in memory: a template for each kind of row, a lobby scene holding the manager
// and the screens, and an arena scene to start into. The types are registered first because the
// data names components by type.
std::shared_ptr<ContentLibrary> LobbyContent() {
  RegisterUiTypes();
  RegisterCoreTypes();
  RegisterNetworkTypes();
  RegisterScreenTypes();
  auto library = std::make_shared<ContentLibrary>();
  // Both rows have the same five text children, A to E, and differ in the component that fills
  // them and in its field mapping. E starts as "-", so a row whose state was never written can be
  // told from a filled one.
  auto row = [](const char* name, const char* component, const char* fields) {
    return Json(Cat(R"({"name": ")", name, R"(", "components": [{"type": "RectTransform",
      "fields": {"AnchorMin": [0, 1], "AnchorMax": [0, 1], "Pivot": [0, 1], "SizeDelta": [300, 40]}},
      {"type": ")",
                    component, R"(", "fields": )", fields, R"(}], "children": [
      {"name": "A", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
      {"name": "B", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
      {"name": "C", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
      {"name": "D", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
      {"name": "E", "components": [{"type": "RectTransform"}, {"type": "Text", "fields": {"Content": "-"}}]}]})"));
  };
  library->AddTemplate("RoomRow", row("RoomRow", "UIRoomNetworkingEntry",
                                      R"({"textRoomName": "A", "textPlayerName": "B",
                                          "textSceneName": "C", "textPlayerCount": "D",
                                          "textRoomState": "E"})"));
  // Here B and C are not texts to fill but objects to show: B marks the host, C the peer's own
  // row.
  library->AddTemplate("PlayerRow", row("PlayerRow", "UIRoomWaitingPlayer",
                                        R"({"textPlayerName": "A", "textPlayerState": "E",
                                            "hostObjects": ["B"], "owningObjects": ["C"]})"));
  // Fields point at scene objects by path and at templates by name, so renaming an object means
  // changing its paths here and in the fixture. The limit of 3 connections is what the tests see
  // as "1/3" or "3/3".
  library->AddScene("lobby", Json(R"({"objects": [
    {"name": "Network", "components": [{"type": "SimpleRoomNetworkManager", "fields": {
      "offlineScene": "lobby", "onlineScene": "arena", "maxConnections": 3}}]},
    {"name": "UI", "components": [{"type": "RectTransform"}, {"type": "Canvas"}], "children": [
      {"name": "Lobby", "components": [{"type": "RectTransform"}, {"type": "UIRoomNetworking",
        "fields": {"uiDisconnected": "UI/Lobby/Off", "uiConnected": "UI/Lobby/On",
                   "uiWaitingRoom": "UI/Lobby/Room", "entryPrefab": "RoomRow",
                   "gameListContainer": "UI/Lobby/On/Rows"}}], "children": [
        {"name": "Off", "components": [{"type": "RectTransform"}, {"type": "UIBase"}]},
        {"name": "On", "components": [{"type": "RectTransform"}, {"type": "UIBase"}], "children": [
          {"name": "Rows", "components": [{"type": "RectTransform"}]}]},
        {"name": "Room", "components": [{"type": "RectTransform"}, {"type": "UIRoomWaitingRoom",
          "fields": {"hideOnAwake": true, "waitingPlayerPrefab": "PlayerRow",
                     "waitingPlayerListContainer": "UI/Lobby/Room/Rows",
                     "textPlayerCount": "UI/Lobby/Room/Count", "hostObjects": ["UI/Lobby/Room/Start"],
                     "nonHostObjects": ["UI/Lobby/Room/Wait"]}}], "children": [
          {"name": "Rows", "components": [{"type": "RectTransform"}]},
          {"name": "Count", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
          {"name": "Start"}, {"name": "Wait"}]}]}]}]})"));
  // The arena only has to exist under this name, since a started match is recognised by the active
  // scene.
  library->AddScene("arena", Json(R"({"objects": [{"name": "Ground"}]})"));
  return library;
}

// Each peer is a world with its own copy of the lobby, addressed by its index in the harness.
class LobbyPeersTest : public ::testing::Test {
 protected:
  LobbyPeersTest() : net(LobbyContent()) {}
  // Does not connect yet, so a test can still change the screens' settings before the peer goes
  // online.
  int AddPeer(const std::string& name) {
    net.AddPeerInScene(name, "lobby");
    return net.PeerCount() - 1;
  }
  // Like the two lookups below, this needs the peer to be in the lobby scene; the arena has none
  // of these objects.
  UIRoomNetworking& Lobby(int peer) {
    return *net.Peer(peer).Find("UI/Lobby")->GetComponent<UIRoomNetworking>();
  }
  UIRoomWaitingRoom& Room(int peer) {
    return *net.Peer(peer).Find("UI/Lobby/Room")->GetComponent<UIRoomWaitingRoom>();
  }
  SimpleRoomNetworkManager& Manager(int peer) {
    return *net.Peer(peer).Find("Network")->GetComponent<SimpleRoomNetworkManager>();
  }
  void Connect(int peer) {
    // The manager joins the lobby once the master connection is up.
    net.On(peer, [&] {
      Manager(peer).masterAddress = NetHarness::kAddress;
      Manager(peer).masterPort = NetHarness::kPort;
      Manager(peer).ConnectToMaster();
    });
    // Waits for the lobby and not just the master connection, as the tests go on to use the room
    // list. A failure here ends only this helper, and the calling test carries on.
    ASSERT_TRUE(net.StepUntil([&] { return net.Client(peer).InLobby(); }));
  }
  // The rows of a peer's room list: "title host players state".
  std::vector<std::string> RoomRows(int peer) {
    std::vector<std::string> rows;
    for (const auto& [name, entry] : Lobby(peer).Entries()) {
      GameObject& row = entry->gameObject();
      auto text = [&](const char* child) { return row.Find(child)->GetComponent<Text>()->Content; };
      rows.push_back(Cat(text("A"), " ", text("B"), " ", text("D"), " ", text("E")));
    }
    // Sorted, so the expected lists do not depend on the order of the entries.
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  // The player rows of a peer's waiting room: "name state", "+host" and "+you" when shown.
  std::vector<std::string> PlayerRows(int peer) {
    std::vector<std::string> rows;
    for (const auto& [id, entry] : Room(peer).Rows()) {
      GameObject& row = entry->gameObject();
      // Built from what the row displays, not from the player data: the host's own row on its own
      // peer reads "Bob Ready +host +you".
      rows.push_back(Cat(row.Find("A")->GetComponent<Text>()->Content, " ",
                         row.Find("E")->GetComponent<Text>()->Content,
                         row.Find("B")->ActiveSelf() ? " +host" : "",
                         row.Find("C")->ActiveSelf() ? " +you" : ""));
    }
    // The name comes first in each row, so front() and back() pick players alphabetically.
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  bool Started(int peer) { return net.Peer(peer).Scenes().ActiveSceneName() == "arena"; }

  // Declared before the harness, so it is set up before the first world exists and outlives the
  // last one.
  testing::CapturedLog log;
  NetHarness net;
};

TEST_F(LobbyPeersTest, RoomListFollowsRoomsAsTheyOpenFillAndClose) {
  // Ann stays outside every room and watches the list, Bob and Cy each open a room, and Dee joins
  // one.
  int ann = AddPeer("Ann"), bob = AddPeer("Bob"), cy = AddPeer("Cy"), dee = AddPeer("Dee");
  for (int peer : {ann, bob, cy, dee}) Connect(peer);
  EXPECT_TRUE(net.Peer(ann).Find("UI/Lobby/On")->ActiveSelf());
  EXPECT_FALSE(net.Peer(ann).Find("UI/Lobby/Off")->ActiveSelf());
  // The name has to be set before the click that creates the room. Cy sets none, and his row is
  // expected to read "Untitled".
  net.On(bob, [&] {
    Manager(bob).SetRoomName("Bob's");
    Lobby(bob).OnClickCreateWaitingRoom();
  });
  net.On(cy, [&] { Lobby(cy).OnClickCreateWaitingRoom(); });
  ASSERT_TRUE(net.StepUntil([&] { return RoomRows(ann).size() == 2; }));
  EXPECT_EQ(RoomRows(ann),
            (std::vector<std::string>{"Bob's Bob 1/3 Waiting", "Untitled Cy 1/3 Waiting"}));
  EXPECT_TRUE(net.Peer(bob).Find("UI/Lobby/Room")->ActiveSelf()) << "in a room: the waiting room";

  // Dee joins Bob's room from its row.
  net.On(dee, [&] {
    for (const auto& [name, entry] : Lobby(dee).Entries())
      if (entry->Data.roomName == "Bob's") entry->OnClickJoinButton();
  });
  // "Bob's" sorts before "Untitled", so the front row is Bob's while both rooms are listed.
  ASSERT_TRUE(net.StepUntil([&] { return RoomRows(ann).front() == "Bob's Bob 2/3 Waiting"; }))
      << RoomRows(ann).front();
  // Cy leaves: the room closes and its row goes.
  net.On(cy, [&] { Room(cy).OnClickLeaveRoom(); });
  ASSERT_TRUE(net.StepUntil([&] { return RoomRows(ann).size() == 1; }));
  // The count alone would also fit if the wrong room had gone, so the remaining row is compared
  // too.
  EXPECT_EQ(RoomRows(ann), (std::vector<std::string>{"Bob's Bob 2/3 Waiting"}));
  // A wait of its own, because Ann's list and Cy's screen need not change in the same frame.
  ASSERT_TRUE(net.StepUntil([&] { return !net.Peer(cy).Find("UI/Lobby/Room")->ActiveSelf(); }))
      << "leaving hides the waiting room";
}

TEST_F(LobbyPeersTest, ReadyStatesShowOnEveryPeerAndFollowTheMaster) {
  int ann = AddPeer("Ann"), bob = AddPeer("Bob"), cy = AddPeer("Cy");
  for (int peer : {ann, bob, cy}) Connect(peer);
  net.On(ann, [&] { Lobby(ann).OnClickCreateWaitingRoom(); });
  ASSERT_TRUE(net.StepUntil([&] { return net.Client(ann).InRoom(); }));
  for (int peer : {bob, cy}) {
    // Ann gave her room no name of her own, so the others take it from her client. They join
    // through the client directly, without clicking a row.
    net.On(peer, [&] { net.Client(peer).JoinRoom(net.Client(ann).CurrentRoom()->name); });
    ASSERT_TRUE(net.StepUntil([&] { return net.Client(peer).InRoom(); }));
  }
  net.On(cy, [&] { Room(cy).OnClickReady(); });
  // Cy sorts last. His row has no suffix on Bob's screen, being neither the host's nor Bob's own.
  ASSERT_TRUE(net.StepUntil([&] { return PlayerRows(bob).back() == "Cy Ready"; }))
      << PlayerRows(bob).back();
  EXPECT_EQ(PlayerRows(bob),
            (std::vector<std::string>{"Ann Ready +host", "Bob Not Ready +you", "Cy Ready"}))
      << "the host is always ready";
  EXPECT_EQ(net.Peer(bob).Find("UI/Lobby/Room/Count")->GetComponent<Text>()->Content, "3/3");
  // The two objects are opposites: the host sees Start, and everyone else sees Wait.
  EXPECT_TRUE(net.Peer(ann).Find("UI/Lobby/Room/Start")->ActiveSelf());
  EXPECT_FALSE(net.Peer(ann).Find("UI/Lobby/Room/Wait")->ActiveSelf());
  EXPECT_FALSE(net.Peer(bob).Find("UI/Lobby/Room/Start")->ActiveSelf());
  EXPECT_TRUE(net.Peer(bob).Find("UI/Lobby/Room/Wait")->ActiveSelf());

  // The master leaves: Bob takes over, shows the host's objects and turns ready.
  net.On(ann, [&] { Room(ann).OnClickLeaveRoom(); });
  // Two rows alone would not prove the handover, so the wait also asks for the host mark. Bob
  // never pressed Ready, so his state can only come from becoming host.
  ASSERT_TRUE(net.StepUntil([&] {
    return PlayerRows(cy).size() == 2 && PlayerRows(cy).front() == "Bob Ready +host";
  })) << PlayerRows(cy).front();
  // Cy's ready state has to survive the change of master.
  EXPECT_EQ(PlayerRows(bob), (std::vector<std::string>{"Bob Ready +host +you", "Cy Ready"}));
  EXPECT_TRUE(net.Peer(bob).Find("UI/Lobby/Room/Start")->ActiveSelf());
}

// The start rule: the start button needs enough ready players, and the master starts by
// itself at the automatic count.
struct StartCase {
  // Becomes part of the test's name, so it must be unique and free of spaces.
  const char* name;
  // Includes the master, who is peer 0.
  int players;
  bool hostAlwaysReady;
  // Both are compared with the number of ready players, the master included when ready. With
  // autoStartAt at 0 the match is not expected to start by itself.
  int canStartAt, autoStartAt;
  // At most players - 1, since peers 1 to othersReady press the button.
  int othersReady;  // players besides the master who press Ready
  bool press;       // the master presses Start
  bool started;
};

// GoogleTest calls this to show the parameter in its messages, instead of dumping the struct's
// bytes.
void PrintTo(const StartCase& c, std::ostream* out) {
  *out << c.name;
}

class StartRuleTest : public LobbyPeersTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartRuleTest, MatchStartsOnlyWithEnoughReadyPlayers) {
  const StartCase& c = GetParam();
  std::vector<int> peers;
  for (int i = 0; i < c.players; ++i) peers.push_back(AddPeer(Cat("P", i)));
  // Set on every peer, not only the master, and before connecting, so the rules are in place when
  // the waiting room opens.
  for (int peer : peers) {
    UIRoomWaitingRoom& room = Room(peer);
    room.hostAlwaysReady = c.hostAlwaysReady;
    room.canStartWhenPlayersReadyAtLeast = c.canStartAt;
    room.autoStartWhenPlayersReadyAtLeast = c.autoStartAt;
    Connect(peer);
  }
  net.On(0, [&] { Lobby(0).OnClickCreateWaitingRoom(); });
  ASSERT_TRUE(net.StepUntil([&] { return net.Client(0).InRoom(); }));
  for (int i = 1; i < c.players; ++i) {
    net.On(i, [&] { net.Client(i).JoinRoom(net.Client(0).CurrentRoom()->name); });
    // Waits on the master's screen, because the master is the one who decides on the start: after
    // peer 1 joins it must list 2 rows.
    ASSERT_TRUE(net.StepUntil([&] { return Room(0).Rows().size() == std::size_t(i + 1); }));
  }
  for (int i = 1; i <= c.othersReady; ++i) net.On(i, [&] { Room(i).OnClickReady(); });
  // For AutoStartAtTheCount this is 1 + 2 = 3, for HostNotReadyByItself 0 + 0 = 0.
  int ready = (c.hostAlwaysReady ? 1 : 0) + c.othersReady;
  // Lets the ready states reach the master, otherwise a press could come too early and be ignored.
  // Started is tested first, so the manager is not looked up once an automatic start has taken
  // peer 0 to the arena.
  net.StepUntil([&] {
    return Started(0) ||
           net.On(0, [&] { return Manager(0).CountPlayerWithState(PlayerState::Ready) == ready; });
  });
  if (c.press) net.On(0, [&] { Room(0).OnClickStartGame(); });
  // Every peer follows the master into the match, or nobody goes.
  bool started = net.StepUntil(
      [&] {
        // One peer still in the lobby keeps this false. The limit of 120 frames is two seconds of
        // simulated time, which the cases without a start use up completely.
        for (int peer : peers)
          if (!Started(peer)) return false;
        return true;
      },
      120);
  EXPECT_EQ(started, c.started);
  if (!c.started) {
    // The wait also fails when only some peers have gone, so each one is checked to have stayed.
    for (int peer : peers) EXPECT_FALSE(Started(peer));
  }
}

// The cases sit on both sides of each threshold. For a manual start at 2, the host alone counts 1
// and is ignored, while one more ready player makes 2 and starts. For an automatic start at 3, two
// ready others make 1 + 2 = 3 and start it, while one makes 2 and the match keeps waiting.
INSTANTIATE_TEST_SUITE_P(
    Lobby, StartRuleTest,
    ::testing::Values(StartCase{"MasterAloneMayStart", 1, true, 1, 0, 0, true, true},
                      StartCase{"TooFewReadyIsIgnored", 2, true, 2, 0, 0, true, false},
                      StartCase{"EnoughReadyStarts", 2, true, 2, 0, 1, true, true},
                      StartCase{"HostNotReadyByItself", 1, false, 1, 0, 0, true, false},
                      StartCase{"AutoStartAtTheCount", 3, true, 0, 3, 2, false, true},
                      StartCase{"AutoStartWaitsForTheCount", 3, true, 0, 3, 1, false, false}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelto
