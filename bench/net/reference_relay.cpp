// The yardstick for kelto-server's cost: the least a relay on ENet does for the load
// generator's traffic. It welcomes every client, puts it in the room it creates or joins, and
// relays each remote call as one ENet packet per receiver, stamped with the sender's actor,
// from a plain enet_host_service loop. No lobby, limits, caches or coalescing: what it spends
// per delivered message is what the transport costs, and kelto-server should spend no more.
//
//   bench_net_reference_relay --port N [--bind ADDR] [--max-players N] [--http ignored]
// bench_net_load runs it with --server in place of kelto-server.
#include <enet/enet.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "platform/net/protocol.h"

namespace {

using namespace kelto;
using namespace kelto::net;

std::atomic<bool> stop{false};

struct Member {
  ENetPeer* peer = nullptr;
  std::string room;
  int32_t actor = 0;
};

struct Relay {
  ENetHost* host = nullptr;
  std::deque<Member> members;  // one per connection; the generator's clients stay to the end
  std::map<std::string, std::vector<Member*>> rooms;

  template <class M>
  void Send(ENetPeer* peer, const M& message) {
    std::vector<uint8_t> framed;
    if (!EncodeMessage(message, framed)) return;
    PacketWriter w;
    w.AppendFramed(framed);
    std::vector<uint8_t> packet = w.Take();
    enet_peer_send(peer, 0,
                   enet_packet_create(packet.data(), packet.size(), ENET_PACKET_FLAG_RELIABLE));
  }

  void Enter(Member& m, const std::string& room, bool created) {
    auto& members = rooms[room];
    m.room = room;
    m.actor = int32_t(members.size()) + 1;
    members.push_back(&m);
    JoinedRoomMsg joined;
    joined.created = created;
    joined.name = room;
    joined.localActor = m.actor;
    joined.masterActor = 1;
    Send(m.peer, joined);
  }

  void OnMessage(Member& m, ClientMessage& message) {
    if (std::holds_alternative<HelloMsg>(message)) {
      Send(m.peer, WelcomeMsg{"local", ""});
    } else if (auto* create = std::get_if<CreateRoomMsg>(&message)) {
      Enter(m, create->name, true);
    } else if (auto* join = std::get_if<JoinRoomMsg>(&message)) {
      if (rooms.contains(join->name))
        Enter(m, join->name, false);
      else
        Send(m.peer, OpFailedMsg{RoomOp::Join, 1, "no such room"});
    } else if (auto* call = std::get_if<RpcMsg>(&message)) {
      auto found = rooms.find(m.room);
      if (found == rooms.end()) return;
      RpcCallMsg relayed{m.actor, call->netId, std::move(call->method), std::move(call->args)};
      for (Member* other : found->second)
        if (other != &m && (call->target != RpcTarget::Player || other->actor == call->targetActor))
          Send(other->peer, relayed);
    }
  }

  void Run() {
    std::vector<ClientMessage> messages;
    std::string error;
    ENetEvent event;
    while (!stop) {
      if (enet_host_service(host, &event, 1) <= 0) continue;
      do {
        if (event.type == ENET_EVENT_TYPE_CONNECT) {
          event.peer->data = &members.emplace_back(Member{event.peer, {}, 0});
          event.peer->packetThrottleDeceleration = 0;
        } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
          auto* m = static_cast<Member*>(event.peer->data);
          if (m && DecodeClientPacket({event.packet->data, event.packet->dataLength}, messages,
                                      error) == PacketError::None)
            for (auto& message : messages) OnMessage(*m, message);
          enet_packet_destroy(event.packet);
        }
      } while (enet_host_check_events(host, &event) > 0);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  ENetAddress address{};
  address.host = ENET_HOST_ANY;
  address.port = 27555;
  std::size_t slots = 4000;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--port") address.port = uint16_t(std::atoi(argv[i + 1]));
    if (a == "--bind") enet_address_set_host_ip(&address, argv[i + 1]);
    if (a == "--max-players") slots = std::size_t(std::atoi(argv[i + 1]));
  }
  signal(SIGTERM, [](int) { stop = true; });
  signal(SIGINT, [](int) { stop = true; });
  if (enet_initialize() != 0) return 1;
  Relay relay;
  relay.host = enet_host_create(&address, std::min<std::size_t>(slots, 4095), 1, 0, 0);
  if (!relay.host) {
    std::fprintf(stderr, "cannot listen on port %u\n", address.port);
    return 1;
  }
  enet_socket_set_option(relay.host->socket, ENET_SOCKOPT_RCVBUF, 8 << 20);
  enet_socket_set_option(relay.host->socket, ENET_SOCKOPT_SNDBUF, 8 << 20);
  relay.Run();
  enet_host_destroy(relay.host);
  enet_deinitialize();
  return 0;
}
