#include <enet/enet.h>

#include <chrono>
#include <mutex>

#include "platform/engine/log.h"
#include "platform/engine/strings.h"
#include "platform/net/transport.h"

namespace kelto {
namespace {

void EnsureEnet() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (enet_initialize() != 0) Log::Error("[Net] ENet could not be initialised.");
    std::atexit(enet_deinitialize);
  });
}

class EnetTransport final : public ClientTransport {
 public:
  EnetTransport() { EnsureEnet(); }
  ~EnetTransport() override { Disconnect(); }

  void Connect(const std::string& address, uint16_t port) override {
    Disconnect();
    host = enet_host_create(nullptr, 1, 1, 0, 0);
    ENetAddress target{};
    if (!host || enet_address_set_host(&target, address.c_str()) != 0) {
      Log::Warning(Cat("[Net] Cannot resolve \"", address, "\"."));
      Fail();
      return;
    }
    target.port = port;
    peer = enet_host_connect(host, &target, 1, 0);
    if (!peer) {
      Fail();
      return;
    }
    // A dead server is noticed within five seconds instead of ENet's default thirty, and not
    // sooner: with a minimum below the maximum, a few seconds' stall of our own frame (a big
    // level loading) would use up the quick resends of a short round trip and drop the link.
    enet_peer_timeout(peer, 0, 5000, 5000);
  }

  void Send(std::vector<uint8_t> packet) override {
    if (!peer || !connected) return;
    ENetPacket* p = enet_packet_create(packet.data(), packet.size(), ENET_PACKET_FLAG_RELIABLE);
    if (p && enet_peer_send(peer, 0, p) != 0) enet_packet_destroy(p);
    enet_host_flush(host);
  }

  void Poll(std::vector<TransportEvent>& out) override {
    for (auto& e : failed) out.push_back(std::move(e));
    failed.clear();
    if (!host) return;
    ENetEvent event;
    while (host && enet_host_service(host, &event, 0) > 0) {
      switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT:
          connected = true;
          // Keep the window of reliable data in flight open: ENet shrinks it whenever round
          // trips vary, and every message here is reliable. (Only once connected: the
          // handshake checks that these settings come back unchanged.)
          peer->packetThrottleDeceleration = 0;
          out.push_back({TransportEvent::Kind::Connected, {}, DisconnectCause::None});
          break;
        case ENET_EVENT_TYPE_RECEIVE:
          out.push_back({TransportEvent::Kind::Packet,
                         std::vector<uint8_t>(event.packet->data,
                                              event.packet->data + event.packet->dataLength),
                         DisconnectCause::None});
          enet_packet_destroy(event.packet);
          break;
        case ENET_EVENT_TYPE_DISCONNECT: {
          // The server puts its cause in the disconnect data; none means the link timed out,
          // and a connection that never came up could not reach the server.
          DisconnectCause cause = !connected        ? DisconnectCause::TransportError
                                  : event.data == 0 ? DisconnectCause::Timeout
                                  : event.data <= uint32_t(DisconnectCause::TransportError)
                                      ? DisconnectCause(event.data)
                                      : DisconnectCause::Timeout;
          out.push_back({TransportEvent::Kind::Disconnected, {}, cause});
          peer = nullptr;
          Close();
          return;
        }
        case ENET_EVENT_TYPE_NONE: break;
      }
    }
  }

  void Disconnect() override {
    if (peer && connected) {
      enet_peer_disconnect_now(peer, uint32_t(DisconnectCause::ClientRequest));
      enet_host_flush(host);
    } else if (peer) {
      enet_peer_reset(peer);
    }
    peer = nullptr;
    Close();
  }

  double Now() const override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

 private:
  void Fail() {
    failed.push_back({TransportEvent::Kind::Disconnected, {}, DisconnectCause::TransportError});
    peer = nullptr;
    Close();
  }
  void Close() {
    if (host) enet_host_destroy(host);
    host = nullptr;
    connected = false;
  }

  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;
  bool connected = false;
  std::vector<TransportEvent> failed;
};

}  // namespace

std::unique_ptr<ClientTransport> MakeEnetTransport() {
  return std::make_unique<EnetTransport>();
}

}  // namespace kelto
