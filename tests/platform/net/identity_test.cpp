// Who a peer says it is, and what it costs others when it misbehaves: a user id is proved by
// the secret the server issued on its first use; nicknames are cleaned, bounded and unique in
// a room; repeated bad messages cost a log line a second per sender and cause; each sender's
// calls on one object are rate-limited by every receiver; the server logs each player's way
// through the service in one line per step.
#include <gmock/gmock.h>

#include <cctype>

#include "net_fixture.h"

namespace kelto::testing {
namespace {

class NetIdentity : public PeersTest {
 protected:
  // Connects peer i and waits for the outcome; true when connected.
  bool Connect(int i) {
    C(i).ConnectToMaster(NetHarness::kAddress, NetHarness::kPort);
    Until(
        [&] { return C(i).IsConnected() || C(i).LastDisconnectCause() != DisconnectCause::None; });
    return C(i).IsConnected();
  }
};

TEST_F(NetIdentity, AUserIdIsProvedByTheSecretIssuedOnItsFirstUse) {
  LogCapture log;
  net.AddPeer("Ann");
  ASSERT_TRUE(Connect(0));
  const std::string secret = C(0).UserSecret();
  EXPECT_THAT(secret, ::testing::MatchesRegex("[0-9a-f]{32}"));

  // Another connection claiming Ann's id without the secret, or with a wrong one, is refused.
  net.AddPeer("Eve");
  C(1).SetUserId("user-Ann");
  for (std::string guess : {std::string(), std::string(32, '0')}) {
    C(1).SetUserSecret(guess);
    EXPECT_FALSE(Connect(1));
    EXPECT_EQ(C(1).LastDisconnectCause(), DisconnectCause::Refused);
    EXPECT_NE(C(1).LastDisconnectMessage().find("belongs to another player"), std::string::npos);
  }
  // Ann, again with her secret (from another process: a new client), is let in.
  C(0).Disconnect();
  net.Step(2);
  net.AddPeer("Ann again");
  C(2).SetUserId("user-Ann");
  C(2).SetUserSecret(secret);
  ASSERT_TRUE(Connect(2));
  EXPECT_EQ(C(2).UserSecret(), secret);
  for (auto& m : log.Messages()) EXPECT_EQ(m.text.find(secret), std::string::npos) << m.text;
}

TEST_F(NetIdentity, AUserWhoConnectsAgainTakesOverAndTheEarlierConnectionIsClosed) {
  net.AddPeer("Ann");
  ASSERT_TRUE(Connect(0));
  C(0).JoinOrCreateRoom({}, 4, {});
  ASSERT_TRUE(Until([&] { return C(0).InRoom(); }));
  // The same player from a second game (or a reconnect the server has not yet seen the old
  // connection's loss for): it proves the id, so it is let in, and the room keeps one of her.
  net.AddPeer("Ann again");
  C(1).SetUserId(C(0).UserId());
  C(1).SetUserSecret(C(0).UserSecret());
  ASSERT_TRUE(Connect(1));
  ASSERT_TRUE(Until([&] { return !C(0).IsConnected(); }));
  EXPECT_EQ(C(0).LastDisconnectCause(), DisconnectCause::Refused);
  EXPECT_NE(C(0).LastDisconnectMessage().find("connected again"), std::string::npos)
      << C(0).LastDisconnectMessage();
  C(1).JoinOrCreateRoom({}, 4, {});
  ASSERT_TRUE(Until([&] { return C(1).InRoom(); }));
  EXPECT_EQ(C(1).CurrentRoom()->PlayerCount(), 1);
}

TEST_F(NetIdentity, NicknamesAreCleanedBoundedAndUniqueInARoom) {
  int n = 0;
  for (auto* name : {"Ann", "Ann", "Bob\n[Server] x", "  ", "A nickname that is far too long"}) {
    net.AddPeer(name);
    C(n).SetUserId(Cat("user-", n));
    ++n;
  }
  ASSERT_TRUE(net.ConnectAll());
  ASSERT_TRUE(net.MeetInRoom("names"));
  std::vector<std::string> names;
  for (auto& p : C(0).PlayerList()) names.push_back(p.nickname);
  EXPECT_THAT(names, ::testing::ElementsAre("Ann", "Ann (2)", "Bob[Server] x", "Player",
                                            "A nickname that is far t"));
  // Every peer sees the same names, its own included; a later change is made unique too.
  EXPECT_EQ(C(1).LocalPlayer()->nickname, "Ann (2)");
  C(3).SetNickname("Ann");
  ASSERT_TRUE(Until([&] { return C(0).FindPlayer(4)->nickname == "Ann (3)"; }));
  EXPECT_EQ(C(3).LocalPlayer()->nickname, "Ann (3)");
}

TEST_F(NetIdentity, RepeatedBadCallsCostALineASecondPerSenderWithACount) {
  Peers({"Ann", "Bob"});
  ASSERT_TRUE(net.MeetInRoom("noisy"));
  LogCapture log;
  auto count = [&](std::string_view fragment) {
    return std::count_if(log.Messages().begin(), log.Messages().end(),
                         [&](auto& m) { return m.text.find(fragment) != std::string::npos; });
  };
  // Object 1000999 exists nowhere: the server drops the calls; scene id 500 exists on no peer:
  // the server relays them and every receiver drops them.
  std::vector<std::vector<uint8_t>> framed;
  for (int netId : {1000999, 500})
    for (int i = 0; i < 800; ++i) {
      framed.emplace_back();
      kelto::net::EncodeMessage(
          kelto::net::RpcMsg{netId, "RpcHit", RpcTarget::Others, 0, {NetValue(int32_t(i))}},
          framed.back());
    }
  auto inject = [&] {
    kelto::net::PacketWriter writer;
    for (auto& f : framed) writer.AppendFramed(f);
    net.Network().Inject(net.Network().Connections(net.Server())[0], writer.Take());
  };
  inject();
  net.Step(3);
  EXPECT_EQ(count("[Server] Dropped RpcHit"), 1);
  EXPECT_EQ(count("[Net] RpcHit from actor 1: no object with network id 500"), 1);
  // A second later, the next one says how many were held back.
  net.Step(70);
  inject();
  net.Step(3);
  EXPECT_TRUE(log.Contains("(and 799 more like it)"));
}

TEST_F(NetIdentity, EveryReceiverLimitsEachSendersCallsOnOneObject) {
  Peers({"Ann", "Bob", "Cid"});
  ASSERT_TRUE(net.MeetInRoom("flood"));
  GameObject* crate = C(0).InstantiateRoomObject("Crate", {}, QuatIdentity);
  int id = crate->GetComponent<NetworkView>()->ViewId();
  ASSERT_TRUE(Until([&] { return ProbeOf(1, id) && ProbeOf(2, id); }));
  LogCapture log;
  // 600 calls in one frame from Ann, within the server's per-connection limit; Cid calls too.
  for (int i = 0; i < 600; ++i)
    C(0).Rpc(*C(0).FindView(id), "RpcHit", RpcTarget::Others, int32_t(i));
  C(2).Rpc(*C(2).FindView(id), "RpcHit", RpcTarget::Others, int32_t(-1));
  net.Step(3);
  const auto& calls = ProbeOf(1, id)->calls;
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](auto& c) { return c.ends_with("<1>"); }),
            300)
      << "a burst of 300, then 100 a second";
  EXPECT_THAT(calls, ::testing::Contains("RpcHit -1 <3>"));
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "more than 100 calls a second on one object"));
  // The budget refills with time.
  net.Step(60);
  C(0).Rpc(*C(0).FindView(id), "RpcHit", RpcTarget::Others, int32_t(1000));
  net.Step(3);
  EXPECT_THAT(ProbeOf(1, id)->calls, ::testing::Contains("RpcHit 1000 <1>"));
}

