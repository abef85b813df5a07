// The player save across peers: Ann is the master client and keeps the records in her store,
// Bob owns the character under test, Carl is a third peer.
#include "persistence/save_fixture.h"
#include "platform/store/preference_store.h"
#include "support/net_harness.h"

namespace kelto::testing {
namespace {

constexpr int kAnn = 0, kBob = 1, kCarl = 2;
constexpr const char* kNames[] = {"Ann", "Bob", "Carl"};

class SavePeers : public ::testing::Test {
 protected:
  template <class F>
  decltype(auto) On(int peer, F&& f) {
    World::Scope scope(net.Peer(peer));
    return f();
  }
  SavePeers() : net(Library()) {
    for (const char* name : kNames) {
      World& world = net.AddPeer(name);
      World::Scope scope(world);
      LoadSaveLevel(world, name);
      // The game settings carry the user id the client proves to the server, as in the game.
      Kelto::Current().gameManager->UserID = NetworkClient::Of(world).UserId();
    }
    EXPECT_TRUE(net.ConnectAll());
    RoomOptions options;
    options.publishUserId = true;
    On(kAnn, [&] { net.Client(kAnn).CreateRoom("arena", options); });
    EXPECT_TRUE(net.StepUntil([&] { return net.Client(kAnn).InRoom(); }));
    for (int p : {kBob, kCarl}) {
      On(p, [&] { net.Client(p).JoinRoom("arena"); });
      EXPECT_TRUE(net.StepUntil([&] { return net.Client(p).InRoom(); }));
    }
  }
  static std::shared_ptr<ContentLibrary> Library() {
    auto library = std::make_shared<ContentLibrary>();
    AddSaveContent(*library);
    return library;
  }
  int SpawnKeeper(int owner) {
    int id = On(owner, [&] {
      return net.Client(owner)
          .Instantiate("Keeper", {}, QuatIdentity)
          ->GetComponent<NetworkView>()
          ->ViewId();
    });
    EXPECT_TRUE(net.StepUntil([&] {
      for (int p = 0; p < net.PeerCount(); ++p)
        if (!Keeper(p, id)) return false;
      return true;
    }));
    net.Step(2);
    return id;
  }
  CharacterSystem* Keeper(int peer, int id) {
    NetworkView* view = net.Client(peer).FindView(id);
    return view ? view->gameObject().GetComponent<CharacterSystem>() : nullptr;
  }
  PlayerSave& Save(int peer) {
    return *On(peer, [] { return Kelto::Current().playerSave.Get(); });
  }
  // Bob's record in this level, in Ann's store.
  PlayerSaveData BobsRecord() {
    return On(kAnn, [&] { return Save(kAnn).ReadData("user-Bob_Island__Bob"); });
  }
  void Send(int peer, int id, const std::string& call, const std::string& text) {
    On(peer, [&] {
      net.Client(peer).Rpc(*net.Client(peer).FindView(id), call, RpcTarget::MasterClient, text);
    });
    net.Step(8);
  }

  CapturedLog log;
  NetHarness net;
};

TEST_F(SavePeers, ALoadThroughTheMasterRestoresTheCharacterOnEveryPeer) {
  PlayerSaveData record;
  record.UID = "user-Bob";
  record.PlayerName = "Bob";
  record.ItemData = "KT4,KT0,KT1,|1,1,20,|-1,12,-1,|-1,0,1,";
  record.EquipData = "-1,-1,4,0,-1,-1,";  // the helmet on the head, the rifle on gun sticker A
  record.FPSItemIndex = 1;                // the rifle in hand
  record.Position = "2,0,3";
  record.LevelName = "Island";
  record.Health = 35;
  On(kAnn, [&] { Save(kAnn).WriteData(record); });

  int id = SpawnKeeper(kBob);
  On(kBob, [&] { Keeper(kBob, id)->LoadCharacterData(true); });
  net.Step(10);
  for (int p : {kAnn, kBob, kCarl}) {
    SCOPED_TRACE(kNames[p]);
    CharacterInventory& inv = *Keeper(p, id)->inventory;
    EXPECT_EQ(inv.GetItemDataText(), record.ItemData);
    EXPECT_EQ(inv.itemStickers[2]->ItemIndex, 4);  // helmet worn
    EXPECT_EQ(inv.GetItemCollectorByItemIndex(0)->EquipIndex, 3);
    EXPECT_EQ(inv.GetCollectorFPSindex(), 1);
    EXPECT_EQ(Keeper(p, id)->HP(), 35);
  }
  EXPECT_EQ(On(kBob, [&] { return Keeper(kBob, id)->gameObject().Position(); }), Vec3(2, 0, 3));
}

TEST_F(SavePeers, TheOwnersSaveReachesTheMastersStoreAndNoOtherRecordIsTaken) {
  int bobs = SpawnKeeper(kBob);
  int carls = SpawnKeeper(kCarl);
  On(kBob, [&] {
    Keeper(kBob, bobs)->gameObject().SetPosition({1, 0, 2});
    Keeper(kBob, bobs)->SaveCharacterData(true);
  });
  net.Step(8);
  PlayerSaveData saved = BobsRecord();
  EXPECT_EQ(saved.UID, "user-Bob");
  EXPECT_EQ(saved.Position, "1,0,2");
  EXPECT_EQ(saved.Health, 100);

  // Carl, on his own character, sends a well-formed record of Bob's; and asks to read it.
  PlayerSaveData forged = saved;
  forged.Health = 1;
  log.Clear();
  Send(kCarl, carls, "CmdSaveCharacterData", PlayerSaveDataText(forged));
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "the record belongs to another player"));
  Send(kCarl, carls, "CmdGetSaveData", "user-Bob_Island__Bob");
  EXPECT_EQ(BobsRecord(), saved);
  EXPECT_EQ(On(kCarl, [&] { return Keeper(kCarl, carls)->HP(); }), 100);

  // Bob's own truncated or oversized text is refused, reported, and changes nothing.
  std::string text = PlayerSaveDataText(forged);
  for (const std::string& bad : {text.substr(0, text.size() / 2), text + std::string(20000, 'x')}) {
    log.Clear();
    Send(kBob, bobs, "CmdSaveCharacterData", bad);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "CmdSaveCharacterData on Keeper"));
    EXPECT_EQ(BobsRecord(), saved);
  }
}

TEST_F(SavePeers, ADeadCharactersRecordIsBlankedByTheMaster) {
  int id = SpawnKeeper(kBob);
  On(kBob, [&] { Keeper(kBob, id)->SaveCharacterData(true); });
  net.Step(8);
  ASSERT_EQ(BobsRecord().Health, 100);
  On(kAnn, [&] { Keeper(kAnn, id)->RemoveCharacterData(); });
  PlayerSaveData blank = BobsRecord();
  EXPECT_EQ(blank.UID, "user-Bob");
  EXPECT_EQ(blank.Health, 0);
  EXPECT_EQ(blank.ItemData, "");
}

}  // namespace
}  // namespace kelto::testing
