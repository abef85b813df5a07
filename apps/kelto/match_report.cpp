/*
 * Turns network events, disconnect causes and the matchmaking clock into short English lines.
 * ReportEvents needs to run just once per world: it leaves handlers behind that print as events
 * fire, and a second call would subscribe them again. DescribeDisconnect only builds a string and
 * leaves printing to its caller, while CountdownPrinter is polled and remembers the last printed
 * second between calls.
 */
#include "apps/kelto/match_report.h"

#include <cmath>
#include <cstdio>

#include "network/simple_room_network_manager.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/strings.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"

namespace kelto {

namespace {

// An empty nickname falls back to the actor number: actor 3 without a name reads "player 3", or
// "player 3 (this player)" when local.
std::string WhoIs(const NetPlayer& player) {
  std::string name = player.nickname.empty() ? Cat("player ", player.actorNumber) : player.nickname;
  return player.isLocal ? Cat(name, " (this player)") : name;
}

}  // namespace

void ReportEvents(World& world) {
  World::Scope scope(world);
  RoomNetworkEvents& events = RoomNetworkEvents::Current();
  // The handler keeps the bare pointer, not a copy of the text, so pass string literals, which
  // outlive the subscriptions.
  auto say = [](const char* what) {
    return [what] { std::fprintf(stderr, "[match] %s\n", what); };
  };
  events.onConnectingToMaster.Subscribe(say("connecting to the server"));
  events.onConnectedToMaster.Subscribe(say("connected"));
  events.onJoinedLobby.Subscribe(say("in the lobby"));
  events.onMatchMakingStarted.Subscribe(say("matchmaking"));
  events.onJoinedRoom.Subscribe([&world] {
    NetworkClient& net = NetworkClient::Of(world);
    // Room and master are both checked for null; without them the line shows "?", 0 players and
    // "none".
    const NetRoom* room = net.CurrentRoom();
    const NetPlayer* master = net.MasterClient();
    std::fprintf(stderr, "[match] joined room %s (%d player%s); master: %s\n",
                 room ? room->name.c_str() : "?", room ? room->PlayerCount() : 0,
                 room && room->PlayerCount() == 1 ? "" : "s",
                 master ? WhoIs(*master).c_str() : "none");
  });
  events.onMasterClientSwitched.Subscribe([](const NetPlayer& master) {
    std::fprintf(stderr, "[match] the master is now %s\n", WhoIs(master).c_str());
  });
  events.onPlayerConnected.Subscribe([](const NetPlayer& p) {
    std::fprintf(stderr, "[match] player %s joined\n", p.nickname.c_str());
  });
  events.onPlayerDisconnected.Subscribe([](const NetPlayer& p) {
    std::fprintf(stderr, "[match] player %s left\n", p.nickname.c_str());
  });
  events.onLeftRoom.Subscribe(say("left the room"));
  events.onDisconnected.Subscribe(say("disconnected"));
  // Matchmaking joins an open room or, finding none, has the server open one: the normal way
  // for the first player of a match, not a failure.
  NetworkClient::Of(world).events.createdRoom.Subscribe([] {
    const auto* manager = SimpleRoomNetworkManager::Singleton();
    // Without a manager, or outside matchmaking, a created room prints nothing.
    if (manager && manager->isMatchMaking)
      std::fprintf(stderr, "[match] no open match to join yet: opened one\n");
  });
  world.Scenes().sceneLoaded.Subscribe([](const std::string& scene) {
    std::fprintf(stderr, "[match] scene %s loaded\n", scene.c_str());
  });
}

std::string DescribeDisconnect(DisconnectCause cause, const std::string& host, uint16_t port,
                               bool everConnected, const std::string& serverMessage) {
  const std::string where = Cat(host, ":", port);
  const std::string said =
      serverMessage.empty() ? std::string() : Cat(" (\"", serverMessage, "\")");
  switch (cause) {
    case DisconnectCause::None:
    case DisconnectCause::ClientRequest: return Cat("the connection to ", where, " was closed");
    case DisconnectCause::Timeout:
      return everConnected ? Cat("the server at ", where, " stopped answering")
                           : Cat("no answer from ", where, " — is kelto-server running?");
    case DisconnectCause::ServerShutdown: return Cat("the server at ", where, " shut down", said);
    case DisconnectCause::Refused:
      return Cat("the server at ", where, " refused this client", said);
    case DisconnectCause::TransportError:
      return everConnected ? Cat("the connection to ", where, " failed")
                           : Cat("no answer from ", where, " — is kelto-server running?");
  }
  // Reached only by a cause that no case above lists.
  return Cat("the connection to ", where, " ended");
}

void CountdownPrinter::Update(const SimpleRoomNetworkManager& manager) {
  std::string text = manager.MatchMakingCountdownText();
  if (text.empty()) {
    // Forgetting the last second makes the next count print at once, whatever its number.
    lastPrinted = -1;
    return;
  }
  // Relies on the manager having a value whenever its text is non-empty. Rounding up makes 4.2
  // seconds count as 5.
  int left = int(std::ceil(*manager.MatchMakingSecondsLeft()));
  // A count first seen at 27 prints at 27, 20, 10, then from 5 down; comparing with lastPrinted
  // stops repeats while several updates fall within one second.
  bool due = lastPrinted < 0 || (left != lastPrinted && (left % 10 == 0 || left <= 5));
  if (!due) return;
  lastPrinted = left;
  std::fprintf(stderr, "[match] %s\n", text.c_str());
}

}  // namespace kelto
