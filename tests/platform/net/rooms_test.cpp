/*
 * These tests run several named clients against one server and check what each client sees of
 * rooms, lobbies, properties, the master role and statistics. Peers() brings the clients up, C(i)
 * reaches one of them, and a request that returns true has only been accepted for sending. Its
 * result shows later, as an event or as changed client state, so a test steps the network with
 * Until or net.Step before it checks anything. Event handlers write into locals of the test, and
 * those locals are then compared with exact lists or counts.
 */
#include <gmock/gmock.h>

#include "net_fixture.h"

namespace kelto::testing {
namespace {

using ::testing::ElementsAre;

// Adds nothing to PeersTest; the separate name only groups these tests in output and filters.
class NetRooms : public PeersTest {};

TEST_F(NetRooms, CreateGivesAUniqueNameAndJoinByNameMeetsThere) {
  Peers({"Ann", "Bob"});
  // A list rather than a flag, so that the ElementsAre check below also fails when the event fires
  // twice.
  std::vector<std::string> created;
  C(0).events.createdRoom.Subscribe([&] { created.push_back("created"); });
  ASSERT_TRUE(C(0).CreateRoom("", {}));
  ASSERT_TRUE(Until([&] { return C(0).InRoom(); }));
  // The room was requested with an empty name, so the name Bob needs can only be read here, once
  // InRoom() is true.
  std::string name = C(0).CurrentRoom()->name;
  EXPECT_FALSE(name.empty());
  EXPECT_THAT(created, ElementsAre("created"));

  ASSERT_TRUE(C(1).JoinRoom(name));
  // Ann's player list and Bob's room state change on different clients, so both are awaited;
  // waiting for one could leave the other out of date.
  ASSERT_TRUE(Until([&] { return C(0).PlayerList().size() == 2 && C(1).InRoom(); }));
  for (int i : {0, 1}) {
    auto& players = C(i).PlayerList();
    ASSERT_EQ(players.size(), 2u);
    EXPECT_EQ(players[0].nickname, "Ann");
    EXPECT_EQ(players[1].nickname, "Bob");
    EXPECT_TRUE(players[0].isMaster);
    EXPECT_FALSE(players[1].isMaster);
    // Ann created the room and Bob joined second, so list index and client index agree: client 0
    // finds itself at players[0], client 1 at players[1].
    EXPECT_EQ(players[i].isLocal, true);
    EXPECT_LT(players[0].JoinOrder(), players[1].JoinOrder());
  }
  EXPECT_TRUE(C(0).IsMasterClient());
  EXPECT_EQ(C(1).MasterClient()->nickname, "Ann");
}

TEST_F(NetRooms, FailuresCarryACodeAndAMessage) {
  Peers({"Ann", "Bob", "Cid"});
  RoomOptions tiny;
  // The creator takes a place too, so with a limit of 1 Ann alone fills the room.
  tiny.maxPlayers = 1;
  ASSERT_TRUE(C(0).CreateRoom("tiny", tiny));
  ASSERT_TRUE(Until([&] { return C(0).InRoom(); }));
  RoomOptions closed;
  closed.isOpen = false;
  ASSERT_TRUE(C(1).CreateRoom("closed", closed));
  ASSERT_TRUE(Until([&] { return C(1).InRoom(); }));

  // One request that must fail, the code expected with it, and a fragment its message must
  // contain.
  struct Case {
    std::function<void()> request;
    int16_t code;
    const char* words;
  };
  // Every request here fails, so Cid never enters a room and can go on to the next one. The random
  // join has no candidate because "tiny" is full and "closed" is not open.
  std::vector<Case> cases = {
      {[&] { C(2).JoinRoom("tiny"); }, RoomError::Full, "full"},
      {[&] { C(2).JoinRoom("closed"); }, RoomError::Closed, "closed"},
      {[&] { C(2).JoinRoom("nowhere"); }, RoomError::NotFound, "No room"},
      {[&] { C(2).CreateRoom("tiny", {}); }, RoomError::NameTaken, "already exists"},
      {[&] { C(2).JoinRandomRoom(); }, RoomError::NoMatch, "No match"},
  };
  std::optional<std::pair<int16_t, std::string>> failure;
  // One handler serves all three failure events, so a case checks the code and the words but not
  // which event delivered them.
  auto record = [&](int16_t code, const std::string& message) { failure = {code, message}; };
  C(2).events.joinRoomFailed.Subscribe(record);
  C(2).events.createRoomFailed.Subscribe(record);
  C(2).events.joinRandomFailed.Subscribe(record);
  for (auto& c : cases) {
    // Without the reset, Until would return at once with the failure of the previous case.
    failure.reset();
    c.request();
    ASSERT_TRUE(Until([&] { return failure.has_value(); })) << c.words;
    EXPECT_EQ(failure->first, c.code) << c.words;
    EXPECT_NE(failure->second.find(c.words), std::string::npos) << failure->second;
    // A refused request must leave the client on the master server, where the next case starts.
    EXPECT_EQ(C(2).State(), ClientState::ConnectedToMaster);
  }
}

TEST_F(NetRooms, JoinRandomMatchesEveryFilterKeyAndSkipsClosedInvisibleAndFull) {
  Peers({"A", "B", "C", "D", "E"});
  // Each room needs a peer of its own, because the creator stays inside it for the rest of the
  // test.
  auto make = [&](int peer, const std::string& name, RoomOptions options) {
    ASSERT_TRUE(C(peer).CreateRoom(name, options));
    ASSERT_TRUE(Until([&] { return C(peer).InRoom(); }));
  };
  RoomOptions lobbyRoom;
  lobbyRoom.customProperties = {{"MM", false}, {"S", "Level1"}};
  RoomOptions hidden = lobbyRoom;
  // The assignment replaces the copied table, so this room has "MM" but no "S". Visibility is then
  // the only thing that keeps it out of a search for "MM" alone.
  hidden.customProperties = {{"MM", true}};
  hidden.isVisible = false;
  RoomOptions matchmaking;
  matchmaking.customProperties = {{"MM", true}, {"S", "Level2"}};
  // The creator, peer 2, holds one place, so a single random join fills the room.
  matchmaking.maxPlayers = 2;
  make(0, "lobby", lobbyRoom);
  make(1, "hidden", hidden);
  make(2, "mm", matchmaking);

  std::string joined;
  // Leaves the name of the room entered in joined, or an empty string when the search failed. A
  // peer that got in stays there, so it cannot search again.
  auto joinRandom = [&](int peer, PropertyTable filter, uint8_t expected = 0) {
    joined.clear();
    bool failed = false;
    int token = C(peer).events.joinRandomFailed.Subscribe(
        [&](int16_t, const std::string&) { failed = true; });
    C(peer).JoinRandomRoom(filter, expected);
    EXPECT_TRUE(Until([&] { return C(peer).InRoom() || failed; }));
    // The handler refers to the local variable failed, so it must be gone before this call
    // returns.
    C(peer).events.joinRandomFailed.Unsubscribe(token);
    if (C(peer).InRoom()) joined = C(peer).CurrentRoom()->name;
  };
  joinRandom(3, {{"MM", true}, {"S", "Level1"}});
  EXPECT_EQ(joined, "");  // no room has both values; the hidden one is never matched
  joinRandom(3, {{"MM", true}}, 4);
  EXPECT_EQ(joined, "");  // the matchmaking room holds 2
  joinRandom(3, {{"MM", true}});
  EXPECT_EQ(joined, "mm");
  // Peer 3 now sits in "mm" with its creator, 2 of 2, so peer 4 does the remaining searches.
  joinRandom(4, {{"MM", true}});
  EXPECT_EQ(joined, "");  // now full
  joinRandom(4, {{"MM", false}});
  EXPECT_EQ(joined, "lobby");
}

TEST_F(NetRooms, LobbyListsVisibleRoomsWithTheirLobbyPropertiesCoalesced) {
  Peers({"Ann", "Bob", "Cid"});
  int updates = 0;
  std::vector<RoomInfo> last;
  C(2).events.roomListUpdate.Subscribe([&](const std::vector<RoomInfo>& rooms) {
    ++updates;
    last = rooms;
  });
  ASSERT_TRUE(C(2).JoinLobby());
  // Joining the lobby brings a first list even when there are no rooms. Waiting for it means that
  // a later non-empty list comes from the rooms created below.
  ASSERT_TRUE(Until([&] { return C(2).InLobby() && updates == 1; }));
  EXPECT_TRUE(last.empty());

  RoomOptions listed;
  listed.maxPlayers = 10;
  // Only the keys named here reach the lobby; "secret" is a room property like the others but is
  // not listed.
  listed.lobbyProperties = {"R", "St"};
  listed.customProperties = {{"R", "Arena"}, {"St", uint8_t(0)}, {"secret", int32_t(7)}};
  RoomOptions hidden;
  hidden.isVisible = false;
  C(0).CreateRoom("arena", listed);
  C(1).CreateRoom("hidden", hidden);
  ASSERT_TRUE(Until([&] { return C(0).InRoom() && C(1).InRoom(); }));
  ASSERT_TRUE(Until([&] { return !last.empty(); }));
  net.Step(30);  // let every coalesced push go out
  // Checked after the extra steps, so that "hidden" would have had time to appear if it were
  // listed.
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].name, "arena");
  EXPECT_EQ(last[0].playerCount, 1);
  EXPECT_EQ(last[0].maxPlayers, 10);
  EXPECT_EQ(*last[0].customProperties.Get<std::string>("R"), "Arena");
  EXPECT_FALSE(last[0].customProperties.Contains("secret"));

