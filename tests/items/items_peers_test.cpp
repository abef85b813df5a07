// Several peers and a room server in one process on the simulated clock: what is attached where
// and a world item's numbers reach the other peers and players who join later, and requests
// from players who do not own an inventory are refused.
#include "items/item_spawn.h"
#include "items/items_fixture.h"
#include "items/object_placing.h"
#include "items/web_link.h"
#include "platform/net/network_view.h"
#include "support/net_harness.h"

namespace kelto::testing {
namespace {

class ItemPeers : public ::testing::Test {
 protected:
  ItemPeers() : net(Library()) {
    for (const char* name : {"Ann", "Bob"}) AddPeer(name);
    EXPECT_TRUE(net.ConnectAll());
    EXPECT_TRUE(net.MeetInRoom("arena"));  // Ann created it: she is the master client
  }
  static std::shared_ptr<ContentLibrary> Library() {
    auto library = std::make_shared<ContentLibrary>();
    AddItemContent(*library);
    return library;
  }
  int AddPeer(const char* name) {
    net.AddPeerInScene(name, "level");
    return net.PeerCount() - 1;
  }
  void JoinLate(const char* name) {
    int peer = AddPeer(name);
    ASSERT_TRUE(net.Connect(peer));
    net.Client(peer).JoinRoom("arena");
    ASSERT_TRUE(net.StepUntil([&] { return net.Client(peer).InRoom(); }));
  }
  template <class F>
  auto On(int peer, F&& f) {
    return net.On(peer, std::forward<F>(f));
  }
  template <class T>
  T* Find(int peer, int viewId) {
    NetworkView* view = net.Client(peer).FindView(viewId);
    return view ? view->gameObject().GetComponent<T>() : nullptr;
  }
  // Bob's character, on every peer that has it.
  int SpawnBobsCharacter() {
    int id = On(1, [&] {
      return net.Client(1)
          .Instantiate("Character", {}, QuatIdentity)
          ->GetComponent<NetworkView>()
          ->ViewId();
    });
    EXPECT_TRUE(net.StepUntil([&] { return Find<CharacterInventory>(0, id) != nullptr; }));
    return id;
  }
  ItemData* Item(int peer, const char* name) {
    return On(peer, [&] { return ItemManager::Current()->GetItemDataByName(name); });
  }

