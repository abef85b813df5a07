/*
 * Exercises the room manager with several peers in one simulated network: matchmaking, waiting
 * rooms, player states, and the loss of the master during a match. A peer goes to the lobby first,
 * then creates or joins a room, and the master's level and player table then reach the others.
 * Each peer reports its loaded scene to the master, which asks it for a character and gives that
 * character a row. When the master is lost, the next one has to repeat whatever was left undone.
 * The room property "MM" marks matchmaking rooms, and "St" holds the state of a room or player.
 */
#include "platform/ui/graphic.h"
#include "spine_fixture.h"
#include "ui/lobby/network_screens.h"

namespace kelto::testing {
namespace {

// Helpers for bringing peers into a lobby or a running match, and for reading the characters and
// table rows a peer sees.
class RoomManagerTest : public SpineTest {
 protected:
  // Connects a peer through its manager and waits until it is in the lobby.
  bool ToLobby(int peer) {
    With(peer, [&] { Manager(peer).ConnectToMaster(); });
    return net.StepUntil([&] { return net.Client(peer).InLobby(); });
  }
  // False outside a room and in a room without the "MM" property, since both cases leave a null
  // pointer.
  bool HasMatchmakingRoom(int peer) {
    const NetRoom* room = net.Client(peer).CurrentRoom();
    const bool* mm = room ? room->customProperties.Get<bool>("MM") : nullptr;
    return mm && *mm;
  }
  // Two players matchmade into one room on the first level, each with its character.
  void StartTwoPlayerMatch(int master, int other) {
    // The asserts here end just this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
    // as well. The master has to start first: the other player then finds its room, and the first
    // player stays master.
    ASSERT_TRUE(ToLobby(master) && ToLobby(other));
    With(master, [&] { Manager(master).StartGame(0, true); });
    ASSERT_TRUE(net.StepUntil([&] { return HasMatchmakingRoom(master); }));
    net.Step(5);  // the server has the room's properties too
    With(other, [&] { Manager(other).StartGame(0, true); });
    ASSERT_TRUE(net.StepUntil(
        [&] { return CountNamed(master, "Player") == 2 && CountNamed(other, "Player") == 2; }));
  }
  // Steps every peer but `frozen`: a process that crashed reads and answers nothing, and the
  // server keeps it until it notices.
  bool StepWithoutUntil(int frozen, const std::function<bool()>& condition, int maxFrames = 600) {
    // Does the work of net.StepUntil by hand, so that one peer can be left out: a frame for the
    // others, then the network moves on by the same time. At 60 frames a second the default limit
    // is ten seconds.
    for (int frame = 0; frame < maxFrames; ++frame) {
      if (condition()) return true;
      for (int i = 0; i < net.PeerCount(); ++i)
        if (i != frozen) net.Peer(i).Frame(net.frameTime);
      net.Network().Advance(net.frameTime);
    }
    // The last frame may have made the condition true, so it is tested once more.
    return condition();
  }
  // Returns the view id of the character this peer owns, or 0 if it has none yet. The same id is
  // the character's row ID in the player table.
  int OwnCharacterId(int peer) {
    for (GameObject* o : net.Peer(peer).AllObjects())
      if (o->name == "Player" && o->GetComponent<NetworkView>()->IsMine())
        return o->GetComponent<NetworkView>()->ViewId();
    return 0;
  }
  // Duplicates are kept, so a count of exactly 1 also rules out a second row for the same
  // character.
  std::vector<int> RowIds(int peer) {
    std::vector<int> ids;
    for (const PlayerData& row : TableRows(peer)) ids.push_back(row.ID);
    return ids;
  }
};

TEST_F(RoomManagerTest, PeersOnDifferentLevelsMeetAndBothPlayTheMastersLevel) {
  int ann = AddPeer("Ann"), bob = AddPeer("Bob");
  ASSERT_TRUE(ToLobby(ann) && ToLobby(bob));
  With(ann, [&] { Manager(ann).StartGame(0, true); });  // island
  ASSERT_TRUE(net.StepUntil([&] { return HasMatchmakingRoom(ann); }));
  net.Step(5);                                          // the server has the room's properties too
  // Bob asks for level 1 but is matched into Ann's room, which was opened for level 0.
  With(bob, [&] { Manager(bob).StartGame(1, true); });  // town

  ASSERT_TRUE(net.StepUntil(
      [&] { return CountNamed(ann, "Player") == 2 && CountNamed(bob, "Player") == 2; }));
  EXPECT_EQ(Scene(ann), "island");
  EXPECT_EQ(Scene(bob), "island") << "the master's level is the one everybody loads";
  EXPECT_EQ(CountNamed(ann, "Match"), 1);
  EXPECT_EQ(CountNamed(bob, "Match"), 1);
  const NetRoom* room = net.Client(bob).CurrentRoom();
  ASSERT_NE(room, nullptr);
  // The state travels as a byte, so it has to be read as uint8_t and compared with the converted
  // enumerator.
  EXPECT_EQ(*room->customProperties.Get<uint8_t>("St"), uint8_t(RoomState::Playing));
  // Characters stand on the level's start point on the master.
  for (GameObject* o : net.Peer(ann).AllObjects()) {
    if (o->name == "Player" && o->GetComponent<NetworkView>()->IsMine()) {
      EXPECT_EQ(o->Position(), Vec3(5, 0, 5));
    }
  }
  // Matchmaking is over once the match runs, so the flag must not stay set on the master.
  EXPECT_FALSE(Manager(ann).isMatchMaking);
}

TEST_F(RoomManagerTest, EveryRowOfThePlayerTableHasItsCharactersOwnTeam) {
  int ann = AddPeer("Ann"), bob = AddPeer("Bob");
  // If the master filled the rows from its own setting they would read "Red". They must show the
  // characters' team, "3", on both peers.
  With(ann, [] { Kelto::Current().gameManager->Team = "Red"; });  // the master's own setting
  ASSERT_NO_FATAL_FAILURE(StartTwoPlayerMatch(ann, bob));
  ASSERT_TRUE(net.StepUntil([&] { return TableRows(bob).size() == 2; }));
  for (int peer : {ann, bob})
    for (const PlayerData& row : TableRows(peer)) EXPECT_EQ(row.Team, "3") << row.Name;
}

TEST_F(RoomManagerTest, APlayerJoiningAsTheMasterIsLostGetsACharacterAndARow) {
  int ann = AddPeer("Ann"), bob = AddPeer("Bob"), cid = AddPeer("Cid");
  ASSERT_NO_FATAL_FAILURE(StartTwoPlayerMatch(ann, bob));
  ASSERT_TRUE(ToLobby(cid));
  // Ann connected first, so the first connection is hers. It is kept now and cut later, when the
  // server is meant to notice that she is gone.
  server::ConnId annConnection = net.Network().Connections(net.Server()).front();

  // Ann's process dies; before the server notices, Cid joins and reports its scene to her.
  With(cid, [&] { Manager(cid).JoinRoom(net.Client(bob).CurrentRoom()->name); });
  ASSERT_TRUE(StepWithoutUntil(
      ann, [&] { return Scene(cid) == "island" && net.Client(cid).IsMessageQueueRunning(); }));
  // One more second, in which an answer would have come if anyone but Ann had received the report.
  StepWithoutUntil(
      ann, [] { return false; }, 60);
  // Without this the test would prove nothing: Cid must still lack a character when the master
  // changes.
  ASSERT_EQ(OwnCharacterId(cid), 0) << "the request went to the lost master";

  // The server notices: the next master catches up with everyone present.
  net.Network().Cut(annConnection);
  ASSERT_TRUE(StepWithoutUntil(ann, [&] { return OwnCharacterId(cid) != 0; }))
      << "the new master asked Cid for its character";
  // The ids are taken before the row checks, because the table identifies characters by view id.
  int bobId = OwnCharacterId(bob), cidId = OwnCharacterId(cid);
  ASSERT_TRUE(StepWithoutUntil(ann, [&] {
    return CountNamed(bob, "Player") == 2 && CountNamed(cid, "Player") == 2;
  })) << "Ann's character is gone, Bob's and Cid's are on both peers";
  for (int peer : {bob, cid}) {
    ASSERT_TRUE(StepWithoutUntil(ann,
                                 [&] {
                                   std::vector<int> ids = RowIds(peer);
                                   return std::count(ids.begin(), ids.end(), bobId) == 1 &&
                                          std::count(ids.begin(), ids.end(), cidId) == 1;
                                 }))
        << "both have a row on peer " << peer;
  }
  // Two more seconds, long enough for a repeated request to show. Cid must answer it without
  // making another character, so Bob's and Cid's remain the two on the peer.
  StepWithoutUntil(
      ann, [] { return false; }, 120);
  EXPECT_EQ(CountNamed(cid, "Player"), 2) << "one character each, however often it is asked";
}

// Differs from the test before in how far Ann got: she has asked Cid for its character but dies
// before writing the row. The next master therefore finds a character without a row, instead of a
// player without a character.
TEST_F(RoomManagerTest, ACharacterMadeAsTheMasterIsLostGetsItsRow) {
  int ann = AddPeer("Ann"), bob = AddPeer("Bob"), cid = AddPeer("Cid");
  ASSERT_NO_FATAL_FAILURE(StartTwoPlayerMatch(ann, bob));
  ASSERT_TRUE(ToLobby(cid));
  server::ConnId annConnection = net.Network().Connections(net.Server()).front();
  With(cid, [&] { Manager(cid).JoinRoom(net.Client(bob).CurrentRoom()->name); });
  // Ann answers Cid's report, then her process dies before Cid's character reaches her.
  ASSERT_TRUE(net.StepUntil([&] { return OwnCharacterId(cid) != 0; }));
  int cidId = OwnCharacterId(cid);
  // The three are Ann's, Bob's and Cid's. Ann's is still there because the server has not dropped
  // her yet.
  ASSERT_TRUE(StepWithoutUntil(ann, [&] { return CountNamed(bob, "Player") == 3; }));
  std::vector<int> before = RowIds(bob);
  ASSERT_EQ(std::count(before.begin(), before.end(), cidId), 0) << "nobody wrote its row yet";

  // Only now does the server drop Ann and another peer become master, which then has to add the
  // missing row.
  net.Network().Cut(annConnection);
  for (int peer : {bob, cid}) {
    EXPECT_TRUE(StepWithoutUntil(ann,
                                 [&] {
                                   std::vector<int> ids = RowIds(peer);
                                   return std::count(ids.begin(), ids.end(), cidId) == 1;
                                 }))
        << "the new master gave Cid's character its row, seen on peer " << peer;
  }
}

TEST_F(RoomManagerTest, LoneMatchmakerStartsAloneWhenTheTimeLimitRunsOut) {
  int ann = AddPeer("Ann");
  ASSERT_TRUE(ToLobby(ann));
  With(ann, [&] { Manager(ann).StartGame(0, true); });
  ASSERT_TRUE(net.StepUntil([&] { return HasMatchmakingRoom(ann); }));
  // The manager's own start time is the reference for the 60 s measured at the end, on the
  // unscaled clock.
  double started = Manager(ann).startMatchMakingTime;
  // The wait is counted down on the loading panel.
  Text* countdown = With(ann, [&] {
    World& world = net.Peer(ann);
    auto* panel = world.CreateObject("Loading")->AddComponent<UINetworkLoading>();
    GameObject* line = world.CreateObject("Countdown");
    // The text is read again after the level has loaded, so its object has to survive the scene
    // change.
    world.DontDestroyOnLoad(line);
    panel->matchMakingText = line->AddComponent<Text>();
    return panel->matchMakingText.Get();
  });
  EXPECT_EQ(Manager(ann).MatchMakingCountdownText(),
            "Waiting for 1 more player: the match starts alone in 60 s");
  // 30 * 60 frames are 30 seconds, which leaves about 30 of the 60. The pattern also takes 31,
  // since the wait does not end exactly on a frame.
  net.Step(30 * 60);
  EXPECT_THAT(
      countdown->Content,
      ::testing::MatchesRegex("Waiting for 1 more player: the match starts alone in 3[01] s"));
  EXPECT_TRUE(countdown->gameObject().ActiveSelf());
  // Together with the 30 seconds above this makes 59, just short of the limit.
  net.Step(29 * 60);
  EXPECT_EQ(Scene(ann), "menu") << "still waiting before 60 s";
  // 200 frames are a little over three seconds, enough for the last second of waiting and the
  // loading of the level.
  ASSERT_TRUE(net.StepUntil([&] { return CountNamed(ann, "Player") == 1; }, 200));
  EXPECT_NEAR(net.Peer(ann).time.unscaledTime - started, 60, 0.2);
  EXPECT_EQ(Scene(ann), "island");
  EXPECT_EQ(Manager(ann).MatchMakingCountdownText(), "");
  EXPECT_FALSE(countdown->gameObject().ActiveSelf()) << "no count-down once the match runs";
}

TEST_F(RoomManagerTest, WithoutATimeLimitALoneMatchmakerKeepsWaiting) {
  int ann = AddPeer("Ann");
  // Zero switches the limit off instead of starting the match at once.
  Manager(ann).maxMatchMakingTime = 0;
  ASSERT_TRUE(ToLobby(ann));
  With(ann, [&] { Manager(ann).StartGame(0, true); });
  // 90 seconds, well past the 60 after which a lone player would otherwise start.
  net.Step(int(90 * 60));
  EXPECT_TRUE(Manager(ann).isMatchMaking);
  EXPECT_EQ(Scene(ann), "menu");
}

TEST_F(RoomManagerTest, LobbyAndMatchmakingRoomsNeverMix) {
  int ann = AddPeer("Ann"), bob = AddPeer("Bob"), cid = AddPeer("Cid");
  ASSERT_TRUE(ToLobby(ann) && ToLobby(bob) && ToLobby(cid));
  std::vector<NetworkDiscoveryData> listed;
  With(cid, [&] {
    // The list is replaced on each update, so `listed` holds what the lobby last reported to Cid.
    RoomNetworkEvents::Current().onReceivedRoomListUpdate.Subscribe(
        [&](const std::vector<NetworkDiscoveryData>& rooms) { listed = rooms; });
  });
  With(ann, [&] { Manager(ann).StartMatchMaking(); });
  ASSERT_TRUE(net.StepUntil([&] { return HasMatchmakingRoom(ann); }));

  // A lobby join never lands in the matchmaking room.
  std::vector<int16_t> errors;
  With(bob, [&] {
    RoomNetworkEvents::Current().onRoomConnectError.Subscribe(
        [&](int16_t code, const std::string&) { errors.push_back(code); });
    // Ann's matchmaking room is the only one open, so a random lobby join has nothing to join and
    // must report an error.
    Manager(bob).JoinRandomRoom();
  });
  ASSERT_TRUE(net.StepUntil([&] { return !errors.empty(); }));
  EXPECT_FALSE(net.Client(bob).InRoom());

  // Bob opens a waiting room; Cid's matchmaking does not join it but opens a room of its own.
  ASSERT_TRUE(net.StepUntil([&] { return net.Client(bob).InLobby(); }));
  With(bob, [&] { Manager(bob).CreateWaitingRoom(); });
  ASSERT_TRUE(net.StepUntil([&] { return net.Client(bob).InRoom(); }));
  ASSERT_TRUE(net.StepUntil([&] {
    return listed.size() == 1 && listed[0].name == net.Client(bob).CurrentRoom()->name;
  })) << "only the lobby room is listed";
  EXPECT_EQ(listed[0].state, uint8_t(RoomState::Waiting));
  EXPECT_EQ(listed[0].maxPlayers, 10);
  EXPECT_EQ(listed[0].numPlayers, 1);

  // Bob's waiting room has free places, yet matchmaking must pass it over.
  With(cid, [&] { Manager(cid).StartMatchMaking(); });
  ASSERT_TRUE(net.StepUntil([&] { return net.Client(cid).InRoom(); }));
  EXPECT_NE(net.Client(cid).CurrentRoom()->name, net.Client(bob).CurrentRoom()->name);
}

// Players in a waiting room start as NotReady, and Ann's peer sees the changes that Bob makes to
// his own state.
TEST_F(RoomManagerTest, PlayerStateToggleAndCount) {
  int ann = AddPeer("Ann"), bob = AddPeer("Bob");
  ASSERT_TRUE(ToLobby(ann) && ToLobby(bob));
  With(ann, [&] { Manager(ann).CreateWaitingRoom(); });
  ASSERT_TRUE(net.StepUntil([&] { return net.Client(ann).InRoom(); }));
  With(bob, [&] { Manager(bob).JoinRoom(net.Client(ann).CurrentRoom()->name); });
  ASSERT_TRUE(
      net.StepUntil([&] { return Manager(ann).CountPlayerWithState(PlayerState::NotReady) == 2; }));

  // A player without "St" becomes ready, then not ready again.
  net.Client(bob).SetPlayerProperties({{"St", NetValue()}});
  ASSERT_TRUE(
      net.StepUntil([&] { return Manager(ann).CountPlayerWithState(PlayerState::NotReady) == 1; }));
  With(bob, [&] { Manager(bob).TogglePlayerState(); });
  ASSERT_TRUE(
      net.StepUntil([&] { return Manager(ann).CountPlayerWithState(PlayerState::Ready) == 1; }));
  With(bob, [&] { Manager(bob).TogglePlayerState(); });
  ASSERT_TRUE(
      net.StepUntil([&] { return Manager(ann).CountPlayerWithState(PlayerState::NotReady) == 2; }));

  // Outside a room the manager refuses and says why.
  int cid = AddPeer("Cid");
  // Cid has never connected, so there is no room whose player state could be changed.
  With(cid, [&] { Manager(cid).TogglePlayerState(); });
  EXPECT_TRUE(log.Contains("Cannot toggle player state because you are not in room"));
}

TEST_F(RoomManagerTest, StartGameRefusesOutsideARoomAndOnOtherPeers) {
  int ann = AddPeer("Ann"), bob = AddPeer("Bob");
  // Without arguments StartGame starts the match of the current room, unlike the form with a level
  // and a matchmaking flag. It checks for a room first and for being the master second, and the
  // two log lines follow that order.
  With(ann, [&] { Manager(ann).StartGame(); });
  EXPECT_TRUE(log.Contains("Player not joined room, cannot start game"));
  ASSERT_TRUE(ToLobby(ann) && ToLobby(bob));
  With(ann, [&] { Manager(ann).CreateWaitingRoom(); });
  ASSERT_TRUE(net.StepUntil([&] { return net.Client(ann).InRoom(); }));
  With(bob, [&] { Manager(bob).JoinRoom(net.Client(ann).CurrentRoom()->name); });
  ASSERT_TRUE(net.StepUntil([&] { return net.Client(bob).InRoom(); }));
  // Bob is in the room but Ann created it, so he gets past the room check and is stopped by the
  // master check.
  With(bob, [&] { Manager(bob).StartGame(); });
  EXPECT_TRUE(log.Contains("Player is not master client, cannot start game"));
}

TEST_F(RoomManagerTest, ASceneReportNamingAnotherPlayerCreatesNothing) {
  int ann = AddPeer("Ann"), bob = AddPeer("Bob");
  ASSERT_TRUE(ToLobby(ann) && ToLobby(bob));
  With(ann, [&] { Manager(ann).CreateWaitingRoom(); });
  ASSERT_TRUE(net.StepUntil([&] { return net.Client(ann).InRoom(); }));
  With(bob, [&] { Manager(bob).JoinRoom(net.Client(ann).CurrentRoom()->name); });
  ASSERT_TRUE(net.StepUntil([&] { return net.Client(ann).CurrentRoom()->PlayerCount() == 2; }));
  // Bob claims to be Ann (and names a player who is not there at all).
  With(bob, [&] {
    // The RPC is sent directly because the manager's own report would name Bob. The master has to
    // compare the named user with the sender, and create nothing when they differ.
    NetworkClient& client = net.Client(bob);
    client.Rpc(Manager(bob).View(), "RpcPlayerSceneChanged", RpcTarget::MasterClient,
               std::string("user-Ann"));
    client.Rpc(Manager(bob).View(), "RpcPlayerSceneChanged", RpcTarget::MasterClient,
               std::string("nobody"));
  });
  // Half a second for the reports to arrive and for any character to appear on either peer.
  net.Step(30);
  EXPECT_EQ(CountNamed(ann, "Player"), 0);
  EXPECT_EQ(CountNamed(bob, "Player"), 0);
  EXPECT_TRUE(log.Contains("RpcPlayerSceneChanged for \"user-Ann\""));
}

// One manager may exist per world. The later one has to give way, and the first must keep its
// place as the singleton and its view id, 999.
TEST_F(RoomManagerTest, ASecondManagerDestroysItself) {
  int ann = AddPeer("Ann");
  GameNetwork* first = &Manager(ann);
  With(ann, [&] {
    World& world = net.Peer(ann);
    world.CreateObject("Copy")->AddComponent<GameNetwork>();
    // The copy is gone after one frame, so the lookup has to come after it.
    world.Frame(1.0f / 60);
    EXPECT_EQ(world.Find("Copy"), nullptr);
    EXPECT_EQ(SimpleRoomNetworkManager::Singleton(), first);
    EXPECT_EQ(first->View().ViewId(), 999);
  });
}

}  // namespace
}  // namespace kelto::testing
