/*
 * Runs several clients and a server in one process and checks that created objects, remote calls
 * and level loads reach the right clients. A test acts through one client, steps the harness so
 * that messages travel, then reads what the RpcProbe on each client's own copy has recorded.
 * NetObjects begins with Ann, Bob and Cid in one room as clients 0 to 2 and actors 1 to 3, with
 * Ann as master. NetLevels leaves joining to its tests, because there the order of joining and
 * loading matters.
 */
#include <gmock/gmock.h>

#include "net_fixture.h"

namespace kelto::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Sends a value to the other peers from its creation hook, on the peer that created it (as the
// game's replicated values do when the master sets them while creating an object).
class CreationAnnouncer : public Component {
  KELTO_COMPONENT(CreationAnnouncer, Component)
 public:
  // Declares no remote methods: the RpcHit sent below is handled by the RpcProbe on the same
  // object.
  static void Describe(TypeBuilder<CreationAnnouncer>&) {}
  void OnCreate() override {
    NetworkView* view = gameObject().GetComponent<NetworkView>();
    NetworkClient& net = NetworkClient::Of(GetWorld());
    // OnCreate runs on every peer's copy. Without the creator check each copy would announce
    // itself, and the receivers would record several calls instead of one.
    if (view && view->CreatorActor() == net.LocalActor())
      net.Rpc(*view, "RpcHit", RpcTarget::Others, int32_t(42));
  }
};

class NetObjects : public PeersTest {
 protected:
  // A fatal failure here makes gtest skip the test body, so the tests can count on all three
  // clients being in the room.
  void SetUp() override {
    Peers({"Ann", "Bob", "Cid"});
    ASSERT_TRUE(net.MeetInRoom("objects"));
  }
  // Each peer has its own GameObject for one networked object, so tests pass the network id
  // between peers, not the pointer. The object must carry a NetworkView.
  int IdOf(GameObject* object) { return object->GetComponent<NetworkView>()->ViewId(); }
};

TEST_F(NetObjects, CreationReachesEveryPeerWithItsIdentityBeforeOnCreate) {
  GameObject* mine = C(1).Instantiate("Crate", {1, 2, 3}, Euler(0, 90, 0), 0,
                                      {NetValue("loot"), NetValue(int32_t(5))});
  ASSERT_NE(mine, nullptr);
  int id = IdOf(mine);
  // The id itself tells its creator: Bob is client 1 and therefore actor 2.
  EXPECT_EQ(NetIds::ActorOf(id), 2);
  auto* local = mine->GetComponent<RpcProbe>();
  // No frame has passed yet: the local copy is complete, with its hook already run, when
  // Instantiate returns.
  EXPECT_EQ(local->viewIdOnCreate, id);
  EXPECT_TRUE(local->mineOnCreate);

  ASSERT_TRUE(Until([&] { return ProbeOf(0, id) && ProbeOf(2, id); }));
  for (int peer : {0, 2}) {
    NetworkView* view = C(peer).FindView(id);
    // The probe copied the id inside OnCreate and starts at -1, so an identity assigned after the
    // hook would show up here.
    EXPECT_EQ(ProbeOf(peer, id)->viewIdOnCreate, id);
    EXPECT_FALSE(ProbeOf(peer, id)->mineOnCreate);
    EXPECT_EQ(view->OwnerActor(), 2);
    EXPECT_EQ(view->gameObject().Position(), Vec3(1, 2, 3));
    EXPECT_EQ(view->InstantiationData().at(0), NetValue("loot"));
    EXPECT_EQ(view->Owner()->nickname, "Bob");
  }
}

TEST_F(NetObjects, WhatCreationHooksSendReachesTheOtherPeersAfterTheCreation) {
  // The type must be known before the template below can name it, as NetContent does for its own
  // components.
  CreationAnnouncer::StaticType();
  net.Content()->AddTemplate("Announced", ParseOrDie(R"({"name": "Announced", "components": [
      {"type": "NetworkView"}, {"type": "RpcProbe"}, {"type": "CreationAnnouncer"}]})"));
  LogCapture log;
  int roomObject = IdOf(C(0).InstantiateRoomObject("Announced", {}, QuatIdentity));
  int own = IdOf(C(1).Instantiate("Announced", {}, QuatIdentity));
  ASSERT_TRUE(Until([&] { return ProbeOf(2, roomObject) && ProbeOf(2, own); }));
  // The wait above ends once the objects exist; these frames let the hooks' calls arrive, along
  // with any duplicates.
  net.Step(3);
  EXPECT_THAT(ProbeOf(2, roomObject)->calls, ElementsAre("RpcHit 42 <1>"));
  EXPECT_THAT(ProbeOf(2, own)->calls, ElementsAre("RpcHit 42 <2>"));
  EXPECT_THAT(ProbeOf(1, roomObject)->calls, ElementsAre("RpcHit 42 <1>"));
  // This line would be logged if a call overtook the creation it belongs to.
  EXPECT_FALSE(log.Contains("no object"));
}