  // A burst of lobby-visible changes within one interval reaches the lobby as at most a few
  // updates, the last one current.
  int before = updates;
  // Ten changes, one per step, would give ten updates if each were pushed separately; the test
  // allows four. The counter is a uint8_t so that the stored type matches the Get<uint8_t> below.
  for (uint8_t s = 1; s <= 10; ++s) {
    C(0).SetRoomProperties({{"St", s}});
    net.Step();
  }
  net.Step(30);
  EXPECT_LE(updates - before, 4);
  EXPECT_EQ(*last[0].customProperties.Get<uint8_t>("St"), 10);
}

TEST_F(NetRooms, PropertiesMergeAndEveryMemberHearsTheChangedKeys) {
  Peers({"Ann", "Bob"});
  ASSERT_TRUE(net.MeetInRoom("props"));
  std::vector<PropertyTable> roomChanges;
  std::vector<std::pair<int, PropertyTable>> playerChanges;
  C(1).events.roomPropertiesChanged.Subscribe(
      [&](const PropertyTable& t) { roomChanges.push_back(t); });
  C(1).events.playerPropertiesChanged.Subscribe([&](const NetPlayer& p, const PropertyTable& t) {
    playerChanges.push_back({p.actorNumber, t});
  });

  C(0).SetRoomProperties({{"R", "Arena"}, {"St", uint8_t(0)}});
  // A null value removes its key. The change table still carries that key, so this request reports
  // two entries, "St" and "R", while the merged room properties keep only "St".
  C(0).SetRoomProperties({{"St", uint8_t(1)}, {"R", nullptr}});
  C(1).SetPlayerProperties({{"St", uint8_t(1)}});
  ASSERT_TRUE(Until([&] { return roomChanges.size() == 2 && playerChanges.size() == 1; }));
  EXPECT_EQ(roomChanges[1].Size(), 2u);  // only the keys that changed
  for (int i : {0, 1}) {
    auto& props = C(i).CurrentRoom()->customProperties;
    EXPECT_FALSE(props.Contains("R")) << i;
    EXPECT_EQ(*props.Get<uint8_t>("St"), 1) << i;
    // Actor 2 is Bob, so this reads his property from Ann's side and from his own.
    EXPECT_EQ(*C(i).FindPlayer(2)->customProperties.Get<uint8_t>("St"), 1) << i;
  }
  EXPECT_EQ(playerChanges[0].first, 2);

  // Only the master sets another player's properties.
  LogCapture log;
  // The last argument is the target's actor number, here Ann's.
  EXPECT_FALSE(C(1).SetPlayerProperties({{"St", uint8_t(0)}}, 1));
  EXPECT_TRUE(log.Contains("Only the master client"));
}

