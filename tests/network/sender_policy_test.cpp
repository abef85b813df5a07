// The declared sender policy: a registration names who may send the call, the dispatch refuses
// everyone else before the handler runs, with one warning naming call, sender and reason.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "network/sender_checks.h"
#include "platform/engine/content.h"
#include "spine_fixture.h"

namespace kelto::testing {
namespace {

// One call per policy, on an object whose owner the test chooses.
class PolicyProbe : public Component {
  KELTO_COMPONENT(PolicyProbe, Component)
 public:
  static void Describe(TypeBuilder<PolicyProbe>& type) {
    type.Remote("CmdByOwner", &PolicyProbe::CmdByOwner, From::Owner)
        .Remote("RpcByMaster", &PolicyProbe::RpcByMaster, From::Master)
        .Remote("RpcByController", &PolicyProbe::RpcByController, From::Controller)
        .Remote("RpcByAnyone", &PolicyProbe::RpcByAnyone, From::Anyone("a test of the policy"));
  }
  void CmdByOwner() { heard.push_back("owner"); }
  void RpcByMaster() { heard.push_back("master"); }
  void RpcByController() { heard.push_back("controller"); }
  void RpcByAnyone() { heard.push_back("anyone"); }
  std::vector<std::string> heard;
};

// A registration without a policy is not a registration at all.
template <class Builder>
concept RegistersWithoutPolicy = requires(Builder& b) {
  b.Remote("CmdByOwner", &PolicyProbe::CmdByOwner);
};
static_assert(!RegistersWithoutPolicy<TypeBuilder<PolicyProbe>>);

TEST(SenderPolicy, EveryRegistrationCarriesItsPolicy) {
  const ComponentType& type = PolicyProbe::StaticType();
  EXPECT_EQ(type.FindRemoteCall("CmdByOwner")->from.Describe(), "from the owner");
  EXPECT_EQ(type.FindRemoteCall("RpcByMaster")->from.Describe(), "from the master client");
  EXPECT_EQ(type.FindRemoteCall("RpcByController")->from.Describe(), "from the controlling peer");
  const RemoteCall* anyone = type.FindRemoteCall("RpcByAnyone");
  EXPECT_EQ(anyone->from.kind(), From::Kind::Anyone);
  EXPECT_EQ(anyone->from.reason(), "a test of the policy");
  // Every call the game registers says who may send it; the reasons of open calls are written.
  for (const ComponentType* t : ComponentRegistry::Global().All()) {
    for (const RemoteCall& call : t->remoteCalls) {
      if (call.from.kind() == From::Kind::Anyone) {
        EXPECT_FALSE(call.from.reason().empty()) << t->name << "." << call.name;
      }
    }
  }
}

class SenderPolicyPeers : public SpineTest {
 protected:
  SenderPolicyPeers() {
    (void)PolicyProbe::StaticType();
    net.Content()->AddTemplate("Probe", Json(R"({"name": "Probe", "components": [
      {"type": "PolicyProbe"}]})"));
    for (const char* name : {"Ann", "Bob", "Cid"}) {
      int peer = AddPeer(name);
      With(peer, [&] { Manager(peer).ConnectToMaster(); });
      EXPECT_TRUE(net.StepUntil([&] { return net.Client(peer).InLobby(); }));
    }
    // Ann (actor 1) makes the room and is its master client.
    With(0, [&] { Manager(0).CreateWaitingRoom(); });
    EXPECT_TRUE(net.StepUntil([&] { return net.Client(0).InRoom(); }));
    for (int peer : {1, 2}) With(peer, [&] { Manager(peer).JoinRoom(Room()); });
    EXPECT_TRUE(net.StepUntil([&] { return net.Client(0).CurrentRoom()->PlayerCount() == 3; }));
  }
  std::string Room() { return net.Client(0).CurrentRoom()->name; }
  PolicyProbe* Probe(int peer, int viewId) {
    NetworkView* view = net.Client(peer).FindView(viewId);
    return view ? view->gameObject().GetComponent<PolicyProbe>() : nullptr;
  }
  // Every peer sends every call to all; returns what `peer` heard, sorted (a peer's own copies
  // run before the others' calls arrive).
  std::vector<std::string> HeardAfterEveryoneCalls(int viewId, int peer) {
    for (int sender = 0; sender < 3; ++sender)
      With(sender, [&] {
        NetworkView& view = *net.Client(sender).FindView(viewId);
        for (const char* call : {"CmdByOwner", "RpcByMaster", "RpcByController", "RpcByAnyone"})
          net.Client(sender).Rpc(view, call, RpcTarget::All);
      });
    net.Step(10);
    std::vector<std::string> heard = Probe(peer, viewId)->heard;
    std::sort(heard.begin(), heard.end());
    return heard;
  }
};

TEST_F(SenderPolicyPeers, OnlyTheDeclaredSendersReachTheHandler) {
  // Bob's own object: owner and controlling peer are Bob.
  int bobs = With(1, [&] {
    return net.Client(1)
        .Instantiate("Probe", {}, QuatIdentity)
        ->GetComponent<NetworkView>()
        ->ViewId();
  });
  // A room object: owner and controlling peer are the master client.
  int rooms = With(0, [&] {
    return net.Client(0)
        .InstantiateRoomObject("Probe", {}, QuatIdentity)
        ->GetComponent<NetworkView>()
        ->ViewId();
  });
  ASSERT_TRUE(net.StepUntil([&] { return Probe(2, bobs) && Probe(2, rooms); }));

  using List = std::vector<std::string>;
  // On Cid's peer: Ann's calls pass as master, Bob's as owner and controller, everyone's open one.
  EXPECT_EQ(HeardAfterEveryoneCalls(bobs, 2),
            (List{"anyone", "anyone", "anyone", "controller", "master", "owner"}));
  // Ann's calls pass as owner, master and controller of a room object.
  EXPECT_EQ(HeardAfterEveryoneCalls(rooms, 2),
            (List{"anyone", "anyone", "anyone", "controller", "master", "owner"}));
  EXPECT_TRUE(log.Contains(LogLevel::Warning,
                           "[Net] CmdByOwner on Probe from player 3 refused: only the owner may "
                           "send it."));
  EXPECT_TRUE(log.Contains(LogLevel::Warning,
                           "[Net] RpcByMaster on Probe from player 2 refused: only the master "
                           "client may send it."));
  EXPECT_TRUE(log.Contains(LogLevel::Warning,
                           "[Net] RpcByController on Probe from player 3 refused: only the "
                           "controlling peer may send it."));
}

TEST_F(SenderPolicyPeers, AForgedAddPlayerCreatesNoCharacter) {
  // Bob tells Ann twice to create her character, as only the master may.
  With(1, [&] {
    GameNetwork& manager = Manager(1);
    for (int i = 0; i < 2; ++i)
      net.Client(1).RpcTo(manager.View(), "RpcAddPlayer", net.Client(0).LocalActor());
  });
  net.Step(30);
  for (int peer = 0; peer < 3; ++peer) EXPECT_EQ(CountNamed(peer, "Player"), 0) << "peer " << peer;
  EXPECT_TRUE(log.Contains(
      LogLevel::Warning, "RpcAddPlayer on Network from player 2 refused: only the master client"));
}

// `kelto validate` reports objects whose components take remote calls that cannot reach them.
TEST(SenderPolicyContent, ValidateReportsRemoteCallsWithoutANetworkView) {
  (void)PolicyProbe::StaticType();
  (void)NetworkView::StaticType();
  std::filesystem::path root =
      std::filesystem::temp_directory_path() /
      Cat("kelto-views-", ::testing::UnitTest::GetInstance()->random_seed());
  std::filesystem::create_directories(root / "templates");
  auto write = [&](const std::string& file, const std::string& text) {
    std::ofstream(root / file) << text;
  };
  write("project.json", R"({"bootScene": ""})");
  write("templates/Viewed.json", R"({"components": [{"type": "NetworkView"},
        {"type": "PolicyProbe"}]})");
  write("templates/Bare.json", R"({"components": [{"type": "PolicyProbe"}]})");
  write("templates/Nested.json", R"({"components": [{"type": "NetworkView"}],
        "children": [{"name": "Arm", "components": [{"type": "PolicyProbe"}]}]})");
  write("templates/Quiet.json", R"({"components": []})");
  // An instance that adds components to its template's root has the view of that root.
  write("templates/Extended.json", R"({"template": "Viewed",
        "components": [{"type": "PolicyProbe"}]})");
  write("templates/ExtendedBare.json", R"({"template": "Quiet",
        "components": [{"type": "PolicyProbe"}]})");
  std::vector<std::string> errors = ValidateContent(root);
  std::filesystem::remove_all(root);

  std::vector<std::string> views;
  for (const std::string& e : errors)
    if (e.find("NetworkView") != std::string::npos) views.push_back(e);
  std::sort(views.begin(), views.end());
  EXPECT_EQ(views, (std::vector<std::string>{
                       "templates/Bare.json:/components/0: PolicyProbe handles remote calls "
                       "(\"CmdByOwner\") but its object has no NetworkView",
                       "templates/ExtendedBare.json:/components/0: PolicyProbe handles remote "
                       "calls (\"CmdByOwner\") but its object has no NetworkView",
                       "templates/Nested.json:/children/0/components/0: PolicyProbe handles "
                       "remote calls (\"CmdByOwner\") but its object has no NetworkView"}));
}

}  // namespace
}  // namespace kelto::testing