TEST_F(NetIdentity, TheServerLogsEachStepOfAPlayersWayInOneLine) {
  LogCapture log;
  Peers({"Ann", "Bob\nforged"});
  ASSERT_TRUE(net.MeetInRoom("story"));
  C(0).LeaveRoom();
  ASSERT_TRUE(Until([&] { return C(1).IsMasterClient(); }));
  net.Network().Cut(net.Network().Connections(net.Server())[1]);
  net.Step(3);
  // Connection numbers are the harness's business: "connection 7" reads "conn".
  auto withoutNumbers = [](std::string text) {
    for (std::size_t at = text.find("connection "); at != std::string::npos;
         at = text.find("connection ", at)) {
      std::size_t end = at + 11;
      while (end < text.size() && std::isdigit(uint8_t(text[end]))) ++end;
      text.replace(at, end - at, "conn");
    }
    return text;
  };
  std::vector<std::string> lines;
  for (auto& m : log.Messages())
    if (m.text.starts_with("[Server]")) lines.push_back(withoutNumbers(m.text));
  EXPECT_THAT(lines, ::testing::ElementsAre(
                         "[Server] conn (Ann) connected.", "[Server] conn (Bobforged) connected.",
                         "[Server] conn (Ann) created room \"story\".",
                         "[Server] conn (Ann) joined room \"story\" as actor 1 (1 of 255).",
                         "[Server] conn (Bobforged) joined room \"story\" as actor 2 (2 of 255).",
                         "[Server] conn (Ann) left room \"story\" (actor 1, 1 left in it).",
                         "[Server] Room \"story\": the master client is now conn (Bobforged).",
                         "[Server] conn (Bobforged) timed out.",
                         "[Server] conn (Bobforged) left room \"story\" (actor 2, 0 left in it).",
                         "[Server] Room \"story\" closed: its last player left."));
}

}  // namespace
}  // namespace kelto::testing