  LogCapture log;
  NetHarness net;
};

TEST_F(ItemPeers, StickerTextReachesTheOtherPeersAndALateJoiner) {
  int bob = SpawnBobsCharacter();
  On(1, [&] {
    auto* inv = Find<CharacterInventory>(1, bob);
    inv->AddItemByItemData(Item(1, "Rifle"), 1, -1, -1);  // auto-equips on holster GunA
    inv->UpdateInventoryToAll();
  });
  const std::string text = "-1,-1,-1,0,-1,-1,";
  ASSERT_TRUE(
      net.StepUntil([&] { return Find<CharacterInventory>(0, bob)->StickerTextData() == text; }));
  auto* annsCopy = Find<CharacterInventory>(0, bob);
  EXPECT_EQ(annsCopy->itemStickers[3]->ItemIndex, 0);
  EXPECT_FALSE(annsCopy->itemStickers[3]->IsEmpty()) << "Ann sees the rifle on Bob's back";
  EXPECT_TRUE(annsCopy->Items.empty()) << "only the stickers travel this way";
  ASSERT_TRUE(
      net.StepUntil([&] { return Find<CharacterInventory>(1, bob)->StickerTextData() == text; }));

  JoinLate("Cid");
  ASSERT_TRUE(net.StepUntil([&] {
    auto* cidsCopy = Find<CharacterInventory>(2, bob);
    return cidsCopy && cidsCopy->StickerTextData() == text;
  }));
  auto* cidsCopy = Find<CharacterInventory>(2, bob);
  EXPECT_EQ(cidsCopy->itemStickers[3]->ItemIndex, 0);
  EXPECT_FALSE(cidsCopy->itemStickers[3]->IsEmpty());
  EXPECT_EQ(On(2, [&] { return cidsCopy->GenStickerTextData(); }), text);
}

TEST_F(ItemPeers, TheOwnerPublishesWhenTheMastersCounterMovesAndSomeoneIsNear) {
  int bob = SpawnBobsCharacter();
  On(1, [&] {
    Find<CharacterInventory>(1, bob)->gameObject().GetComponent<CharacterProbe>()->seeAround =
        false;
  });
  // A received item lands in every copy (the character's own remote call does this).
  for (int peer : {0, 1})
    On(peer, [&] {
      Find<CharacterInventory>(peer, bob)->AddItemByItemData(Item(peer, "Helmet"), 1, -1, -1);
    });
  ASSERT_TRUE(net.StepUntil([&] {
    return Find<CharacterInventory>(1, bob)->UpdateCount() ==
           Find<CharacterInventory>(0, bob)->UpdateCount();
  }));
  EXPECT_GT(Find<CharacterInventory>(1, bob)->UpdateCount(), 0) << "the master's counter moved";
  net.Step(30);
  EXPECT_EQ(Find<CharacterInventory>(0, bob)->StickerTextData(), "")
      << "nobody near: no publication";

  On(1, [&] {
    Find<CharacterInventory>(1, bob)->gameObject().GetComponent<CharacterProbe>()->seeAround = true;
  });
  EXPECT_TRUE(net.StepUntil(
      [&] { return Find<CharacterInventory>(0, bob)->StickerTextData() == "-1,-1,4,-1,-1,-1,"; }));
}

TEST_F(ItemPeers, AWorldItemsNumbersReachALateJoiner) {
  int id = On(0, [&] {
    ItemData* ammo = SpawnWorldItem(net.Peer(0), "Ammo", 2, 7, {1, 0, 1}, QuatIdentity);
    return ammo->gameObject().GetComponent<NetworkView>()->ViewId();
  });
  ASSERT_TRUE(net.StepUntil([&] {
    auto* copy = Find<ItemData>(1, id);
    return copy && copy->Quantity() == 7 && copy->NumTag() == 2;
  }));
  EXPECT_EQ(Find<ItemData>(1, id)->ItemID, "KT1") << "found by the template it was made from";
  On(0, [&] { Find<ItemData>(0, id)->SetQuantity(9); });
  On(1, [&] { Find<ItemData>(1, id)->SetQuantity(50); });  // not the master: ignored
  ASSERT_TRUE(net.StepUntil([&] { return Find<ItemData>(1, id)->Quantity() == 9; }));

  JoinLate("Cid");
  ASSERT_TRUE(net.StepUntil([&] {
    auto* copy = Find<ItemData>(2, id);
    return copy && copy->Quantity() == 9 && copy->NumTag() == 2;
  }));
  // A forged value from a player who is not the master changes nothing anywhere.
  On(1, [&] {
    NetworkView& view = *Find<NetworkView>(1, id);
    net.Client(1).Rpc(view, "RpcSetQuantity", RpcTarget::Others, int32_t(99));
  });
  net.Step(10);
  EXPECT_EQ(Find<ItemData>(0, id)->Quantity(), 9);
  EXPECT_EQ(Find<ItemData>(2, id)->Quantity(), 9);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "[Net] RpcSetQuantity on "));
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "refused: only the master client may send it"));
}

