/*
 * These tests cover the edges of a connection: how it is refused, lost, closed and reopened, how a
 * region is picked, what the server does with hostile or excessive packets, and how offline mode
 * works without a server. Most drive real clients through the harness and read the disconnect
 * cause or the log afterwards. Where a client would not send the traffic itself, Framed encodes
 * messages, PacketOf joins them, and the bytes are sent on a bare link or injected on an existing
 * connection. Offline calls take effect at once, while networked ones need steps before their
 * result shows.
 */
#include <gmock/gmock.h>

#include "net_fixture.h"

namespace kelto::testing {
namespace {

using ::testing::ElementsAre;

// Joins messages that are already framed into one packet, in the order given. The parts are plain
// bytes, so a test can place a broken one after a good one.
std::vector<uint8_t> PacketOf(std::initializer_list<std::vector<uint8_t>> framed) {
  kelto::net::PacketWriter writer;
  for (auto& f : framed) writer.AppendFramed(f);
  return writer.Take();
}
template <class M>
std::vector<uint8_t> Framed(const M& message) {
  std::vector<uint8_t> out;
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value.
  EXPECT_TRUE(kelto::net::EncodeMessage(message, out));
  return out;
}

// Some tests here call AddPeer and connect by hand instead of using Peers(), because the
// connection attempt is what they check.
class NetConnection : public PeersTest {};

TEST_F(NetConnection, AWrongApplicationIdIsRefusedWithACauseTheClientCanShow) {
  net.AddPeer("Ann");
  // The id has to be changed before ConnectToMaster, while the peer exists but has not connected.
  C(0).settings.appId = "someone-else";
  std::vector<DisconnectCause> causes;
  C(0).events.disconnected.Subscribe([&](DisconnectCause c) { causes.push_back(c); });
  ASSERT_TRUE(C(0).ConnectToMaster(NetHarness::kAddress, NetHarness::kPort));
  ASSERT_TRUE(Until([&] { return !causes.empty(); }));
  EXPECT_THAT(causes, ElementsAre(DisconnectCause::Refused));
  EXPECT_NE(C(0).LastDisconnectMessage().find("Unknown application id"), std::string::npos);
  // A refused client must not remain in the server's connection count.
  EXPECT_EQ(net.Server().Metrics().connections, 0);
}

TEST_F(NetConnection, AnotherProtocolVersionIsRefused) {
  net.AddPeer("Ann");
  ASSERT_TRUE(net.Connect(0));
  auto hello = PacketOf({Framed(kelto::net::HelloMsg{"kelto", "Old", "old", ""})});
  // Byte 2 of the packet carries the protocol version. Changing it after encoding leaves the rest
  // a well-formed hello, so the version is the only reason for a refusal.
  hello[2] = kelto::net::kProtocolVersion + 1;
  net.AddPeer("Old");  // a second link, driven by hand
  // Factory() returns a function and the second call makes the link. No client reads from this
  // link, so the test polls its events itself.
  auto link = net.Network().Factory()();
  link->Connect(NetHarness::kAddress, NetHarness::kPort);
  net.Step();
  LogCapture log;
  link->Send(hello);
  net.Step(2);
  std::vector<TransportEvent> events;
  link->Poll(events);
  // Fatal, because back() on an empty vector is undefined. The last event is the one that counts,
  // since Poll can also return earlier ones such as the connect.
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().kind, TransportEvent::Kind::Disconnected);
  EXPECT_EQ(events.back().cause, DisconnectCause::Refused);
  EXPECT_TRUE(log.Contains("protocol version"));
}

TEST_F(NetConnection, ShutdownTellsEveryClientTheCause) {
  Peers({"Ann", "Bob"});
  ASSERT_TRUE(net.MeetInRoom("bye"));
  net.Server().Shutdown("Maintenance");
  ASSERT_TRUE(Until([&] {
    return C(0).State() == ClientState::Disconnected && C(1).State() == ClientState::Disconnected;
  }));
  for (int i : {0, 1}) {
    EXPECT_EQ(C(i).LastDisconnectCause(), DisconnectCause::ServerShutdown);
    EXPECT_EQ(C(i).LastDisconnectMessage(), "Maintenance");
    // Losing the connection also drops the room, so CurrentRoom() is null on both clients.
    EXPECT_EQ(C(i).CurrentRoom(), nullptr);
  }
}

TEST_F(NetConnection, OwnDisconnectAndUnreachableServerHaveTheirCauses) {
  net.AddPeer("Ann");
  ASSERT_TRUE(net.Connect(0));
  C(0).Disconnect();
  ASSERT_TRUE(Until([&] { return C(0).LastDisconnectCause() == DisconnectCause::ClientRequest; }));
  // True only means that the attempt has started; the failure arrives later as a disconnect cause.
  ASSERT_TRUE(C(0).ConnectToMaster("10.255.255.1", 5055));  // nothing there in the memory network
  ASSERT_TRUE(Until([&] { return C(0).LastDisconnectCause() == DisconnectCause::TransportError; }));
  // The displayed name differs from the enumerator: Timeout reads "ServerTimeout".
  EXPECT_EQ(DisconnectCauseName(DisconnectCause::Timeout), "ServerTimeout");
}

TEST_F(NetConnection, ATimeOutEndsTheConnectionLikeADisconnectAndAReconnectWorks) {
  Peers({"Ann", "Bob"});
  ASSERT_TRUE(net.MeetInRoom("lost"));
  std::vector<DisconnectCause> causes;
  C(0).events.disconnected.Subscribe([&](DisconnectCause c) { causes.push_back(c); });
  std::vector<std::string> left;
  C(1).events.playerLeft.Subscribe([&](const NetPlayer& p) { left.push_back(p.nickname); });
  // Ann connected first, so connection 0 is hers.
  net.Network().Cut(net.Network().Connections(net.Server())[0]);
  ASSERT_TRUE(Until([&] { return !causes.empty(); }));
  EXPECT_THAT(causes, ElementsAre(DisconnectCause::Timeout));
  EXPECT_EQ(C(0).State(), ClientState::Disconnected);
  EXPECT_FALSE(C(0).IsConnected());
  EXPECT_FALSE(C(0).InRoom());
  EXPECT_EQ(C(0).CurrentRoom(), nullptr);
  // Bob's view gets a wait of its own, because it changes only when the server has dropped Ann,
  // not when her client notices the loss.
  ASSERT_TRUE(Until([&] { return C(1).IsMasterClient(); }));
  EXPECT_THAT(left, ElementsAre("Ann"));
  // The same client connects again, as after its own disconnect.
  ASSERT_TRUE(C(0).ConnectToMaster(NetHarness::kAddress, NetHarness::kPort));
  ASSERT_TRUE(Until([&] { return C(0).State() == ClientState::ConnectedToMaster; }));
  // Still one entry: reconnecting raises no second disconnect event.
  EXPECT_THAT(causes, ElementsAre(DisconnectCause::Timeout));
}

// Uses a harness of its own instead of the fixture, because it needs two extra servers with
// different delays.
TEST(NetBestRegion, TakesTheRegionWithTheLowestRoundTrip) {
  NetHarness net(NetContent());
  net.Network().AddServer("eu.example", 5055, {.region = "eu"}, 0.040);
  net.Network().AddServer("us.example", 5055, {.region = "us"}, 0.010);
  net.AddPeer("Ann");
  auto& client = net.Client(0);
  // The order matters below, since RegionPings() follows it: index 0 is "eu", 1 is "us" and 2 is
  // "void", which has no server.
  client.settings.regions = {
      {"eu", "eu.example", 5055}, {"us", "us.example", 5055}, {"void", "nowhere.example", 5055}};
  ASSERT_TRUE(client.ConnectToBestRegion());
  ASSERT_TRUE(net.StepUntil([&] { return client.State() == ClientState::ConnectedToMaster; }));
  EXPECT_EQ(client.Region(), "us");
  ASSERT_EQ(client.RegionPings().size(), 3u);
  // The "eu" server was added with 0.040 and "us" with 0.010, so the first ping must be the
  // larger. A negative value marks a region that did not answer.
  EXPECT_GT(client.RegionPings()[0].second, client.RegionPings()[1].second);
  EXPECT_LT(client.RegionPings()[2].second, 0);  // unreachable

  client.Disconnect();
  net.Step(2);
  // Naming a region overrides the measurement: "eu" is still the slower one and is used all the
  // same.
  ASSERT_TRUE(client.ConnectToRegion("eu"));
  ASSERT_TRUE(net.StepUntil([&] { return client.State() == ClientState::ConnectedToMaster; }));
  EXPECT_EQ(client.Region(), "eu");
}

class NetSecurity : public PeersTest {
 protected:
  NetSecurity() : PeersTest(FloodConfig()) {}
  // Static because it supplies the argument of the base constructor, when no member of this object
  // exists yet. The low limits let one injected packet exceed the allowance.
  static server::ServerConfig FloodConfig() {
    server::ServerConfig c;
    c.rateMessagesPerSecond = 100;
    c.rateMessagesBurst = 100;
    return c;
  }
  // Relies on the connections being listed in the order in which the peers connected.
  server::ConnId Conn(int peer) { return net.Network().Connections(net.Server())[peer]; }
};

TEST_F(NetSecurity, MalformedPacketsAreRejectedAndChangeNothing) {
  Peers({"Ann", "Bob"});
  ASSERT_TRUE(net.MeetInRoom("safe"));
  // Gives "St" a known value first, so that the 9 in the rejected packet would be noticed.
  C(0).SetRoomProperties({{"St", uint8_t(0)}});
  net.Step(3);
  LogCapture log;
  // A valid property change followed by a truncated message: the whole packet is dropped.
  auto good = Framed(kelto::net::SetRoomPropsMsg{{{"St", uint8_t(9)}}});
  std::vector<uint8_t> bad = {kelto::net::DestroyMsg::kType, 4, 1, 0};
  // The good message comes first, so it would take effect if messages were applied while the
  // packet was still being read. "St" staying at 0 shows that nothing was applied.
  net.Network().Inject(Conn(1), PacketOf({good, bad}));
  net.Network().Inject(Conn(1), {0xde, 0xad, 0xbe, 0xef});
  net.Step(5);
  EXPECT_TRUE(log.Contains("Rejected a packet"));
  EXPECT_EQ(*C(0).CurrentRoom()->customProperties.Get<uint8_t>("St"), 0);
  EXPECT_GE(net.Server().Metrics().packetsRejected, 1u);
  // The sender stays connected and its room works on.
  C(1).SetRoomProperties({{"St", uint8_t(2)}});
  // The value 2 differs from both the old 0 and the rejected 9, so it can only come from this last
  // request.
  ASSERT_TRUE(Until([&] { return *C(0).CurrentRoom()->customProperties.Get<uint8_t>("St") == 2; }));
}

TEST_F(NetSecurity, AFloodIsDroppedAndLoggedWhileOtherRoomsCarryOn) {
  Peers({"Ann", "Bob", "Cid", "Dee"});
  C(0).CreateRoom("flooded", {});
  C(2).CreateRoom("quiet", {});
  ASSERT_TRUE(Until([&] { return C(0).InRoom() && C(2).InRoom(); }));
  C(1).JoinRoom("flooded");
  C(3).JoinRoom("quiet");
  ASSERT_TRUE(
      Until([&] { return C(0).PlayerList().size() == 2 && C(2).PlayerList().size() == 2; }));
  GameObject* target = C(2).InstantiateRoomObject("Crate", {}, QuatIdentity);
  int quietId = target->GetComponent<NetworkView>()->ViewId();
  GameObject* flood = C(0).InstantiateRoomObject("Crate", {}, QuatIdentity);
  int floodId = flood->GetComponent<NetworkView>()->ViewId();
  // The calls are addressed to view ids, so Bob and Dee must have their copies before anything is
  // sent.
  ASSERT_TRUE(Until([&] { return ProbeOf(3, quietId) && ProbeOf(1, floodId); }));

  LogCapture log;
  std::vector<std::vector<uint8_t>> burst;
  for (int i = 0; i < 1000; ++i)
    burst.push_back(Framed(
        kelto::net::RpcMsg{floodId, "RpcHit", RpcTarget::Others, 0, {NetValue(int32_t(i))}}));
  // PacketOf takes an initializer list, which cannot be made from a vector filled at run time, so
  // the writer is used directly.
  kelto::net::PacketWriter writer;
  for (auto& f : burst) writer.AppendFramed(f);
  net.Network().Inject(Conn(0), writer.Take());
  // Sent through the normal client in the same step as the flood, to show that the other room is
  // not held up.
  C(2).Rpc(*C(2).FindView(quietId), "RpcHit", RpcTarget::Others, int32_t(7));
  net.Step(5);
  EXPECT_TRUE(log.Contains("Rate limit: dropped"));
  // The burst allows 100 messages and five steps at 60 a second refill about 8 more, so roughly
  // 108 of the 1000 get through. The bound of 200 leaves a margin, and the check below shows that
  // the allowed part is still delivered.
  EXPECT_LT(ProbeOf(1, floodId)->calls.size(), 200u);
  EXPECT_GT(ProbeOf(1, floodId)->calls.size(), 0u);
  // The number in angle brackets is the sender's actor number; Cid created "quiet" and is actor 1
  // there.
  EXPECT_THAT(ProbeOf(3, quietId)->calls, ElementsAre("RpcHit 7 <1>"));
}

TEST_F(NetSecurity, TheServerStampsTheRealSenderAndGuardsMasterOnlyRequests) {
  Peers({"Ann", "Bob"});
  ASSERT_TRUE(net.MeetInRoom("guard"));
  GameObject* crate = C(0).InstantiateRoomObject("Crate", {}, QuatIdentity);
  int id = crate->GetComponent<NetworkView>()->ViewId();
  ASSERT_TRUE(Until([&] { return C(1).FindView(id) != nullptr; }));
  LogCapture log;
  // Bob forges requests the client API would never send for him.
  net.Network().Inject(
      Conn(1),
      PacketOf({
          Framed(kelto::net::LoadLevelMsg{"Level1"}),
          Framed(kelto::net::SetMasterMsg{2}),
          Framed(kelto::net::InstantiateMsg{1000001, "Crate", {}, QuatIdentity, 0, false, {}}),
          Framed(kelto::net::InstantiateMsg{2000050, "Crate", {}, QuatIdentity, 0, true, {}}),
          Framed(kelto::net::RpcMsg{id, "RpcHit", RpcTarget::Others, 0, {NetValue(int32_t(5))}}),
      }));
  // The first four requests are refused and only the RPC is valid. Id 1000001 lies outside Bob's
  // block, while 2000050 lies inside it and so gets as far as the master check. The RPC comes
  // last, so its arrival shows that a refused request does not discard the rest of the packet.
  net.Step(5);
  EXPECT_TRUE(log.Contains("Loading a level for the room is for the master client only"));
  EXPECT_TRUE(log.Contains("Handing over the master role is for the master client only"));
  EXPECT_TRUE(log.Contains("outside actor 2's block"));
  EXPECT_TRUE(log.Contains("Creating a room object is for the master client only"));
  EXPECT_TRUE(C(0).IsMasterClient());
  EXPECT_EQ(net.Peer(0).Scenes().ActiveSceneName(), "");
  EXPECT_EQ(C(0).FindView(1000001)->ViewId(), id);                  // still the master's own crate
  EXPECT_THAT(ProbeOf(0, id)->calls, ElementsAre("RpcHit 5 <2>"));  // stamped with Bob
}

class NetOffline : public PeersTest {};

TEST_F(NetOffline, TheLocalRoomExistsAtOnceWithTheLocalPlayerAsMaster) {
  net.AddPeer("Solo");
  auto& c = C(0);
  std::vector<std::string> seen;
  // Subscribed before SetOfflineMode, because the events fire inside that call.
  c.events.connectedToMaster.Subscribe([&] {
    seen.push_back("connected");
    c.JoinRandomRoom();  // the room manager's reaction: in offline mode the room is made at once
  });
  c.events.joinedRoom.Subscribe([&] { seen.push_back("joined"); });
  c.SetOfflineMode(true);
  // No step has run since the switch, so both events came from within the call, the join nested in
  // the connect handler.
  EXPECT_THAT(seen, ElementsAre("connected", "joined"));
  ASSERT_TRUE(c.InRoom());
  EXPECT_TRUE(c.IsMasterClient());
  EXPECT_TRUE(c.IsConnectedAndReady());

  GameObject* crate = c.InstantiateRoomObject("Crate", {}, QuatIdentity);
  GameObject* mine = c.Instantiate("Crate", {}, QuatIdentity);
  ASSERT_TRUE(crate && mine);
  EXPECT_TRUE(mine->GetComponent<NetworkView>()->IsMine());
  auto& view = *crate->GetComponent<NetworkView>();
  c.Rpc(view, "RpcHit", RpcTarget::All, int32_t(1));
  c.Rpc(view, "RpcHit", RpcTarget::Others, int32_t(2));
  c.Rpc(view, "CmdAsk", RpcTarget::MasterClient);
  // Call 2 is absent because Others addresses nobody when the player is alone; MasterClient
  // addresses the player itself.
  EXPECT_THAT(crate->GetComponent<RpcProbe>()->calls, ElementsAre("RpcHit 1 <1>", "CmdAsk <1>"));

  PropertyTable changed;
  c.events.roomPropertiesChanged.Subscribe([&](const PropertyTable& t) { changed = t; });
  c.SetRoomProperties({{"St", uint8_t(1)}});
  // Read without stepping, since offline property changes are reported before the setter returns.
  EXPECT_EQ(*changed.Get<uint8_t>("St"), 1);

  ASSERT_TRUE(c.Destroy(*mine));
  c.automaticallySyncScene = true;
  ASSERT_TRUE(c.LoadLevel("Level1"));
  // The message queue stops while the level loads; the wait below ends when it runs again and the
  // scene's probe exists.
  EXPECT_FALSE(c.IsMessageQueueRunning());
  ASSERT_TRUE(Until([&] { return c.IsMessageQueueRunning() && SceneProbe(0); }));

  c.Disconnect();
  // Disconnecting also ends offline mode, with the same cause as leaving a real server.
  EXPECT_FALSE(c.OfflineMode());
  EXPECT_EQ(c.LastDisconnectCause(), DisconnectCause::ClientRequest);
  EXPECT_EQ(net.Server().Metrics().connections, 0);  // nothing went over the network
}

}  // namespace
}  // namespace kelto::testing
