// One player of the end-to-end test: a world with the real client on ENet, playing a scripted
// part against a running kelto-server. It prints what it sees, one line each, and exits 0 once
// its part is done (1 on a time-out; every wait is bounded).
//
//   net_e2e_client first|second|waiter|matchmaker|reconnector|staller PORT
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/engine/content.h"
#include "platform/engine/game_object.h"
#include "platform/engine/strings.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"
#include "platform/net/network_view.h"

namespace kelto {
namespace {

class Greeter : public Component {
  KELTO_COMPONENT(Greeter, Component)
 public:
  static void Describe(TypeBuilder<Greeter>& type) {
    type.Remote("RpcSay", &Greeter::RpcSay, From::Anyone("a greeting only prints its text"));
  }
  std::vector<std::string> heard;
  void RpcSay(std::string text) {
    auto& net = NetworkClient::Of(GetWorld());
    heard.push_back(text);
    std::printf("heard \"%s\" from %s\n", text.c_str(),
                net.CurrentSender() ? net.CurrentSender()->nickname.c_str() : "?");
    std::fflush(stdout);
  }
};

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

int Run(const std::string& role, uint16_t port) {
  Greeter::StaticType();
  NetworkView::StaticType();
  auto content = std::make_shared<ContentLibrary>();
  Value crate;
  std::string error;
  ParseJson(R"({"name": "Crate", "components": [{"type": "NetworkView"}, {"type": "Greeter"}]})",
            crate, error);
  content->AddTemplate("Crate", crate);
  World world(content);
  World::Scope scope(world);
  NetworkClient& net = NetworkClient::Of(world);
  net.SetNickname(role);
  // Matchmakers run many at once under one role: each its own user id.
  net.SetUserId(role == "matchmaker" ? Cat("user-", role, "-", getpid()) : "user-" + role);

  auto frame = [&] {
    world.Frame(1.0f / 60);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  auto until = [&](const std::function<bool()>& condition, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > end) return false;
      frame();
    }
    return true;
  };
  auto fail = [&](const std::string& what) {
    Say("timed out: " + what);
    return 1;
  };

  net.ConnectToMaster("127.0.0.1", port);
  if (!until([&] { return net.State() == ClientState::ConnectedToMaster; }, 10))
    return fail("connecting");
  Say("connected");
  net.events.masterSwitched.Subscribe(
      [&](const NetPlayer& p) { Say(Cat("master is now ", p.nickname)); });
  net.events.disconnected.Subscribe(
      [&](DisconnectCause c) { Say(Cat("disconnected: ", DisconnectCauseName(c))); });

  auto greeter = [&]() -> Greeter* {
    for (auto* g : world.FindObjectsOfType<Greeter>()) return g;
    return nullptr;
  };