TEST_F(ItemPeers, OnlyTheOwnerMayDropOrPublishAndTradesNeedAnOpenLink) {
  int bob = SpawnBobsCharacter();
  JoinLate("Cid");
  ASSERT_TRUE(net.StepUntil([&] { return Find<CharacterInventory>(2, bob) != nullptr; }));
  auto worldItems = [&](int peer) { return net.Peer(peer).FindObjectsOfType<ItemData>().size(); };

  // Cid forges requests on Bob's inventory.
  On(2, [&] {
    NetworkView& view = *Find<NetworkView>(2, bob);
    net.Client(2).Rpc(view, "CmdDropitem", RpcTarget::MasterClient, std::string("KT1"), -1, 50,
                      Vec3{0, 0, 0}, QuatIdentity);
    net.Client(2).Rpc(view, "CmdUpdateOtherInventory", RpcTarget::MasterClient,
                      std::string("0,0,0,0,0,0,"));
  });
  net.Step(10);
  EXPECT_EQ(worldItems(0), 0u);
  EXPECT_EQ(Find<CharacterInventory>(0, bob)->StickerTextData(), "");
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "[Net] CmdDropitem on "));
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "[Net] CmdUpdateOtherInventory on "));
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "from player 3 refused: only the owner may send it"));

  // Bob's own drop spawns the item for everyone. He holds 8 rounds on every copy (as a pickup
  // delivers them), drops 5 and offers 3.
  for (int peer : {0, 1, 2})
    On(peer, [&] {
      Find<CharacterInventory>(peer, bob)->AddItemByItemData(Item(peer, "Ammo"), 8, -1, -1);
    });
  On(1, [&] {
    auto* inv = Find<CharacterInventory>(1, bob);
    EXPECT_TRUE(inv->DropItemByCollector(inv->Items[0], 5));
  });
  ASSERT_TRUE(net.StepUntil([&] { return worldItems(2) == 1; }));
  EXPECT_EQ(net.Peer(2).FindObjectOfType<ItemData>()->Quantity(), 5);

  // A room-owned box; the trade goes through Bob's inventory to the master's copy of the box.
  int box = On(0, [&] {
    return net.Client(0)
        .InstantiateRoomObject("Character", {}, QuatIdentity)
        ->GetComponent<NetworkView>()
        ->ViewId();
  });
  ASSERT_TRUE(net.StepUntil([&] { return Find<CharacterInventory>(1, box) != nullptr; }));
  auto offer = [&] {
    On(1, [&] {
      ItemCollector ammo;
      ammo.Item = Item(1, "Ammo");
      ammo.Num = 3;
      Find<CharacterInventory>(1, bob)->AddItemByCollectorSync(ammo);
    });
    net.Step(10);
  };
  offer();
  EXPECT_TRUE(Find<CharacterInventory>(0, box)->Items.empty()) << "no trade is open";
  On(0, [&] {
    Find<CharacterInventory>(0, bob)->PeerTrade = Find<CharacterInventory>(0, box);
    Find<CharacterInventory>(0, box)->PeerTrade = Find<CharacterInventory>(0, bob);
  });
  offer();
  ASSERT_EQ(Find<CharacterInventory>(0, box)->Items.size(), 1u);
  EXPECT_EQ(Find<CharacterInventory>(0, box)->Items[0]->Num, 3);
  // Cid may not trade through Bob's inventory.
  On(2, [&] {
    net.Client(2).Rpc(*Find<NetworkView>(2, bob), "CmdAddItemSync", RpcTarget::MasterClient,
                      std::string("KT1"), 40, -1, -1);
  });
  net.Step(10);
  EXPECT_EQ(Find<CharacterInventory>(0, box)->Items[0]->Num, 3);
}