TEST_F(NetObjects, RoomObjectsComeOnlyFromTheMasterAndAreNobodysOwn) {
  LogCapture log;
  // Refused in Bob's own client: the null result comes back at once, without a reply from the
  // server.
  EXPECT_EQ(C(1).InstantiateRoomObject("Crate", {}, QuatIdentity), nullptr);
  EXPECT_TRUE(log.Contains("only the master client creates room objects"));

  GameObject* crate = C(0).InstantiateRoomObject("Crate", {}, QuatIdentity);
  ASSERT_NE(crate, nullptr);
  int id = IdOf(crate);
  ASSERT_TRUE(Until([&] { return C(1).FindView(id) && C(2).FindView(id); }));
  // Includes Ann, who created the crate: not even the creator counts a room object as hers.
  for (int peer : {0, 1, 2}) {
    EXPECT_TRUE(C(peer).FindView(id)->IsRoomObject());
    EXPECT_FALSE(C(peer).FindView(id)->IsMine()) << peer;
  }
}

TEST_F(NetObjects, RemoteCallTargetsReachTheirReceiversStampedWithTheSender) {
  GameObject* crate = C(0).InstantiateRoomObject("Crate", {}, QuatIdentity);
  int id = IdOf(crate);
  ASSERT_TRUE(Until([&] { return C(1).FindView(id) && C(2).FindView(id); }));
  auto view = [&](int peer) -> NetworkView& { return *C(peer).FindView(id); };

  // "All" runs the sender's own copy before the call returns.
  C(1).Rpc(view(1), "RpcHit", RpcTarget::All, int32_t(1));
  // Checked without stepping, so the call must have run locally and not come back by way of the
  // server.
  EXPECT_THAT(ProbeOf(1, id)->calls, ElementsAre("RpcHit 1 <2>"));
  C(1).Rpc(view(1), "RpcHit", RpcTarget::Others, int32_t(2));
  C(2).Rpc(view(2), "CmdAsk", RpcTarget::MasterClient);
  // The 3 is an actor number, not a client index: it addresses Cid, who is client 2.
  C(0).RpcTo(view(0), "RpcSay", 3, std::string("only you"));
  C(0).Rpc(view(0), "CmdAsk", RpcTarget::MasterClient);  // the master asks itself: at once
  // Ann ends with four calls: her own CmdAsk, Bob's two hits and Cid's CmdAsk. Cid ends with
  // three: Bob's two hits and Ann's RpcSay.
  ASSERT_TRUE(Until(
      [&] { return ProbeOf(0, id)->calls.size() == 4 && ProbeOf(2, id)->calls.size() == 3; }));
  // The counts are already met; further frames would expose a call delivered twice or to the wrong
  // peer.
  net.Step(5);
  // Calls from one sender keep their order; senders interleave as the server receives them.
  EXPECT_EQ(ProbeOf(0, id)->calls.front(), "CmdAsk <1>");
  EXPECT_THAT(ProbeOf(0, id)->calls,
              UnorderedElementsAre("CmdAsk <1>", "RpcHit 1 <2>", "RpcHit 2 <2>", "CmdAsk <3>"));
  EXPECT_THAT(ProbeOf(1, id)->calls, ElementsAre("RpcHit 1 <2>"));
  EXPECT_THAT(ProbeOf(2, id)->calls,
              UnorderedElementsAre("RpcHit 1 <2>", "RpcHit 2 <2>", "RpcSay only you <1>"));
  auto& two = ProbeOf(2, id)->calls;
  // The unordered match above says nothing about sequence, so the order of Bob's two calls is
  // checked separately.
  EXPECT_LT(std::find(two.begin(), two.end(), "RpcHit 1 <2>"),
            std::find(two.begin(), two.end(), "RpcHit 2 <2>"));
}