TEST_F(NetRooms, MasterLeavingHandsTheRoleToTheNextInJoinOrder) {
  Peers({"Ann", "Bob", "Cid"});
  ASSERT_TRUE(net.MeetInRoom("masters"));
  std::vector<std::string> switched[3];
  for (int i = 0; i < 3; ++i)
    C(i).events.masterSwitched.Subscribe(
        [&, i](const NetPlayer& p) { switched[i].push_back(p.nickname); });

  // A hand-over asked by anyone but the master is refused.
  LogCapture log;
  // The argument is an actor number, not a client index: 3 is Cid, who is C(2).
  EXPECT_FALSE(C(2).SetMasterClient(3));
  EXPECT_TRUE(log.Contains("Only the master client"));

  ASSERT_TRUE(C(0).LeaveRoom());
  ASSERT_TRUE(Until([&] { return !switched[1].empty() && !switched[2].empty(); }));
  EXPECT_THAT(switched[1], ElementsAre("Bob"));
  EXPECT_THAT(switched[2], ElementsAre("Bob"));
  EXPECT_TRUE(C(1).IsMasterClient());
  EXPECT_EQ(C(2).PlayerList().size(), 2u);

  // The master hands over explicitly; every member is told.
  ASSERT_TRUE(C(1).SetMasterClient(3));
  // Both lists already hold "Bob" from the first switch, so the explicit hand-over shows as a
  // second entry.
  ASSERT_TRUE(Until([&] { return switched[1].size() == 2 && switched[2].size() == 2; }));
  EXPECT_EQ(switched[1].back(), "Cid");
  EXPECT_TRUE(C(2).IsMasterClient());
  EXPECT_FALSE(C(1).IsMasterClient());
}

