#pragma once
// NetworkClient's private state, shared by the files that each do one of its jobs:
//   network_client.cpp   connection, lobby, rooms, properties, level load, the pump
//   offline_room.cpp     offline mode: the local room, with callbacks run at once
//   region_probe.cpp     the best-region search (one ping per configured region)
//   network_objects.cpp  networked creation and destruction, the view registry
//   call_dispatch.cpp    remote calls: sending, and running them on the components that
//                        declare them
// Not part of the client API: only those files include it.
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/engine/log.h"
#include "platform/engine/strings.h"
#include "platform/net/network_client.h"
#include "platform/net/network_view.h"
#include "platform/net/protocol.h"
#include "platform/net/warning_limiter.h"

namespace kelto {

struct NetworkClient::Impl {
  explicit Impl(NetworkClient& self) : self(self) {}

  NetworkClient& self;
  std::unique_ptr<ClientTransport> transport;
  net::PacketWriter out;
  double lastSend = -1e9;
  double lastPing = -1e9;
  std::deque<net::ServerMessage> paused;
  std::unordered_map<int, Handle<NetworkView>> views;
  std::shared_ptr<AsyncSceneLoad> levelLoad;
  int nextViewSeq = 1;
  bool lobbyBeforeJoin = false;
  bool pendingDisconnectEvent = false;
  DisconnectCause noticeCause = DisconnectCause::None;

  struct Probe {
    RegionAddress region;
    std::unique_ptr<ClientTransport> link;
    double started = 0;
    float rttMs = -1;
    bool done = false;
  };
  std::vector<Probe> probes;

  // Warnings about what other peers send, limited per sender and cause.
  net::WarningLimiter warnings;
  void Warn(int sender, std::string_view cause, std::string_view line);
  // Remote-call budgets by network id, then sender (call_dispatch.cpp).
  struct CallBudget {
    double tokens = 0;
    double last = 0;
  };
  std::unordered_map<int, std::unordered_map<int, CallBudget>> callBudgets;

  World& W() { return self.OwnerWorld(); }

  // --- callbacks ---

  template <class Fn>
  void Notify(Fn&& fn) {
    for (NetworkCallbacks* listener : W().FindObjectsOfType<NetworkCallbacks>()) {
      Handle<NetworkCallbacks> alive(listener);
      if (alive && alive->Enabled()) fn(*alive);
    }
  }

  // --- sending (network_client.cpp) ---

  static constexpr std::size_t kPacketSoftLimit = 32 << 10;

  template <class M>
  bool Queue(const M& message) {
    std::vector<uint8_t> framed;
    std::string error;
    if (!net::EncodeMessage(message, framed, &error)) {
      Log::Error(Cat("[Net] Not sent (message ", int(M::kType), "): ", error));
      return false;
    }
    if (!out.Empty() && out.Size() + framed.size() > kPacketSoftLimit) SendNow();
    out.AppendFramed(framed);
    return true;
  }
  void SendNow();
  template <class M>
  bool QueueAndFlush(const M& message) {
    bool ok = Queue(message);
    SendNow();
    return ok;
  }

  // --- room state (network_client.cpp) ---

  NetPlayer* Player(int actor);
  NetPlayer MakePlayer(const net::WirePlayer& w) const;
  void SetMaster(int actor);
  void EnterRoom(NetRoom newRoom, int actor);
  void ClearRoom();

  // --- offline mode (offline_room.cpp) ---

  void OfflineCreateRoom(const std::string& name, const RoomOptions& options);
  void OfflineLeaveRoom();
  void OfflineDisconnect();
  void OfflineJoinLobby();

  // --- objects (network_objects.cpp) ---

  // Removes the objects networked creation made (scene views stay registered).
  void DestroyNetworkObjects(std::function<bool(const NetworkView&)> which);
  GameObject* Create(const std::string& templateName, const Vec3& position, const Quat& rotation,
                     int viewId, int owner, int creator, uint8_t group, std::vector<NetValue> data);
  GameObject* InstantiateLocal(const std::string& templateName, const Vec3& position,
                               const Quat& rotation, uint8_t group, std::vector<NetValue> data,
                               bool roomObject);

  // --- remote calls (call_dispatch.cpp) ---

  void Invoke(NetworkView& view, const std::string& method, const std::vector<NetValue>& args,
              int sender);
  // Whether a call that just arrived is within its sender's budget for the object.
  bool AdmitCall(const net::RpcCallMsg& m);
  // Adds a decoded packet's messages to the statistics' received traffic by kind.
  void CountReceived(std::span<const uint8_t> packet,
                     const std::vector<net::ServerMessage>& messages);
  // Forgets budgets and warnings of a sender that left, or of an object that is gone.
  void ForgetSender(int actor);
  void ForgetObject(int netId) { callBudgets.erase(netId); }

  // --- level (network_client.cpp) ---

  bool StartLevelLoad(const std::string& scene);

  // --- incoming ---

  void Receive(net::ServerMessage message);
  void DrainPaused();

  // network_client.cpp
  void On(const net::WelcomeMsg& m);
  void On(const net::DisconnectNoticeMsg& m);
  void On(const net::PongMsg& m);
  void On(const net::LobbyJoinedMsg&);
  void On(const net::RoomListMsg& m);
  void On(const net::OpFailedMsg& m);
  void On(const net::JoinedRoomMsg& m);
  void On(const net::PlayerJoinedMsg& m);
  void On(const net::PlayerLeftMsg& m);
  void On(const net::RoomPropsChangedMsg& m);
  void On(const net::PlayerPropsChangedMsg& m);
  void On(const net::RoomFlagsChangedMsg& m);
  void On(const net::MasterChangedMsg& m);
  void On(const net::LevelLoadMsg& m);
  void On(const net::LeftRoomMsg&);
  void On(const net::AppStatsMsg& m);
  void On(const net::NicknameChangedMsg& m);
  // network_objects.cpp
  void On(const net::InstantiatedMsg& m);
  void On(const net::DestroyedMsg& m);
  void On(const net::DeniedMsg& m);
  // call_dispatch.cpp
  void On(const net::RpcCallMsg& m);

  // --- connection (network_client.cpp) ---

  void Disconnected(DisconnectCause cause);
  void PollTransport();
  bool Connect(const std::string& address, uint16_t port, const std::string& regionCode);

  // --- best region (region_probe.cpp) ---

  void PollProbes();
};

}  // namespace kelto
