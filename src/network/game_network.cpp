#include "network/game_network.h"

#include <random>

#include "core/character_choice.h"
#include "core/game_flow_events.h"
#include "core/game_manager.h"
#include "core/hud_interface.h"
#include "core/kelto.h"
#include "core/level_manager.h"
#include "network/character_creation.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"
#include "platform/web/web_request.h"

namespace kelto {

void GameNetwork::Describe(TypeBuilder<GameNetwork>& type) {
  type.Field("NetworkGamePlay", &GameNetwork::NetworkGamePlay);
}

GameNetwork::GameNetwork() = default;
GameNetwork::~GameNetwork() = default;

std::string GameNetwork::ProbeUrl() const {
  const auto* settings = GetWorld().FindLocal<NetworkProbeSettings>();
  if (settings && !settings->url.empty()) return settings->url;
  return Cat("http://", masterAddress, ":", NetworkProbeSettings::kDefaultHealthPort, "/health");
}

// --- start-up and loading state ---

void GameNetwork::OnCreate() {
  SimpleRoomNetworkManager::OnCreate();
  disconnectRequested = Subscription(GameFlowEvents::Current().disconnectRequested,
                                     [self = Handle<GameNetwork>(this)] {
                                       GameNetwork* network = self.Get();
                                       if (network && Kelto::Current().gameNetwork.Get() == network)
                                         network->Disconnect();
                                     });
}

void GameNetwork::OnStart() {
  RoomNetworkEvents& events = Events();
  Handle<GameNetwork> self(this);
  auto on = [self] {
    if (GameNetwork* network = self.Get()) network->LoadingOn();
  };
  auto off = [self] {
    if (GameNetwork* network = self.Get()) network->LoadingOff();
  };
  for (Event<>* event :
       {&events.onConnectingToMaster, &events.onJoiningLobby, &events.onJoiningRoom})
    subscriptions.emplace_back(event, event->Subscribe(on));
  for (Event<>* event : {&events.onConnectedToMaster, &events.onJoinedLobby, &events.onJoinedRoom,
                         &events.onLeftRoom, &events.onDisconnected})
    subscriptions.emplace_back(event, event->Subscribe(off));
  // A lost connection ends like a clean disconnect: the probe starts over.
  errorSubscriptions.push_back(events.onConnectionError.Subscribe([self](DisconnectCause) {
    if (GameNetwork* network = self.Get()) {
      network->LoadingOff();
      network->OfflineContinuation();
    }
  }));
  roomErrorSubscription =
      events.onRoomConnectError.Subscribe([off](int16_t, const std::string&) { off(); });
  // After the loading-off handler: an offline start waiting for the connection to close.
  subscriptions.emplace_back(&events.onDisconnected, events.onDisconnected.Subscribe([self] {
    if (GameNetwork* network = self.Get()) network->OfflineContinuation();
  }));
  LoadingOff();
  StartRoutine(InternetProbe());
}

void GameNetwork::OnDestroy() {
  SimpleRoomNetworkManager::OnDestroy();
  if (subscriptions.empty()) return;
  RoomNetworkEvents& events = Events();
  for (auto& [event, token] : subscriptions) event->Unsubscribe(token);
  for (int token : errorSubscriptions) events.onConnectionError.Unsubscribe(token);
  events.onRoomConnectError.Unsubscribe(roomErrorSubscription);
  subscriptions.clear();
}

void GameNetwork::LoadingOn() {
  if (HudInterface* hud = Kelto::Current().Hud.Get()) hud->ShowProcessPopup(true);
  isLoading = true;
}

void GameNetwork::LoadingOff() {
  if (HudInterface* hud = Kelto::Current().Hud.Get()) hud->ShowProcessPopup(false);
  isLoading = false;
}

// --- the internet probe ---

Routine GameNetwork::InternetProbe() {
  auto request = std::make_unique<WebRequest>();
  // A redirect is not an answer from our server: 3xx counts as offline.
  request->SetRedirectLimit(0);
  while (true) {
    float timeout = 5;
    if (const auto* settings = GetWorld().FindLocal<NetworkProbeSettings>())
      timeout = settings->timeoutSeconds;
    request->Get(ProbeUrl(), timeout);
    while (!request->IsDone()) {
      request->Poll();
      if (request->IsDone()) break;
      co_await NextFrame{};
    }
    int status = request->StatusCode();
    bool success = status >= 200 && status <= 299;
    if (online && !success) {
      online = false;
      LoadingOff();
    }
    // A single-player game in progress is not dropped for the cloud: connecting would close
    // its offline room. Leaving that game disconnects, and the next probe connects then.
    // A connection made or under way already (the match runner connects to its server
    // itself) is the cloud connection: a second attempt would only be refused.
    if (!isStartingOffline && !online && success && !Net().OfflineMode()) {
      online = true;
      if (Net().State() == ClientState::Disconnected) ConnectToBestCloudServer();
    }
    // Once a second on the network deadline clock: runs faster than real time ask no more often.
    const double next = DeadlineNow() + 1;
    co_await WaitUntil([this, next] { return DeadlineNow() >= next; });
  }
}

// --- starting a game ---

std::string NewSessionUserId() {
  // Not the world's seeded random numbers: two runs with the same seed must still differ.
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device device;
  std::string id = "session-";
  for (int i = 0; i < 16; ++i) id += kHex[device() % 16];
  return id;
}

void GameNetwork::StartGame(int levelindex, bool onlineGame) {
  if (isLoading) {
    Log::Warning("[GameNetwork] Networking is loading, please try again later.");
    return;
  }
  Kelto& kelto = Kelto::Current();
  LevelManager* levels = kelto.levelManager.Get();
  const LevelPreset* preset = levels ? levels->GetLevel(levelindex) : nullptr;
  if (!preset) return;
  onlineScene.SetSceneName(preset->SceneName);
  NetworkGamePlay = preset->GamePlayObject;
  NetworkClient& net = Net();
  ApplyIdentity();
  if (!onlineGame) {
    gameObject().SendMessage("OnGameIsBegin");
    isStartingOffline = true;
    if (net.IsConnected()) {
      // The disconnect's continuation creates the offline room.
      net.Disconnect();
      return;
    }
    isConnectOffline = true;
    net.automaticallySyncScene = true;
    CreateRoom();
    isStartingOffline = false;
    return;
  }
  if (!net.IsConnectedAndReady()) return;
  isStartingOffline = false;
  net.SetOfflineMode(false);
  StartMatchMaking();
}

// The choice is read when the character is made rather than when a game starts here, so a game
// joined from the lobby or its waiting room wears it too. Without a chosen character (a level
// started without the menu) the player plays the configured template in its own colours.
SimpleRoomNetworkManager::PlayerCreation GameNetwork::LocalPlayerCreation() const {
  const CharacterChoice* choice = CharacterChoice::Current();
  std::string chosen = choice ? choice->ChosenTemplate() : std::string();
  if (chosen.empty()) return SimpleRoomNetworkManager::LocalPlayerCreation();
  return {std::move(chosen), CharacterCreationData(choice->ChosenPalette())};
}

void GameNetwork::ApplyIdentity() {
  NetworkClient& net = Net();
  if (GameManager* game = Kelto::Current().gameManager.Get()) {
    net.SetNickname(game->UserName);
    if (!game->UserID.empty()) net.SetUserId(game->UserID);
  }
  // The master finds each player's character request by user id, so every player needs one:
  // without a saved id this session gets a fresh one.
  if (net.UserId().empty()) net.SetUserId(NewSessionUserId());
}

void GameNetwork::ConnectToMaster() {
  ApplyIdentity();
  SimpleRoomNetworkManager::ConnectToMaster();
}

void GameNetwork::ConnectToBestCloudServer() {
  ApplyIdentity();
  SimpleRoomNetworkManager::ConnectToBestCloudServer();
}

void GameNetwork::ConnectToRegion() {
  ApplyIdentity();
  SimpleRoomNetworkManager::ConnectToRegion();
}

void GameNetwork::OfflineContinuation() {
  if (isStartingOffline) {
    isConnectOffline = true;
    Net().automaticallySyncScene = true;
    CreateRoom();
  } else {
    online = false;
  }
  isStartingOffline = false;
}

void GameNetwork::OnOnlineSceneChanged() {
  NetworkClient& net = Net();
  if (net.IsMasterClient() && NetworkGamePlay.IsSet() && !Kelto::Current().NetworkGameplay)
    net.InstantiateRoomObject(NetworkGamePlay.name, Vector3::Zero, QuatIdentity, 0, {});
  gameObject().SendMessage("OnGameplay");
}

// --- spawn requests ---

GameObject* GameNetwork::RequestSpawnObject(const std::string& templateName, const Vec3& position,
                                            const Quat& rotation) {
  return Net().InstantiateRoomObject(templateName, position, rotation, 0, {});
}

GameObject* GameNetwork::RequestSpawnItem(const std::string& templateName, int numtag, int num,
                                          const Vec3& position, const Quat& rotation) {
  GameObject* item = RequestSpawnObject(templateName, position, rotation);
  if (item) item->SendMessage("SetupDrop", numtag, num);
  return item;
}

GameObject* GameNetwork::RequestSpawnBackpack(const std::string& templateName,
                                              const std::string& backpackdata, const Vec3& position,
                                              const Quat& rotation) {
  GameObject* backpack = RequestSpawnObject(templateName, position, rotation);
  if (backpack) backpack->SendMessage("SetDropItem", backpackdata);
  return backpack;
}

}  // namespace kelto
