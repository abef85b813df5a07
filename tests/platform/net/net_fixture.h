#pragma once
// Content and components shared by the multi-peer tests: a networked "Crate" template whose
// probe records every remote call with its sender, a "Level1" scene holding a fixed scene view
// (id 999), and a harness of peers on the in-memory network.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/content.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/strings.h"
#include "platform/net/network_client.h"
#include "platform/net/network_view.h"
#include "platform/net/protocol.h"
#include "support/net_harness.h"

namespace kelto::testing {

// Records remote calls as "Method args... <sender>" and the identity it saw on creation.
class RpcProbe : public Component {
  KELTO_COMPONENT(RpcProbe, Component)
 public:
  static void Describe(TypeBuilder<RpcProbe>& type) {
    // The probe records who sent what, so it takes calls from anyone.
    type.Remote("RpcHit", &RpcProbe::RpcHit, From::Anyone("a probe that records every sender"))
        .Remote("RpcSay", &RpcProbe::RpcSay, From::Anyone("a probe that records every sender"))
        .Remote("CmdAsk", &RpcProbe::CmdAsk, From::Anyone("a probe that records every sender"));
  }
  std::vector<std::string> calls;
  int viewIdOnCreate = -1;
  bool mineOnCreate = false;

  void RpcHit(int amount) { calls.push_back(Cat("RpcHit ", amount, " <", Sender(), ">")); }
  void RpcSay(std::string text) { calls.push_back(Cat("RpcSay ", text, " <", Sender(), ">")); }
  void CmdAsk() { calls.push_back(Cat("CmdAsk <", Sender(), ">")); }
  void OnCreate() override {
    if (auto* view = gameObject().GetComponent<NetworkView>()) {
      viewIdOnCreate = view->ViewId();
      mineOnCreate = view->IsMine();
    }
  }

 private:
  int Sender() const { return NetworkClient::Of(GetWorld()).CurrentSenderActor(); }
};

// Counts the callbacks a network-callback component receives.
class CallbackProbe : public NetworkCallbacks {
  KELTO_COMPONENT(CallbackProbe, NetworkCallbacks)
 public:
  std::vector<std::string> seen;
  void OnConnectedToMaster() override { seen.push_back("ConnectedToMaster"); }
  void OnJoinedLobby() override { seen.push_back("JoinedLobby"); }
  void OnCreatedRoom() override { seen.push_back("CreatedRoom"); }
  void OnJoinedRoom() override { seen.push_back("JoinedRoom"); }
  void OnLeftRoom() override { seen.push_back("LeftRoom"); }
  void OnPlayerEnteredRoom(const NetPlayer& p) override { seen.push_back("Entered " + p.nickname); }
  void OnPlayerLeftRoom(const NetPlayer& p) override { seen.push_back("Left " + p.nickname); }
  void OnMasterClientSwitched(const NetPlayer& p) override {
    seen.push_back("Master " + p.nickname);
  }
  void OnDisconnected(DisconnectCause cause) override {
    seen.push_back(Cat("Disconnected ", DisconnectCauseName(cause)));
  }
};

inline Value ParseOrDie(std::string_view text) {
  Value v;
  std::string error;
  EXPECT_TRUE(ParseJson(text, v, error)) << error;
  return v;
}

inline std::shared_ptr<ContentLibrary> NetContent() {
  NetworkView::StaticType();
  RpcProbe::StaticType();
  CallbackProbe::StaticType();
  auto content = std::make_shared<ContentLibrary>();
  content->AddTemplate("Crate", ParseOrDie(R"({"name": "Crate", "components": [
      {"type": "NetworkView"}, {"type": "RpcProbe"}]})"));
  content->AddTemplate("Bare",
                       ParseOrDie(R"({"name": "Bare", "components": [{"type": "RpcProbe"}]})"));
  content->AddScene("Menu", ParseOrDie(R"({"objects": []})"));
  content->AddScene("Level1", ParseOrDie(R"({"objects": [{"name": "Manager", "components": [
      {"type": "NetworkView", "fields": {"viewId": 999}}, {"type": "RpcProbe"}]}]})"));
  return content;
}

class PeersTest : public ::testing::Test {
 protected:
  explicit PeersTest(server::ServerConfig config = {}) : net(NetContent(), std::move(config)) {}

  // Adds peers named in order and connects them all.
  void Peers(std::initializer_list<const char*> names) {
    for (auto* n : names) net.AddPeer(n);
    ASSERT_TRUE(net.ConnectAll());
  }
  NetworkClient& C(int i) { return net.Client(i); }
  bool Until(const std::function<bool()>& condition, int frames = 600) {
    return net.StepUntil(condition, frames);
  }
  // The probe on the object with this network id in peer i's world (null when absent).
  RpcProbe* ProbeOf(int peer, int viewId) {
    NetworkView* view = C(peer).FindView(viewId);
    return view ? view->gameObject().GetComponent<RpcProbe>() : nullptr;
  }
  RpcProbe* SceneProbe(int peer) { return ProbeOf(peer, 999); }

  NetHarness net;
};

}  // namespace kelto::testing
