// The server loop's pass on a scripted transport: a reply leaves in the pass that took in its
// cause, with no tick to wait for; a light loop waits only for input, and a busy loop holds
// nothing back, its longer passes carrying more in each packet.
#include "server/server_loop.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/net/protocol.h"

namespace {

using namespace kelto;
using namespace kelto::net;
using kelto::server::ConnId;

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

// Packets wait in `arriving` with the time they arrive; what the core sends is "on the wire"
// only once Flush ran. Each drain takes `drainTime` seconds of the clock.
struct ScriptedTransport : server::ServerLink, server::PassTransport {
  double now = 10;
  double drainTime = 0;
  std::deque<std::pair<double, std::pair<ConnId, std::vector<uint8_t>>>> arriving;
  std::map<ConnId, int> handed, onWire;
  std::vector<double> deadlines;
  server::RoomServer* core = nullptr;

  void Send(ConnId id, std::span<const uint8_t>) override { ++handed[id]; }
  void Close(ConnId, DisconnectCause) override {}
  double Now() override { return now; }
  void WaitUntil(double deadline) override {
    deadlines.push_back(deadline);
    double next = arriving.empty() ? deadline : std::min(deadline, arriving.front().first);
    now = std::max(now, next);
  }
  void Drain() override {
    while (!arriving.empty() && arriving.front().first <= now) {
      auto [id, packet] = std::move(arriving.front().second);
      arriving.pop_front();
      core->OnPacket(id, packet, now);
    }
    now += drainTime;
  }
  void Flush() override { onWire = handed; }
};

class ServerLoopPass : public ::testing::Test {
 protected:
  ServerLoopPass() {
    link.core = &core;
    for (ConnId id = 1; id <= 2; ++id) {
      core.OnConnected(id, link.now);
      core.OnPacket(id, Packet(HelloMsg{"kelto", "p", "u" + std::to_string(id), ""}), link.now);
      core.OnPacket(id, id == 1 ? Packet(CreateRoomMsg{"r", {}}) : Packet(JoinRoomMsg{"r"}),
                    link.now);
    }
    loop.Pass();
    link.handed.clear();
    link.onWire.clear();
    link.deadlines.clear();
  }

  server::ServerConfig config;
  ScriptedTransport link;
  server::RoomServer core{config, link};
  server::ServerLoop loop{core, link};
};

TEST_F(ServerLoopPass, AReplyLeavesInThePassThatTookInItsCause) {
  link.arriving.push_back({link.now + 0.0003, {1, Packet(Call(1), Call(2))}});
  double start = link.now;
  double ended = loop.Pass();
  EXPECT_DOUBLE_EQ(ended, start + 0.0003);  // woken by the datagram, not by a clock
  EXPECT_EQ(link.onWire[2], 1);             // both calls, one packet, already on the wire
  EXPECT_EQ(link.onWire.count(1), 0u);      // the sender hears nothing of its own calls
  // Two datagrams arriving before one pass leave together too.
  link.arriving.push_back({link.now, {1, Packet(Call(3))}});
  link.arriving.push_back({link.now, {1, Packet(Call(4))}});
  loop.Pass();
  EXPECT_EQ(link.onWire[2], 2);
}

TEST_F(ServerLoopPass, ALightLoopWaitsForInputUpToTheIdleLimit) {
  double start = link.now;
  loop.Pass();  // nothing arrives: the wait ends at the idle limit
  ASSERT_EQ(link.deadlines.size(), 1u);
  EXPECT_DOUBLE_EQ(link.deadlines[0], start + server::ServerLoop::kIdleWait);
  EXPECT_DOUBLE_EQ(link.now, start + server::ServerLoop::kIdleWait);
}

// A call every half millisecond against passes that take two: whatever arrived while a pass
// worked leaves together at the end of the next one, so a packet carries about four calls, and
// nothing is held past the pass that took it in.
TEST_F(ServerLoopPass, ABusyLoopHoldsNothingAndItsLongerPassesCarryMore) {
  link.drainTime = 0.002;
  double start = link.now;
  for (int k = 0; k < 40; ++k) link.arriving.push_back({start + 0.0005 * k, {1, Packet(Call(1))}});
  int passes = 0;
  while (!link.arriving.empty()) {
    loop.Pass();
    ++passes;
    EXPECT_EQ(link.onWire[2], passes);  // every pass took in a call and sent it at its end
  }
  EXPECT_GE(passes, 9);
  EXPECT_LE(passes, 11);
  loop.Pass();  // nothing more arrives, and nothing was left to send
  EXPECT_EQ(link.onWire[2], passes);
}

}  // namespace