TEST_F(NetRooms, UserIdsArePublishedOnlyWhenTheRoomSaysSo) {
  Peers({"Ann", "Bob", "Cid", "Dee"});
  RoomOptions published;
  published.publishUserId = true;
  C(0).CreateRoom("pub", published);
  C(2).CreateRoom("priv", {});
  ASSERT_TRUE(Until([&] { return C(0).InRoom() && C(2).InRoom(); }));
  C(1).JoinRoom("pub");
  C(3).JoinRoom("priv");
  ASSERT_TRUE(
      Until([&] { return C(0).PlayerList().size() == 2 && C(2).PlayerList().size() == 2; }));
  // Actor numbers count from 1 in each room, so FindPlayer(2) is Bob in "pub" but Dee in "priv".
  EXPECT_EQ(C(0).FindPlayer(2)->userId, "user-Bob");
  EXPECT_EQ(C(1).FindPlayer(1)->userId, "user-Ann");
  EXPECT_EQ(C(2).FindPlayer(2)->userId, "");
  EXPECT_EQ(C(3).LocalPlayer()->userId, "user-Dee");  // a player always knows its own
}

TEST_F(NetRooms, LeavingReturnsToTheMasterAndCallbackComponentsHearIt) {
  Peers({"Ann", "Bob"});
  CallbackProbe* probe = nullptr;
  {
    // The listener has to live in Ann's world, so the scope covers its creation and closes before
    // the network is stepped.
    World::Scope scope(net.Peer(0));
    probe = net.Peer(0).CreateObject("Listener")->AddComponent<CallbackProbe>();
  }
  ASSERT_TRUE(net.MeetInRoom("cb"));
  ASSERT_TRUE(C(0).LeaveRoom(true));
  ASSERT_TRUE(Until([&] { return C(0).State() == ClientState::ConnectedToMaster; }));
  // The probe was added after Peers() had connected Ann, so the single "ConnectedToMaster" is her
  // return from the room.
  EXPECT_THAT(probe->seen, ElementsAre("CreatedRoom", "JoinedRoom", "Entered Bob", "LeftRoom",
                                       "ConnectedToMaster"));
  ASSERT_TRUE(Until([&] { return C(1).PlayerList().size() == 1; }));
}

