// What the server holds for a room is bounded in bytes and refused with a log line: property
// values, a room's and a player's properties, lobby-visible properties and the room list, and
// the creations and buffered calls kept for late joiners. One room's data never breaks another
// room's or the lobby's messages.
#include <gmock/gmock.h>

#include <map>

#include "net_fixture.h"

namespace kelto::testing {
namespace {

// A value of about `bytes` encoded bytes: an array of strings, as large as a message allows.
NetValue Blob(std::size_t bytes) {
  NetArray parts;
  while (bytes > 0) {
    std::size_t n = std::min<std::size_t>(bytes, 60000);
    parts.push_back(NetValue(std::string(n, 'x')));
    bytes -= n;
  }
  return NetValue(std::move(parts));
}

class NetBounds : public PeersTest {};

TEST_F(NetBounds, OversizedPropertiesAreRefusedAndTheRoomStaysJoinable) {
  Peers({"Ann", "Bob", "Cid"});
  ASSERT_TRUE(C(0).CreateRoom("full", {}));
  ASSERT_TRUE(Until([&] { return C(0).InRoom(); }));
  LogCapture log;
  // Twelve values of 375 KiB once made every join reply too large to encode.
  for (int i = 0; i < 12; ++i) {
    C(0).SetRoomProperties({{Cat("big", i), Blob(375 << 10)}});
    net.Step();
  }
  // Values within the per-value bound fill the room's budget; the one past it is refused.
  for (int i = 0; i < 10; ++i) {
    C(0).SetRoomProperties({{Cat("part", i), Blob(7 << 10)}});
    net.Step();
  }
  net.Step(3);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "one value holds at most 8192"));
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "at most 65536 are kept"));
  // The master's own copy, changed at once, is put back to what the room holds.
  EXPECT_FALSE(C(0).CurrentRoom()->customProperties.Contains("big0"));
  EXPECT_FALSE(C(0).CurrentRoom()->customProperties.Contains("part9"));
  EXPECT_TRUE(C(0).CurrentRoom()->customProperties.Contains("part0"));

  ASSERT_TRUE(C(1).JoinRoom("full"));
  ASSERT_TRUE(Until([&] { return C(1).InRoom() && C(0).PlayerList().size() == 2; }));
  const PropertyTable& seen = C(1).CurrentRoom()->customProperties;
  EXPECT_FALSE(seen.Contains("big0"));
  EXPECT_TRUE(seen.Contains("part0"));
  EXPECT_FALSE(seen.Contains("part9"));
  // A player's properties have their own, smaller budget.
  C(1).SetPlayerProperties({{"St", Blob(2 << 10)}});
  net.Step(3);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "at most 1024 are kept"));
  EXPECT_FALSE(C(0).FindPlayer(2)->customProperties.Contains("St"));
  EXPECT_FALSE(C(1).LocalPlayer()->customProperties.Contains("St"));
  ASSERT_TRUE(C(2).JoinRoom("full"));
  ASSERT_TRUE(Until([&] { return C(2).InRoom(); }));
}

TEST_F(NetBounds, LargeLobbyPropertiesNeverBreakTheRoomList) {
  Peers({"Ann", "Bob", "Cid", "Dee"});
  std::vector<RoomInfo> listed;
  C(3).events.roomListUpdate.Subscribe([&](const std::vector<RoomInfo>& rooms) { listed = rooms; });
  ASSERT_TRUE(C(3).JoinLobby());
  ASSERT_TRUE(Until([&] { return C(3).InLobby(); }));

  // Two rooms with a 312 KiB lobby-visible property once broke the list for everybody.
  std::vector<int16_t> failures;
  for (int peer : {0, 1}) {
    C(peer).events.createRoomFailed.Subscribe(
        [&](int16_t code, const std::string&) { failures.push_back(code); });
    RoomOptions heavy;
    heavy.lobbyProperties = {"R"};
    heavy.customProperties = {{"R", Blob(312 << 10)}};
    C(peer).CreateRoom(Cat("heavy", peer), heavy);
  }
  RoomOptions plain;
  plain.lobbyProperties = {"R"};
  plain.customProperties = {{"R", "Arena"}};
  C(2).CreateRoom("plain", plain);
  ASSERT_TRUE(Until([&] { return failures.size() == 2 && C(2).InRoom(); }));
  EXPECT_THAT(failures, ::testing::Each(RoomError::InvalidRequest));
  // Nor may a lobby-visible property grow past the lobby's budget later.
  LogCapture log;
  C(2).SetRoomProperties({{"R", Blob(4 << 10)}});
  ASSERT_TRUE(Until([&] { return listed.size() == 1; }));
  net.Step(30);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "lobby-visible properties would take"));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(*listed[0].customProperties.Get<std::string>("R"), "Arena");
}

class NetCacheBounds : public PeersTest {
 protected:
  static server::ServerConfig Small() {
    server::ServerConfig config;
    config.maxCachedBytesPerRoom = 16 << 10;
    config.maxCachedBytesPerSender = 6 << 10;
    return config;
  }
  NetCacheBounds() : PeersTest(Small()) {}
};

TEST_F(NetCacheBounds, BufferedCallsAreKeptPerSenderAndPerRoomUpToTheirBytes) {
  Peers({"Ann", "Bob", "Cid", "Dee", "Eve"});
  ASSERT_TRUE(C(0).CreateRoom("cache", {}));
  ASSERT_TRUE(Until([&] { return C(0).InRoom(); }));
  for (int i : {1, 2, 3}) C(i).JoinRoom("cache");
  ASSERT_TRUE(Until([&] { return C(0).PlayerList().size() == 4; }));
  GameObject* crate = C(0).InstantiateRoomObject("Crate", {}, QuatIdentity);
  int id = crate->GetComponent<NetworkView>()->ViewId();
  ASSERT_TRUE(Until([&] { return C(3).FindView(id) != nullptr; }));

  LogCapture log;
  // Each of four players sends twenty buffered calls of 1 KiB: 80 KiB offered, 16 KiB kept.
  const std::string kilobyte(1000, 'k');
  for (int round = 0; round < 20; ++round) {
    for (int i : {0, 1, 2, 3})
      C(i).Rpc(*C(i).FindView(id), "RpcSay", RpcTarget::OthersBuffered, kilobyte);
    net.Step();
  }
  net.Step(3);
  EXPECT_EQ(ProbeOf(1, id)->calls.size(), 60u) << "everyone present hears every call";
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "relayed without buffering"));
  auto metrics = net.Server().Metrics();
  ASSERT_EQ(metrics.perRoom.size(), 1u);
  EXPECT_LE(metrics.perRoom[0].cachedBytes, std::size_t(16 << 10));

  // The late joiner's catch-up is what was kept: at most six calls per sender, sixteen in all.
  ASSERT_TRUE(C(4).JoinRoom("cache"));
  ASSERT_TRUE(Until([&] { return ProbeOf(4, id) != nullptr; }));
  net.Step(3);
  std::map<std::string, int> bySender;
  for (auto& call : ProbeOf(4, id)->calls) ++bySender[call.substr(call.rfind('<'))];
  int total = 0;
  for (auto& [sender, count] : bySender) {
    EXPECT_LE(count, 6) << sender;
    total += count;
  }
  EXPECT_GE(total, 12);
  EXPECT_LE(total, 16);
}

}  // namespace
}  // namespace kelto::testing