TEST_F(NetObjects, UnknownIdsAndWrongArgumentsAreDroppedWithALogLine) {
  GameObject* crate = C(0).InstantiateRoomObject("Crate", {}, QuatIdentity);
  int id = IdOf(crate);
  ASSERT_TRUE(Until([&] { return C(1).FindView(id) != nullptr; }));
  LogCapture log;
  C(1).Rpc(*C(1).FindView(id), "RpcHit", RpcTarget::Others, std::string("not an int"));
  C(1).Rpc(*C(1).FindView(id), "RpcNobodyHandles", RpcTarget::Others);
  net.Step(5);
  EXPECT_TRUE(log.Contains("do not match"));
  EXPECT_TRUE(log.Contains("no component handles it"));
  EXPECT_TRUE(ProbeOf(0, id)->calls.empty());

  // A peer that destroyed its copy locally drops later calls for the id.
  {
    World::Scope scope(net.Peer(2));
    // Goes through the World and not the NetworkClient, so just Cid's copy disappears; Ann still
    // finds her view and calls on it below.
    net.Peer(2).Destroy(&C(2).FindView(id)->gameObject());
  }
  net.Step();
  C(0).Rpc(*C(0).FindView(id), "RpcHit", RpcTarget::Others, int32_t(9));
  net.Step(5);
  EXPECT_TRUE(log.Contains("no object with network id"));
}

TEST_F(NetObjects, LateJoinerGetsCreationsThenBufferedCallsInOrder) {
  GameObject* a = C(0).InstantiateRoomObject("Crate", {}, QuatIdentity);
  int first = IdOf(a);
  C(0).Rpc(*a->GetComponent<NetworkView>(), "RpcHit", RpcTarget::AllBuffered, int32_t(1));
  GameObject* b = C(1).Instantiate("Crate", {}, QuatIdentity);
  int second = IdOf(b);
  C(1).Rpc(*b->GetComponent<NetworkView>(), "RpcSay", RpcTarget::OthersBuffered, std::string("hi"));
  C(0).Rpc(*a->GetComponent<NetworkView>(), "RpcHit", RpcTarget::AllBuffered, int32_t(2));
  C(0).Rpc(*a->GetComponent<NetworkView>(), "RpcHit", RpcTarget::Others, int32_t(99));  // not kept
  GameObject* gone = C(0).InstantiateRoomObject("Crate", {}, QuatIdentity);
  int goneId = IdOf(gone);
  C(0).Rpc(*gone->GetComponent<NetworkView>(), "RpcHit", RpcTarget::AllBuffered, int32_t(3));
  // Lets the server receive the creations and buffered calls first, so that the destruction has
  // something to remove from the cache.
  net.Step(3);
  ASSERT_TRUE(C(0).Destroy(*gone));  // its creation and buffered call leave the cache
  net.Step(3);

  net.AddPeer("Late");
  ASSERT_TRUE(net.Connect(3));
  std::vector<std::string> order;
  ASSERT_TRUE(C(3).JoinRoom("objects"));
  ASSERT_TRUE(Until([&] { return ProbeOf(3, first) && ProbeOf(3, second); }));
  EXPECT_EQ(C(3).FindView(goneId), nullptr);
  // Read in the same frame in which the objects are first seen, so the buffered calls must be
  // replayed along with the creations. Of the calls on this crate, 1 and 2 were buffered and 99
  // was not.
  EXPECT_THAT(ProbeOf(3, first)->calls, ElementsAre("RpcHit 1 <1>", "RpcHit 2 <1>"));
  // A replayed call keeps its first sender, Bob, although he sent it before the late peer joined.
  EXPECT_THAT(ProbeOf(3, second)->calls, ElementsAre("RpcSay hi <2>"));
  EXPECT_EQ(C(3).FindView(second)->OwnerActor(), 2);
}

