#pragma once
// What `kelto match` says on stderr while it runs: connection and room events as they happen,
// who is master and every switch, the matchmaking count-down, and why a connection ended, in
// words a person running the game can act on.
#include <cstdint>
#include <string>

#include "platform/net/net_types.h"

namespace kelto {

class World;
class SimpleRoomNetworkManager;

// Subscribes to the world's room events and prints them as "[match] ..." lines.
void ReportEvents(World& world);

// Why a connection to host:port ended. `everConnected` tells a server that went away from one
// that never answered; `serverMessage` is what the server said when it closed the connection.
std::string DescribeDisconnect(DisconnectCause cause, const std::string& host, uint16_t port,
                               bool everConnected, const std::string& serverMessage);

// Prints the matchmaking count-down: once when it starts, then every ten seconds and each of
// the last five.
class CountdownPrinter {
 public:
  void Update(const SimpleRoomNetworkManager& manager);

 private:
  int lastPrinted = -1;  // whole seconds left at the last line; -1: not counting
};

}  // namespace kelto