TEST_F(NetRooms, StatisticsCountPlayersAndRooms) {
  Peers({"Ann", "Bob", "Cid"});
  ASSERT_TRUE(C(0).CreateRoom("one", {}));
  ASSERT_TRUE(C(2).JoinLobby());
  ASSERT_TRUE(Until([&] { return C(0).InRoom() && C(2).InLobby(); }));
  // Bob observes from outside, in neither a room nor the lobby, and this wait has a limit of its
  // own.
  ASSERT_TRUE(
      Until([&] { return C(1).Stats().rooms == 1 && C(1).Stats().playersInLobby == 1; }, 400));
  auto& s = C(1).Stats();
  // Ann is in a room while Bob and Cid are on the master, 1 + 2 = 3; being in the lobby still
  // counts as being on the master.
  EXPECT_EQ(s.playersOnServer, 3);
  EXPECT_EQ(s.playersInRooms, 1);
  EXPECT_EQ(s.playersOnMaster, 2);
  EXPECT_GE(C(1).Stats().roundTripMs, 0.0f);
}

}  // namespace
}  // namespace kelto::testing

namespace kelto::testing {
namespace {

TEST_F(NetRooms, OnlyTheMasterChangesTheRoomsFlags) {
  Peers({"Ann", "Bob", "Cid"});
  ASSERT_TRUE(C(0).CreateRoom("flags", {}));
  ASSERT_TRUE(Until([&] { return C(0).InRoom(); }));
  C(1).JoinRoom("flags");
  ASSERT_TRUE(Until([&] { return C(1).InRoom(); }));
  EXPECT_FALSE(C(1).SetRoomOpen(false));
  ASSERT_TRUE(C(0).SetRoomOpen(false));
  // Once Bob sees the flag the change has gone through the server, so Cid's join cannot overtake
  // it.
  ASSERT_TRUE(Until([&] { return !C(1).CurrentRoom()->isOpen; }));
  std::optional<int16_t> code;
  C(2).events.joinRoomFailed.Subscribe([&](int16_t c, const std::string&) { code = c; });
  C(2).JoinRoom("flags");
  ASSERT_TRUE(Until([&] { return code.has_value(); }));
  EXPECT_EQ(*code, RoomError::Closed);
}

TEST_F(NetRooms, QueuedMessagesLeaveAtTheSendRateOrOnFlush) {
  Peers({"Ann", "Bob"});
  ASSERT_TRUE(net.MeetInRoom("rate"));
  std::vector<PropertyTable> heard;
  C(1).events.roomPropertiesChanged.Subscribe([&](const PropertyTable& t) { heard.push_back(t); });
  C(0).SetSendRate(5);  // one packet every 12 frames at 60 frames a second
  // Empties the queue first, so that the wait measured below belongs to the new property alone.
  C(0).Flush();
  C(0).SetRoomProperties({{"a", int32_t(1)}});
  net.Step(6);
  EXPECT_TRUE(heard.empty());  // still queued
  // Six frames have passed, and up to 12 more cover the 12-frame interval and the delivery.
  ASSERT_TRUE(Until([&] { return heard.size() == 1; }, 12));
  C(0).SetRoomProperties({{"b", int32_t(2)}});
  C(0).Flush();
  // Two frames are far short of the 12-frame interval, so only the flush can explain the arrival.
  net.Step(2);
  EXPECT_EQ(heard.size(), 2u);
}

}  // namespace
}  // namespace kelto::testing
