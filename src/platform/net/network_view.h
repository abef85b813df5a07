#pragma once
// The network identity of a game object, and the base of components that follow the
// networking service's callbacks.
//
// NetworkView: every networked object carries one. Objects created through
// NetworkClient::Instantiate get theirs filled before their OnCreate hooks run (id, owner,
// creator, interest group, creation data). Objects that a scene holds on every peer give a fixed
// scene id (1..999) in level data ("viewId") or through SetViewId; the room owns them.
// Remote calls addressed to the view run the handlers that the components of its object
// declare with TypeBuilder::Remote.
//
// NetworkCallbacks: a component whose virtual hooks the client calls at the network pump (or,
// in offline mode, from inside the call that caused them), on every enabled one of an active
// object, in object creation order. Subclasses need no registration.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/net/net_types.h"
#include "platform/net/net_value.h"

namespace kelto {

class NetworkClient;
struct NetPlayer;
struct RoomInfo;

class NetworkView : public Component {
  KELTO_COMPONENT(NetworkView, Component)
 public:
  static void Describe(TypeBuilder<NetworkView>& type);

  int ViewId() const { return viewId; }
  // Gives the view a fixed scene id (1..999), replacing any it had.
  void SetViewId(int id);
  int OwnerActor() const { return ownerActor; }  // 0: owned by the room
  int CreatorActor() const { return creatorActor; }
  bool IsRoomObject() const { return ownerActor == 0; }
  bool IsSceneView() const { return NetIds::IsSceneId(viewId); }
  // True when the local player owns this object. Room objects are never "mine", not even on
  // the master client (which controls them).
  bool IsMine() const;
  const NetPlayer* Owner() const;
  uint8_t Group() const { return group; }
  const std::vector<NetValue>& InstantiationData() const { return instantiationData; }
  const std::string& TemplateName() const { return templateName; }

  void OnCreate() override;
  void OnDestroy() override;

 private:
  friend class NetworkClient;
  NetworkClient* Client() const;

  int viewId = 0;
  int ownerActor = 0;
  int creatorActor = 0;
  uint8_t group = 0;
  bool networkCreated = false;  // made by NetworkClient::Instantiate (local or remote)
  bool registered = false;
  std::string templateName;
  std::vector<NetValue> instantiationData;
};

class NetworkCallbacks : public Component {
  KELTO_COMPONENT(NetworkCallbacks, Component)
 public:
  // The view on this object, added when missing.
  NetworkView& View();
  NetworkClient& Net() const;

  virtual void OnConnectedToMaster() {}
  virtual void OnDisconnected(DisconnectCause /*cause*/) {}
  virtual void OnJoinedLobby() {}
  virtual void OnLeftLobby() {}
  virtual void OnRoomListUpdate(const std::vector<RoomInfo>& /*rooms*/) {}
  virtual void OnCreatedRoom() {}
  virtual void OnCreateRoomFailed(int16_t /*code*/, const std::string& /*message*/) {}
  virtual void OnJoinedRoom() {}
  virtual void OnJoinRoomFailed(int16_t /*code*/, const std::string& /*message*/) {}
  virtual void OnJoinRandomFailed(int16_t /*code*/, const std::string& /*message*/) {}
  virtual void OnLeftRoom() {}
  virtual void OnPlayerEnteredRoom(const NetPlayer& /*player*/) {}
  virtual void OnPlayerLeftRoom(const NetPlayer& /*player*/) {}
  virtual void OnMasterClientSwitched(const NetPlayer& /*newMaster*/) {}
  virtual void OnRoomPropertiesUpdate(const PropertyTable& /*changed*/) {}
  virtual void OnPlayerPropertiesUpdate(const NetPlayer& /*player*/,
                                        const PropertyTable& /*changed*/) {}
};

}  // namespace kelto
