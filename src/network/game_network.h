#pragma once
// The game's network manager: the room network manager plus an internet probe that connects
// to the cloud whenever our server is reachable, one entry point that starts a game on a level
// online (matchmaking) or offline (a local room), the creation of the level's match object on
// the master client, a loading state tied to the connection events, and the room-owned spawn
// requests every spawner uses.
#include <memory>
#include <string>

#include "network/simple_room_network_manager.h"
#include "platform/engine/subscription.h"

namespace kelto {

class WebRequest;

// A user id for a player who has none saved (16 random hex digits).
std::string NewSessionUserId();

// Where the probe asks whether we are online (any 2xx answer is online). The app sets it from
// its configuration; by default the probe asks the room server's health endpoint.
struct NetworkProbeSettings {
  std::string url;  // empty: http://<masterAddress>:<defaultHealthPort>/health
  float timeoutSeconds = 5;
  static constexpr int kDefaultHealthPort = 5056;
};

class GameNetwork : public SimpleRoomNetworkManager {
  KELTO_COMPONENT(GameNetwork, SimpleRoomNetworkManager)
 public:
  static void Describe(TypeBuilder<GameNetwork>& type);
  GameNetwork();
  ~GameNetwork() override;

  TemplateRef NetworkGamePlay;  // the match object of the level chosen by the last StartGame
  bool isLoading = false;
  bool isStartingOffline = false;
  bool isOnline() const { return online; }

  // Starts a game on the level preset at `levelindex`, online (matchmaking) or offline.
  void StartGame(int levelindex, bool online);
  using SimpleRoomNetworkManager::StartGame;

  // Room-owned networked creations (master client only); null when the request is refused.
  GameObject* RequestSpawnObject(const std::string& templateName, const Vec3& position,
                                 const Quat& rotation);
  // Then gives the new item its tag number and quantity ("SetupDrop" on its item data).
  GameObject* RequestSpawnItem(const std::string& templateName, int numtag, int num,
                               const Vec3& position, const Quat& rotation);
  // Then fills the new backpack from an inventory text ("SetDropItem" on its backpack).
  GameObject* RequestSpawnBackpack(const std::string& templateName, const std::string& backpackdata,
                                   const Vec3& position, const Quat& rotation);

  // The connections first give the service the player's name and user id.
  void ConnectToMaster() override;
  void ConnectToBestCloudServer() override;
  void ConnectToRegion() override;
  void OnOnlineSceneChanged() override;
  // Besides the room manager's creation: quitting the game (GameFlowEvents) disconnects.
  void OnCreate() override;
  void OnStart() override;
  void OnDestroy() override;

  // The address the probe asks.
  std::string ProbeUrl() const;

 protected:
  // The character the player chose in the menu (CharacterChoice), wearing its palette.
  PlayerCreation LocalPlayerCreation() const override;

 private:
  void ApplyIdentity();
  void LoadingOn();
  void LoadingOff();
  void OfflineContinuation();
  Routine InternetProbe();

  bool online = false;
  std::vector<std::pair<Event<>*, int>> subscriptions;
  std::vector<int> errorSubscriptions;
  int roomErrorSubscription = 0;
  Subscription disconnectRequested;
};

}  // namespace kelto
