// The server loop's pass on a scripted transport: a reply leaves in the pass that took in its
// cause, with no tick to wait for; a light loop waits only for input, and a held queue sets
// how long the next wait may be.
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
// only once Flush ran. Each drain costs `drainCpu` seconds of the loop's CPU time and
// `drainCpu + drainPreempted` seconds of the clock (the core running other work meanwhile).
struct ScriptedTransport : server::ServerLink, server::PassTransport {
  double now = 10;
  double cpu = 0;
  double drainCpu = 0, drainPreempted = 0;
  std::deque<std::pair<double, std::pair<ConnId, std::vector<uint8_t>>>> arriving;
  std::map<ConnId, int> handed, onWire;
  std::vector<double> deadlines;
  server::RoomServer* core = nullptr;

  void Send(ConnId id, std::span<const uint8_t>) override { ++handed[id]; }
  void Close(ConnId, DisconnectCause) override {}
  double Now() override { return now; }
  double CpuNow() override { return cpu; }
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
    cpu += drainCpu;
    now += drainCpu + drainPreempted;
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
  server::ServerLoop loop{core, link, 0.005};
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

TEST_F(ServerLoopPass, ALightLoopWaitsForInputAndAHeldQueueForItsWindow) {
  double start = link.now;
  loop.Pass();  // nothing arrives: the wait ends at the idle limit
  ASSERT_EQ(link.deadlines.size(), 1u);
  EXPECT_DOUBLE_EQ(link.deadlines[0], start + server::ServerLoop::kIdleWait);
  EXPECT_EQ(core.CoalesceWindow(), 0.0);
  // A queue held under a window bounds the next wait by when it falls due.
  core.SetCoalesceWindow(0.002);
  link.arriving.push_back({link.now, {1, Packet(Call(1))}});
  double queuedAt = link.now;
  loop.Pass();
  EXPECT_EQ(link.onWire.count(2), 0u);
  EXPECT_DOUBLE_EQ(core.NextSendDue(), queuedAt + 0.002);
  loop.Pass();
  EXPECT_DOUBLE_EQ(link.deadlines.back(), queuedAt + 0.002);
  EXPECT_EQ(link.onWire[2], 1);
}

// Two loops whose passes take three quarters of the clock: one because the core ran other
// work half of the time (it waits for input as long as it works), one working all the time.
// Only the second is loaded, and only it holds queues.
TEST_F(ServerLoopPass, OnlyTheLoopsOwnWorkOpensTheWindow) {
  auto runFor = [&](double seconds, double every) {
    for (double end = link.now + seconds; link.now < end;) {
      link.arriving.push_back(
          {link.now + every - link.drainCpu - link.drainPreempted, {1, Packet(Call(1))}});
      loop.Pass();
    }
  };
  link.drainCpu = 0.0005;
  link.drainPreempted = 0.001;
  runFor(1.0, 0.002);
  EXPECT_LT(loop.Load(), 0.55);
  EXPECT_EQ(core.CoalesceWindow(), 0.0);
  link.drainCpu = 0.001;
  link.drainPreempted = 0;
  runFor(1.0, 0.001);
  EXPECT_GT(loop.Load(), 0.9);
  EXPECT_DOUBLE_EQ(core.CoalesceWindow(), 0.005);
}

}  // namespace