TEST_F(NetObjects, DestructionIsForTheOwnerOrTheMaster) {
  GameObject* bobs = C(1).Instantiate("Crate", {}, QuatIdentity);
  GameObject* room = C(0).InstantiateRoomObject("Crate", {}, QuatIdentity);
  int bobsId = IdOf(bobs), roomId = IdOf(room);
  ASSERT_TRUE(Until(
      [&] { return C(2).FindView(bobsId) && C(2).FindView(roomId) && C(1).FindView(roomId); }));

  LogCapture log;
  // Cid neither owns Bob's crate nor is master, and Bob is not master for the room's crate, so
  // both requests fail locally.
  EXPECT_FALSE(C(2).Destroy(C(2).FindView(bobsId)->gameObject()));
  EXPECT_FALSE(C(1).Destroy(C(1).FindView(roomId)->gameObject()));
  EXPECT_TRUE(log.Contains("only its owner or the master client"));

  // A forged request that skips the client's own check is refused by the server as well.
  std::vector<uint8_t> framed;
  ASSERT_TRUE(kelto::net::EncodeMessage(kelto::net::DestroyMsg{bobsId}, framed));
  kelto::net::PacketWriter packet;
  packet.AppendFramed(framed);
  // Connections are listed in the order the peers joined the harness, so index 2 is Cid's. The
  // server sees a well-formed request from a player without the right to make it.
  net.Network().Inject(net.Network().Connections(net.Server())[2], packet.Take());
  net.Step(5);
  EXPECT_TRUE(log.Contains("is for its owner or the master client"));
  // Ann's and Bob's copies must both survive, which shows that the server did not pass the request
  // on.
  EXPECT_NE(C(0).FindView(bobsId), nullptr);
  EXPECT_NE(C(1).FindView(bobsId), nullptr);

  EXPECT_TRUE(C(1).Destroy(*bobs));
  EXPECT_TRUE(C(0).Destroy(C(0).FindView(roomId)->gameObject()));
  ASSERT_TRUE(Until(
      [&] { return !C(2).FindView(bobsId) && !C(2).FindView(roomId) && !C(1).FindView(roomId); }));
  // The server's count must drop as well, or late joiners would still be sent the destroyed
  // objects.
  EXPECT_EQ(net.Server().Metrics().perRoom.at(0).objects, 0u);
}

TEST_F(NetObjects, ALeavingPlayersObjectsGoAndRoomObjectsStay) {
  GameObject* bobs = C(1).Instantiate("Crate", {}, QuatIdentity);
  int bobsId = IdOf(bobs);
  GameObject* room = C(0).InstantiateRoomObject("Crate", {}, QuatIdentity);
  int roomId = IdOf(room);
  ASSERT_TRUE(Until([&] { return C(2).FindView(bobsId) && C(2).FindView(roomId); }));
  ASSERT_TRUE(C(1).LeaveRoom());
  // Waits for both remaining peers, as each removes its own copy.
  ASSERT_TRUE(Until([&] { return !C(2).FindView(bobsId) && !C(0).FindView(bobsId); }));
  EXPECT_NE(C(2).FindView(roomId), nullptr);
  // The crate made by Ann is the one object left in the room.
  EXPECT_EQ(net.Server().Metrics().perRoom.at(0).objects, 1u);
}

TEST_F(NetObjects, MasterLeavingMidRoomKeepsRoomObjectsUnderTheNewMaster) {
  GameObject* room = C(0).InstantiateRoomObject("Crate", {}, QuatIdentity);
  int roomId = IdOf(room);
  ASSERT_TRUE(Until([&] { return C(1).FindView(roomId) && C(2).FindView(roomId); }));
  // Breaks Ann's connection without a LeaveRoom, so the server has to notice the loss and hand the
  // master role on; Ann's side reports a timeout.
  net.Network().Cut(net.Network().Connections(net.Server())[0]);
  ASSERT_TRUE(Until([&] { return C(1).IsMasterClient() && C(2).PlayerList().size() == 2; }));
  EXPECT_EQ(C(0).State(), ClientState::Disconnected);
  EXPECT_EQ(C(0).LastDisconnectCause(), DisconnectCause::Timeout);
  // The new master now controls the room object: it may destroy it; ids never collide.
  GameObject* next = C(1).InstantiateRoomObject("Crate", {}, QuatIdentity);
  EXPECT_NE(IdOf(next), roomId);
  // Bob did not create this object; being the new master is what entitles him to destroy it.
  EXPECT_TRUE(C(1).Destroy(C(1).FindView(roomId)->gameObject()));
  ASSERT_TRUE(Until([&] { return !C(2).FindView(roomId) && C(2).FindView(IdOf(next)); }));
}

