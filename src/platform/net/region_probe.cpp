// The best-region search: one link per configured region sends a ping; the lowest round trip
// (within the settings' time-out) wins and the client connects there.
#include <algorithm>

#include "platform/net/network_client_impl.h"

namespace kelto {

using namespace kelto::net;

// True means only that the probes have started; PollProbes picks the region and connects later.
// Offline mode is left first because that sets the state to Disconnected, which the check below
// requires.
bool NetworkClient::ConnectToBestRegion() {
  if (offline) SetOfflineMode(false);
  if (settings.regions.empty()) {
    Log::Error("[Net] No regions in the network settings.");
    return false;
  }
  if (state != ClientState::Disconnected) {
    Log::Warning("[Net] Already connected or connecting; disconnect first.");
    return false;
  }
  impl->probes.clear();
  for (auto& r : settings.regions) {
    Impl::Probe p;
    p.region = r;
    p.link = transportFactory ? transportFactory() : MakeEnetTransport();
    // Start, time-out and round trip are all read from the same link's clock, so times of
    // different links are never mixed.
    p.started = p.link->Now();
    p.link->Connect(r.address, r.port);
    impl->probes.push_back(std::move(p));
  }
  state = ClientState::PingingRegions;
  lastCause = DisconnectCause::None;
  return true;
}

void NetworkClient::Impl::PollProbes() {
  if (self.state != ClientState::PingingRegions) return;
  for (auto& p : probes) {
    if (p.done) continue;
    std::vector<TransportEvent> events;
    p.link->Poll(events);
    for (auto& e : events) {
      if (e.kind == TransportEvent::Kind::Connected) {
        std::vector<uint8_t> framed;
        // The ping carries its send time, so rttMs leaves out the connection setup, while the
        // time-out counts from started and includes it.
        EncodeMessage(PingMsg{p.link->Now()}, framed);
        PacketWriter w;
        w.AppendFramed(framed);
        p.link->Send(w.Take());
      } else if (e.kind == TransportEvent::Kind::Packet) {
        std::vector<ServerMessage> messages;
        std::string error;
        if (DecodeServerPacket(e.packet, messages, error) != PacketError::None) continue;
        for (auto& m : messages)
          if (auto* pong = std::get_if<PongMsg>(&m)) {
            // A ping stamped 2.000 s whose pong is handled at 2.045 s gives 45 ms.
            p.rttMs = float((p.link->Now() - pong->clientTime) * 1000.0);
            p.done = true;
          }
      } else {
        // A lost link ends the probe without setting rttMs.
        p.done = true;
      }
    }
    if (!p.done && p.link->Now() - p.started > self.settings.regionPingTimeout) p.done = true;
    if (p.done) p.link->Disconnect();
  }
  // The choice waits for every probe, so one silent region can delay it until regionPingTimeout.
  if (!std::all_of(probes.begin(), probes.end(), [](auto& p) { return p.done; })) return;
  self.regionPings.clear();
  const Probe* best = nullptr;
  for (auto& p : probes) {
    self.regionPings.push_back({p.region.code, p.rttMs});
    // Negative values do not compete. The strict comparison keeps the earlier region on a tie: 40,
    // 25 and 25 ms pick the second.
    if (p.rttMs >= 0 && (!best || p.rttMs < best->rttMs)) best = &p;
  }
  if (!best) {
    probes.clear();
    Log::Warning("[Net] No region answered.");
    self.state = ClientState::Connecting;  // so that Disconnected reports the failure
    transport = nullptr;
    Disconnected(DisconnectCause::TransportError);
    return;
  }
  // Copied because best points into probes, which is cleared next.
  RegionAddress chosen = best->region;
  probes.clear();
  Log::Info(Cat("[Net] Best region: ", chosen.code, "."));
  // Ends the probing state before Connect, so PollProbes returns early from now on.
  self.state = ClientState::Disconnected;
  Connect(chosen.address, chosen.port, chosen.code);
}

}  // namespace kelto