  if (role == "first") {
    RoomOptions options;
    options.maxPlayers = 4;
    options.publishUserId = true;
    net.CreateRoom("e2e", options);
    if (!until([&] { return net.InRoom(); }, 10)) return fail("creating the room");
    Say("in room " + net.CurrentRoom()->name);
    if (!until([&] { return net.PlayerList().size() == 2; }, 15)) return fail("the second player");
    net.SetRoomProperties({{"R", "Arena"}});
    GameObject* crate = net.InstantiateRoomObject("Crate", {1, 0, 0}, QuatIdentity);
    net.Rpc(*crate->GetComponent<NetworkView>(), "RpcSay", RpcTarget::Others,
            std::string("hello from first"));
    if (!until([&] { return greeter()->heard.size() == 1; }, 10)) return fail("a reply");
    if (!until(
            [&] {
              auto* p = net.FindPlayer(2);
              return p && p->customProperties.Contains("St");
            },
            10))
      return fail("the second player's property");
    Say(Cat("second player's St = ", int(*net.FindPlayer(2)->customProperties.Get<uint8_t>("St"))));
    Say("first done");
    net.Disconnect();
    frame();
    return 0;
  }
  if (role == "second") {
    net.JoinRoom("e2e");
    if (!until([&] { return net.InRoom(); }, 10)) return fail("joining the room");
    Say("joined " + net.CurrentRoom()->name + " with master " + net.MasterClient()->nickname);
    if (!until([&] { return greeter() && !greeter()->heard.empty(); }, 10))
      return fail("the first player's call");
    if (!until([&] { return net.CurrentRoom()->customProperties.Contains("R"); }, 10))
      return fail("the room property");
    Say("room R = " + *net.CurrentRoom()->customProperties.Get<std::string>("R"));
    net.Rpc(*greeter()->gameObject().GetComponent<NetworkView>(), "RpcSay", RpcTarget::MasterClient,
            std::string("hello from second"));
    net.SetPlayerProperties({{"St", uint8_t(1)}});
    if (!until([&] { return net.IsMasterClient(); }, 15)) return fail("the master switch");
    Say("second is master");
    if (!until([&] { return greeter() != nullptr; }, 1)) return fail("the room object");
    Say("room object still here");
    net.Disconnect();
    frame();
    return 0;
  }
  if (role == "matchmaker") {
    // Matchmaking as the game does it: join a room whose filter matches or create one that
    // carries the filter, then stay until the room is full (an empty room would close).
    PropertyTable filter{{"MM", true}};
    RoomOptions options;
    options.maxPlayers = 10;
    options.customProperties = filter;
    net.JoinOrCreateRoom(filter, 0, options);
    if (!until([&] { return net.InRoom(); }, 10)) return fail("matchmaking");
    Say(Cat("in room ", net.CurrentRoom()->name, " as actor ", net.LocalActor()));
    if (!until([&] { return net.CurrentRoom()->PlayerCount() == options.maxPlayers; }, 15))
      return fail(Cat("a full room (", net.CurrentRoom()->PlayerCount(), " players)"));
    Say(Cat("full room ", net.CurrentRoom()->name));
    // Nobody leaves before everybody has seen a full room.
    until([] { return false; }, 1);
    net.Disconnect();
    frame();
    return 0;
  }
  if (role == "reconnector") {
    // Waits for the link to be lost (the test stops the server), then connects again until the
    // server answers.
    Say("waiting");
    if (!until([&] { return net.State() == ClientState::Disconnected; }, 30))
      return fail("losing the connection");
    Say(Cat("lost: ", DisconnectCauseName(net.LastDisconnectCause()), ", connected ",
            net.IsConnected() ? "yes" : "no"));
    if (!until(
            [&] {
              if (net.State() == ClientState::Disconnected) net.ConnectToMaster("127.0.0.1", port);
              return net.State() == ClientState::ConnectedToMaster;
            },
            30))
      return fail("connecting again");
    Say("reconnected");
    net.Disconnect();
    frame();
    return 0;
  }
  if (role == "staller") {
    // A frame that takes seconds (a big level loading on a busy machine): nothing is polled
    // meanwhile, then the client must still be served.
    until([] { return false; }, 0.5);
    Say("stalling");
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    RoomOptions options;
    options.maxPlayers = 2;
    net.CreateRoom(Cat("stall-", getpid()), options);
    if (!until([&] { return net.InRoom(); }, 8)) return fail("a room after the stall");
    Say("in a room after the stall");
    net.Disconnect();
    frame();
    return 0;
  }
  if (role == "waiter") {
    Say("waiting");
    if (!until([&] { return net.State() == ClientState::Disconnected; }, 30))
      return fail("the server to stop");
    Say(Cat("cause ", DisconnectCauseName(net.LastDisconnectCause()), ": ",
            net.LastDisconnectMessage()));
    return 0;
  }
  Say("unknown role " + role);
  return 2;
}

}  // namespace
}  // namespace kelto

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: net_e2e_client first|second|waiter|matchmaker|reconnector|staller PORT\n");
    return 2;
  }
  return kelto::Run(argv[1], uint16_t(std::atoi(argv[2])));
}