TEST_F(ItemPeers, TheMasterChecksDropsAndTradesAgainstItsCopyOfTheSendersInventory) {
  int bob = SpawnBobsCharacter();
  int box = On(0, [&] {
    return net.Client(0)
        .InstantiateRoomObject("Character", {}, QuatIdentity)
        ->GetComponent<NetworkView>()
        ->ViewId();
  });
  ASSERT_TRUE(net.StepUntil([&] { return Find<CharacterInventory>(1, box) != nullptr; }));
  On(0, [&] {
    Find<CharacterInventory>(0, bob)->PeerTrade = Find<CharacterInventory>(0, box);
    Find<CharacterInventory>(0, box)->PeerTrade = Find<CharacterInventory>(0, bob);
  });
  auto worldItems = [&] { return net.Peer(0).FindObjectsOfType<ItemData>().size(); };
  auto request = [&](const char* call, auto... args) {
    On(1, [&] {
      net.Client(1).Rpc(*Find<NetworkView>(1, bob), call, RpcTarget::MasterClient, args...);
    });
    net.Step(10);
  };
  // Bob's inventory is empty on every copy.
  request("CmdDropitem", std::string("KT1"), -1, 50, Vec3{1, 0, 1}, QuatIdentity);
  request("CmdDropitem", std::string("KT1"), -1, 50, Vec3{1, 0, 1}, QuatIdentity);
  request("CmdAddItemSync", std::string("KT1"), 40, -1, -1);
  request("CmdPutCollector", std::string("KT1"), 0, 9999, -1);
  EXPECT_EQ(worldItems(), 0u);
  EXPECT_TRUE(Find<CharacterInventory>(0, box)->Items.empty());
  for (const char* call : {"CmdDropitem", "CmdAddItemSync"})
    EXPECT_TRUE(
        log.Contains(LogLevel::Warning, Cat("[Net] ", call,
                                            " on Character from player 2 refused: the sender "
                                            "does not hold that many.")))
        << call;
  EXPECT_TRUE(
      log.Contains(LogLevel::Warning, "CmdPutCollector on Character from player 2 refused"));

  // With 8 rounds on every copy: a drop of 5 is taken and leaves 3 on the master's copy, so a
  // second drop of 5 is refused and an offer of 3 goes into the box.
  for (int peer : {0, 1})
    On(peer, [&] {
      Find<CharacterInventory>(peer, bob)->AddItemByItemData(Item(peer, "Ammo"), 8, -1, -1);
    });
  request("CmdDropitem", std::string("KT1"), -1, 5, Vec3{1, 0, 1}, QuatIdentity);
  EXPECT_EQ(worldItems(), 1u);
  EXPECT_EQ(On(0, [&] { return Find<CharacterInventory>(0, bob)->GetItemNum(Item(0, "Ammo")); }),
            3);
  log.Clear();
  request("CmdDropitem", std::string("KT1"), -1, 5, Vec3{1, 0, 1}, QuatIdentity);
  EXPECT_EQ(worldItems(), 1u);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "the sender does not hold that many"));
  request("CmdAddItemSync", std::string("KT1"), 3, -1, -1);
  ASSERT_EQ(Find<CharacterInventory>(0, box)->Items.size(), 1u);
  EXPECT_EQ(Find<CharacterInventory>(0, box)->Items[0]->Num, 3);
  EXPECT_EQ(On(0, [&] { return Find<CharacterInventory>(0, bob)->GetItemNum(Item(0, "Ammo")); }),
            0);
  // Taking 2 back from the box puts them on the master's copy of Bob's inventory.
  request("CmdRemoveItemSync", 0, 2);
  EXPECT_EQ(Find<CharacterInventory>(0, box)->Items[0]->Num, 1);
  EXPECT_EQ(On(0, [&] { return Find<CharacterInventory>(0, bob)->GetItemNum(Item(0, "Ammo")); }),
            2);
}