class NetLevels : public PeersTest {};

TEST_F(NetLevels, TheMastersLoadLoadsEverywhereAndLateJoinersLoadTheCurrentLevel) {
  Peers({"Ann", "Bob", "Cid"});
  // Set before joining, so that the clients are already following the master's scene when a level
  // is loaded or a room with a level is entered.
  for (int i = 0; i < 3; ++i) C(i).automaticallySyncScene = true;
  C(0).CreateRoom("level", {});
  ASSERT_TRUE(Until([&] { return C(0).InRoom(); }));
  C(1).JoinRoom("level");
  ASSERT_TRUE(Until([&] { return C(1).InRoom() && C(0).PlayerList().size() == 2; }));

  LogCapture log;
  EXPECT_FALSE(C(1).LoadLevel("Level1"));  // not the master
  EXPECT_TRUE(log.Contains("Only the master client loads a level"));
  ASSERT_TRUE(C(0).LoadLevel("Level1"));
  // Read right after the call, with no frame in between: the load is under way and incoming
  // messages are held back.
  EXPECT_LT(C(0).LevelLoadingProgress(), 1.0f);
  EXPECT_FALSE(C(0).IsMessageQueueRunning());
  // View 999 exists only in Level1, so finding its probe shows that the scene has been built on
  // that peer.
  ASSERT_TRUE(Until([&] { return SceneProbe(0) && SceneProbe(1); }));
  EXPECT_EQ(net.Peer(1).Scenes().ActiveSceneName(), "Level1");
  // A separate wait, because the scene's objects may appear before message handling resumes.
  ASSERT_TRUE(Until([&] { return C(0).IsMessageQueueRunning() && C(1).IsMessageQueueRunning(); }));

  C(2).JoinRoom("level");
  ASSERT_TRUE(Until([&] { return C(2).InRoom(); }));
  // Joining alone must start the load of the room's current level: Cid's queue is already paused
  // when he is seen to be in the room.
  EXPECT_FALSE(C(2).IsMessageQueueRunning());
  ASSERT_TRUE(Until([&] { return SceneProbe(2) != nullptr; }));
  EXPECT_EQ(net.Peer(2).Scenes().ActiveSceneName(), "Level1");
}

TEST_F(NetLevels, CallsArrivingDuringALoadWaitAndRunInOrderAfterIt) {
  Peers({"Ann", "Bob"});
  for (int i = 0; i < 2; ++i) C(i).automaticallySyncScene = true;
  ASSERT_TRUE(net.MeetInRoom("paused"));
  ASSERT_TRUE(C(0).LoadLevel("Level1"));
  ASSERT_TRUE(Until([&] { return SceneProbe(0) != nullptr; }));
  // The master is in the level while Bob's load is still under way: calls for the scene's
  // manager (id 999) reach Bob before his copy of it exists.
  ASSERT_FALSE(C(1).IsMessageQueueRunning());
  C(0).Rpc(*C(0).FindView(999), "RpcHit", RpcTarget::Others, int32_t(1));
  C(0).Rpc(*C(0).FindView(999), "RpcSay", RpcTarget::Others, std::string("two"));
  LogCapture log;
  ASSERT_TRUE(Until([&] { return SceneProbe(1) && SceneProbe(1)->calls.size() == 2; }));
  EXPECT_THAT(SceneProbe(1)->calls, ElementsAre("RpcHit 1 <1>", "RpcSay two <1>"));
  // Running the calls before Bob's scene existed would have dropped them with this line.
  EXPECT_FALSE(log.Contains("no object with network id"));
}

}  // namespace
}  // namespace kelto::testing
