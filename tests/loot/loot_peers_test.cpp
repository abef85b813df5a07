// The loot rules across peers: a falling crate's parachute comes off on every peer, and the
// master drops what it knows a dead character held, whatever the dying owner's text says.
#include "loot/air_drop.h"
#include "loot/loot_fixture.h"
#include "platform/net/network_view.h"
#include "support/net_harness.h"

namespace kelto::testing {
namespace {

constexpr int kAnn = 0, kBob = 1;  // Ann creates the room: she is the master client

class LootPeers : public ::testing::Test {
 protected:
  LootPeers() : net(Library()) {
    for (const char* name : {"Ann", "Bob"}) net.AddPeerInScene(name, "level");
    EXPECT_TRUE(net.ConnectAll());
    EXPECT_TRUE(net.MeetInRoom("arena"));
  }
  static std::shared_ptr<ContentLibrary> Library() {
    auto library = std::make_shared<ContentLibrary>();
    AddLootContent(*library);
    return library;
  }
  template <class T>
  T* Find(int peer, int viewId) {
    NetworkView* view = net.Client(peer).FindView(viewId);
    return view ? view->gameObject().GetComponent<T>() : nullptr;
  }
  // Creates `templateName` on `peer` (a room object when `room`), and waits until both have it.
  int Spawn(int peer, const char* templateName, Vec3 at, bool room) {
    int id = net.On(peer, [&] {
      NetworkClient& client = net.Client(peer);
      GameObject* object = room ? client.InstantiateRoomObject(templateName, at, QuatIdentity)
                                : client.Instantiate(templateName, at, QuatIdentity);
      return object->GetComponent<NetworkView>()->ViewId();
    });
    EXPECT_TRUE(net.StepUntil([&] {
      return Find<NetworkView>(kAnn, id) != nullptr && Find<NetworkView>(kBob, id) != nullptr;
    }));
    net.Step(2);
    return id;
  }
  ItemData* Item(int peer, const char* name) {
    return net.On(peer, [&] { return ItemManager::Current()->GetItemDataByName(name); });
  }

  CapturedLog log;
  NetHarness net;
};

TEST_F(LootPeers, ParachuteComesOffOnEveryPeerAtLanding) {
  int crate = Spawn(kAnn, "Crate", {0, 8, 0}, true);
  for (int peer : {kAnn, kBob})
    EXPECT_TRUE(net.On(peer, [&] { return Find<AirDrop>(peer, crate)->ParachuteShown(); }));
  EXPECT_TRUE(net.StepUntil([&] {
    return !Find<AirDrop>(kAnn, crate)->ParachuteShown() &&
           !Find<AirDrop>(kBob, crate)->ParachuteShown();
  }));
}

TEST_F(LootPeers, HostileDropTextDropsOnlyWhatTheMasterKnows) {
  int hero = Spawn(kBob, "Hero", {5, 0, 5}, false);
  // Both copies of Bob's inventory hold 25 ammo (the master's own copy is what it trusts).
  for (int peer : {kAnn, kBob})
    net.On(peer, [&] {
      Find<CharacterInventory>(peer, hero)
          ->AddItemByItemDataNoLimit(Item(peer, "Ammo"), 25, -1, -1);
    });
  net.On(kAnn, [&] { Find<CharacterSystem>(kAnn, hero)->ApplyDamage(255, {0, 0, 1}, -1, 0); });
  ASSERT_TRUE(net.StepUntil([&] { return !Find<CharacterSystem>(kBob, hero)->IsAlive; }));

  // Bob claims a rifle and a hundred medkits.
  for (int i = 0; i < 2; ++i) {
    net.On(kBob, [&] {
      net.Client(kBob).Rpc(*Find<NetworkView>(kBob, hero), "CmdDropItem", RpcTarget::MasterClient,
                           std::string("KT0,KT2,KT1,|1,100,99,|30,-1,-1,|-1,-1,-1,"));
    });
    net.Step(10);
  }
  std::vector<ItemData*> dropped = net.On(kAnn, [&] { return WorldItems(net.Peer(kAnn)); });
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0]->ItemName, "Ammo");
  EXPECT_EQ(dropped[0]->Quantity(), 25);
  EXPECT_TRUE(log.Contains("differs"));
  EXPECT_TRUE(net.StepUntil(
      [&] { return net.On(kBob, [&] { return WorldItems(net.Peer(kBob)).size() == 1; }); }));
}

}  // namespace
}  // namespace kelto::testing