TEST_F(ItemPeers, ADropEveryCopyMakesByTheUniqueItemRuleReachesTheGround) {
  int bob = SpawnBobsCharacter();
  // Bob wears a helmet on every copy; a second one arrives and the rule drops the first, on
  // every copy (as when a pickup is delivered). The master's copy already let it go when Bob's
  // request to put it on the ground arrives.
  for (int peer : {0, 1})
    On(peer, [&] {
      Find<CharacterInventory>(peer, bob)->AddItemByItemData(Item(peer, "Helmet"), 1, -1, -1);
    });
  for (int peer : {0, 1})
    On(peer, [&] {
      EXPECT_TRUE(
          Find<CharacterInventory>(peer, bob)->DropItemBySameEquipType(Item(peer, "Helmet")));
    });
  ASSERT_TRUE(net.StepUntil([&] { return net.Peer(1).FindObjectsOfType<ItemData>().size() == 1; }));
  EXPECT_FALSE(log.Contains(LogLevel::Warning, "CmdDropitem"));
  // The credit is spent: the same request again is checked against the (empty) holdings.
  On(1, [&] {
    net.Client(1).Rpc(*Find<NetworkView>(1, bob), "CmdDropitem", RpcTarget::MasterClient,
                      std::string("KT4"), -1, 1, Vec3{0, 0, 0}, QuatIdentity);
  });
  net.Step(10);
  EXPECT_EQ(net.Peer(0).FindObjectsOfType<ItemData>().size(), 1u);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "CmdDropitem on Character from player 2 refused"));
}

TEST_F(ItemPeers, ALinkPickedUpByAPlayerOpensOnThatPlayersPeerOnly) {
  int bob = SpawnBobsCharacter();
  net.Content()->AddTemplate("Flyer", Json(R"({"name": "Flyer", "tag": "Item", "components": [
      {"type": "NetworkView"}, {"type": "LinkActive",
       "fields": {"ItemName": "Flyer", "Link": "https://kelto.example/event"}}]})"));
  std::vector<std::string> opened[2];
  for (int peer : {0, 1})
    net.Peer(peer).Local<LinkOpener>().launch = [&opened, peer](const std::string& address) {
      opened[peer].push_back(address);
      return true;
    };
  int flyer = On(0, [&] {
    return net.Client(0)
        .InstantiateRoomObject("Flyer", {}, QuatIdentity)
        ->GetComponent<NetworkView>()
        ->ViewId();
  });
  ASSERT_TRUE(net.StepUntil([&] { return Find<LinkActive>(1, flyer) != nullptr; }));
  // Bob's interaction: his own peer's ray tells the item locally, the master's ray picks it up.
  On(1, [&] {
    net.Client(1).FindView(flyer)->gameObject().SendMessage(
        "PickupLocal", &Find<CharacterInventory>(1, bob)->gameObject());
  });
  On(0, [&] {
    net.Client(0).FindView(flyer)->gameObject().SendMessage(
        "Pickup", &Find<CharacterInventory>(0, bob)->gameObject());
  });
  ASSERT_TRUE(net.StepUntil([&] { return net.Client(1).FindView(flyer) == nullptr; }));
  EXPECT_THAT(opened[1], ::testing::ElementsAre("https://kelto.example/event"));
  EXPECT_TRUE(opened[0].empty()) << "the master picked it up for Bob; nothing opens there";
}

TEST_F(ItemPeers, PlaceholderHandsItsIdsToItsObjectOnEveryPeer) {
  net.Content()->AddTemplate("WallSpot", Json(R"({"name": "WallSpot", "components": [
      {"type": "ObjectSpawn", "fields": {"Item": "WallPlaced", "ItemID": "KT5",
                                         "ItemUID": "1-2-3"}}]})"));
  for (int peer : {0, 1}) {
    On(peer, [&] { net.Peer(peer).Instantiate("WallSpot", {1, 0, 1}); });
    net.Step();
    std::vector<ObjectPlacing*> placed =
        On(peer, [&] { return net.Peer(peer).FindObjectsOfType<ObjectPlacing>(); });
    ASSERT_EQ(placed.size(), 1u) << "peer " << peer;
    EXPECT_EQ(placed[0]->ItemID(), "KT5") << "peer " << peer;
    EXPECT_EQ(placed[0]->ItemUID(), "1-2-3") << "peer " << peer;
  }
}

}  // namespace
}  // namespace kelto::testing
