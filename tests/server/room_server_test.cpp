// The room core's sending, with a link that records every packet: what is queued for one
// connection leaves as one packet per tick, in the order the server accepted it, each call
// reaching exactly the other members, and a closing connection still gets its queue at once.
#include "server/room_server.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/net/protocol.h"

namespace {

using namespace kelto;
using namespace kelto::net;
using kelto::server::ConnId;
using kelto::server::RoomServer;
using kelto::server::ServerConfig;

struct RecordingLink : server::ServerLink {
  std::map<ConnId, std::vector<std::vector<uint8_t>>> packets;
  void Send(ConnId id, std::span<const uint8_t> packet) override {
    packets[id].emplace_back(packet.begin(), packet.end());
  }
  void Close(ConnId, DisconnectCause) override {}
};

template <class... M>
std::vector<uint8_t> Packet(const M&... messages) {
  PacketWriter w;
  std::vector<uint8_t> framed;
  ((framed.clear(), EncodeMessage(messages, framed), w.AppendFramed(framed)), ...);
  return w.Take();
}

RpcMsg Call(uint8_t tag) {
  return RpcMsg{1, "RpcTag", RpcTarget::Others, 0, {NetValue(tag)}};
}

class RoomServerSending : public ::testing::Test {
 protected:
  // Connections 1..n meet in room "r" (1 creates it) and the link forgets the joining chatter.
  void Meet(int n) {
    for (ConnId id = 1; id <= ConnId(n); ++id) {
      core.OnConnected(id, now);
      core.OnPacket(id, Packet(HelloMsg{"kelto", "p", "u" + std::to_string(id), ""}), now);
      if (id == 1)
        core.OnPacket(id, Packet(CreateRoomMsg{"r", {}}), now);
      else
        core.OnPacket(id, Packet(JoinRoomMsg{"r"}), now);
      core.Tick(now);
    }
    link.packets.clear();
  }
  // The tags of the calls in every packet `id` received, packet by packet, with their senders.
  std::vector<std::vector<std::pair<int, int>>> Calls(ConnId id) {
    std::vector<std::vector<std::pair<int, int>>> out;
    for (auto& packet : link.packets[id]) {
      std::vector<ServerMessage> messages;
      std::string error;
      EXPECT_EQ(DecodeServerPacket(packet, messages, error), PacketError::None) << error;
      auto& calls = out.emplace_back();
      for (auto& m : messages)
        if (auto* call = std::get_if<RpcCallMsg>(&m))
          calls.emplace_back(call->sender, int(*call->args.at(0).As<uint8_t>()));
    }
    return out;
  }

  RecordingLink link;
  ServerConfig config;
  double now = 10;
  RoomServer core{config, link};
};

TEST_F(RoomServerSending, OneTickSendsEachOtherMemberOnePacketInAcceptanceOrder) {
  Meet(3);
  uint64_t packetsBefore = core.Metrics().packetsOut;
  core.OnPacket(1, Packet(Call(1), Call(2)), now);
  core.OnPacket(2, Packet(Call(3)), now);
  core.OnPacket(1, Packet(Call(4)), now);
  core.Tick(now);
  using Packets = std::vector<std::vector<std::pair<int, int>>>;
  EXPECT_EQ(Calls(1), (Packets{{{2, 3}}}));
  EXPECT_EQ(Calls(2), (Packets{{{1, 1}, {1, 2}, {1, 4}}}));
  EXPECT_EQ(Calls(3), (Packets{{{1, 1}, {1, 2}, {2, 3}, {1, 4}}}));
  EXPECT_EQ(core.Metrics().packetsOut - packetsBefore, 3u);
}

TEST_F(RoomServerSending, ShutdownSendsQueuesAtOnceAfterWhatWasQueued) {
  Meet(2);
  core.OnPacket(1, Packet(Call(7)), now);  // queued, no tick yet
  EXPECT_TRUE(link.packets[2].empty());
  core.Shutdown("bye");
  ASSERT_EQ(link.packets[2].size(), 1u);
  std::vector<ServerMessage> messages;
  std::string error;
  ASSERT_EQ(DecodeServerPacket(link.packets[2][0], messages, error), PacketError::None);
  // The queued call first, then what the shutdown said (the first player's departure, the notice).
  ASSERT_GE(messages.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<RpcCallMsg>(messages.front()));
  EXPECT_TRUE(std::holds_alternative<DisconnectNoticeMsg>(messages.back()));
}

// A queue past the soft limit leaves as several packets; each is whole and in order, and the
// buffer a connection reuses for the next packet holds none of the last one.
TEST(RoomServerPackets, AQueuePastTheSoftLimitSplitsAndTheNextPacketStartsFresh) {
  RecordingLink link;
  ServerConfig config;
  config.packetSoftLimit = 64;
  RoomServer core{config, link};
  for (ConnId id = 1; id <= 2; ++id) {
    core.OnConnected(id, 1);
    core.OnPacket(id, Packet(HelloMsg{"kelto", "p", "u" + std::to_string(id), ""}), 1);
    core.OnPacket(id, id == 1 ? Packet(CreateRoomMsg{"r", {}}) : Packet(JoinRoomMsg{"r"}), 1);
    core.Tick(1);
  }
  link.packets.clear();
  auto tags = [&] {
    std::vector<std::vector<int>> out;
    for (auto& packet : link.packets[2]) {
      std::vector<ServerMessage> messages;
      std::string error;
      EXPECT_EQ(DecodeServerPacket(packet, messages, error), PacketError::None) << error;
      EXPECT_LE(packet.size(), 2 * config.packetSoftLimit);
      auto& row = out.emplace_back();
      for (auto& m : messages)
        if (auto* call = std::get_if<RpcCallMsg>(&m)) row.push_back(*call->args[0].As<uint8_t>());
    }
    return out;
  };
  core.OnPacket(1, Packet(Call(1), Call(2), Call(3), Call(4), Call(5)), 1);
  core.Tick(1);
  auto first = tags();
  ASSERT_GT(first.size(), 1u);
  std::vector<int> all;
  for (auto& row : first) all.insert(all.end(), row.begin(), row.end());
  EXPECT_EQ(all, (std::vector<int>{1, 2, 3, 4, 5}));
  core.OnPacket(1, Packet(Call(6)), 1);
  core.Tick(1);
  EXPECT_EQ(tags().back(), (std::vector<int>{6}));
}

}  // namespace
