// The item paths that run per received item, per save and per publication: catalogue look-ups,
// the inventory text both ways, filling an inventory from a save, the sticker text.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/kelto.h"
#include "core/register.h"
#include "items/character_inventory.h"
#include "items/inventory_text.h"
#include "items/item_data.h"
#include "items/item_manager.h"
#include "items/item_sticker.h"
#include "items/register.h"
#include "platform/engine/content.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/strings.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"

namespace kelto {
namespace {

// Bounds both the templates that Bench registers and the KT ids that FullText and the look-up
// benchmark generate, so the two stay in step.
constexpr int kItems = 30;  // the size of the default catalogue

// The parse result and the error text are dropped, so callers must pass valid JSON.
Value Json(const std::string& text) {
  Value v;
  std::string error;
  ParseJson(text, v, error);
  return v;
}

// A world in offline mode with a 30-entry catalogue and a character with six stickers.
struct Bench {
  // Order matters here: the types are registered before the JSON that names them, the templates go
  // in before the scene whose ItemsList refers to them, and the scene's managers exist before the
  // character is spawned.
  Bench() : library(std::make_shared<ContentLibrary>()), world(library), scope(world) {
    RegisterCoreTypes();
    RegisterItemTypes();
    std::string list;
    for (int i = 0; i < kItems; ++i) {
      std::string name = Cat("Item", i);
      // Items 0, 5, 10, 15, 20 and 25 become guns that do not stack and name the Holstered
      // template; the other 24 are plain stackable entries.
      bool gun = i % 5 == 0;
      library->AddTemplate(name, Json(Cat(R"({"name": ")", name, R"(", "components": [
          {"type": "NetworkView"}, {"type": "ItemData", "fields": {"ItemName": ")",
                                          name, R"(", "Stack": )", gun ? "false" : "true",
                                          gun ? R"(, "ItemEquip": "Holstered")" : "", "}}]}")));
      list += Cat(i ? "," : "", '"', name, '"');
    }
    library->AddTemplate("Holstered", Json(R"({"name": "Holstered", "components": [
        {"type": "ItemEquipment", "fields": {"itemType": "PrimaryGun", "AutoEquip": true}}]})"));
    // S0 and S1 take a PrimaryGun and S2 to S5 take Head, so the six guns compete for two places
    // and the Head stickers have no matching item.
    std::string stickers;
    for (int i = 0; i < 6; ++i)
      stickers += Cat(i ? "," : "", R"({"name": "S)", i,
                      R"(", "components": [{"type": "ItemSticker", "fields": {"equipType": ")",
                      i < 2 ? "PrimaryGun" : "Head", R"("}}]})");
    library->AddTemplate("Character", Json(Cat(R"({"name": "Character", "components": [
        {"type": "NetworkView"}, {"type": "CharacterInventory"}], "children": [)",
                                               stickers, "]}")));
    library->AddScene("level", Json(Cat(R"({"objects": [{"name": "Managers", "components": [
        {"type": "KeltoManager"}, {"type": "ItemManager", "fields": {"ItemsList": [)",
                                        list, "]}}]}]}")));
    world.Scenes().LoadSceneNow("level");
    NetworkClient& net = NetworkClient::Of(world);
    net.SetOfflineMode(true);
    net.JoinRandomRoom();
    inventory = net.Instantiate("Character", {}, QuatIdentity)->GetComponent<CharacterInventory>();
    // Runs the start hooks once, so that no benchmark counts them in its own loop.
    world.Frame(1.0f / 60);
  }
  // Builds one slot per catalogue entry, with a count one above its index. Slot 5 is a gun and
  // becomes {"KT5", 6, 30, 5}; slot 7 is not and becomes {"KT7", 8, -1, 7}.
  std::string FullText() {
    std::vector<InventoryTextSlot> slots;
    for (int i = 0; i < kItems; ++i)
      slots.push_back({Cat("KT", i), i + 1, i % 5 == 0 ? 30 : -1, i});
    return WriteInventoryText(slots);
  }

  // Members are constructed in this order and destroyed in reverse: the log capture outlives the
  // world, the library exists before the world built from it, and the scope ends before its world
  // does.
  LogCapture quiet;
  std::shared_ptr<ContentLibrary> library;
  World world;
  World::Scope scope;
  CharacterInventory* inventory = nullptr;
};

void BM_GetItemDataByID(benchmark::State& state) {
  Bench b;
  ItemManager* catalogue = ItemManager::Current();
  int i = 0;
  for (auto _ : state) {
    // The key is built inside the timed loop, so the figure includes formatting the id as well as
    // the look-up.
    benchmark::DoNotOptimize(catalogue->GetItemDataByID(Cat("KT", i)));
    i = (i + 1) % kItems;
  }
}
BENCHMARK(BM_GetItemDataByID);

void BM_InventoryTextReadWrite(benchmark::State& state) {
  Bench b;
  std::string text = b.FullText();
  for (auto _ : state) {
    auto read = ReadInventoryText(text, 4);
    benchmark::DoNotOptimize(WriteInventoryText(read->slots));
  }
  // The text counts once per iteration although it is both parsed and written, so the rate is for
  // a full round trip.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_InventoryTextReadWrite);

// A saved character's 30 slots replacing the inventory (six guns auto-equip on two holsters).
void BM_SetItemsFromText(benchmark::State& state) {
  Bench b;
  std::string text = b.FullText();
  int frame = 0;
  for (auto _ : state) {
    b.inventory->SetItemsFromText(text);
    // This frame is timed too, its cost spread over 64 replacements. Without it, replaced
    // instances would pile up for the whole run.
    if (++frame % 64 == 0) b.world.Frame(1.0f / 60);  // lets replaced instances go
  }
}
BENCHMARK(BM_SetItemsFromText);

void BM_GetItemDataText(benchmark::State& state) {
  Bench b;
  // Filled once before the loop, so each pass writes out the same 30 slots.
  b.inventory->SetItemsFromText(b.FullText());
  for (auto _ : state) benchmark::DoNotOptimize(b.inventory->GetItemDataText());
}
BENCHMARK(BM_GetItemDataText);

// A stack received and spent, as pickups and reloads do.
void BM_AddAndRemoveStack(benchmark::State& state) {
  Bench b;
  b.inventory->SetItemsFromText(b.FullText());
  // The last index is 29, and 29 % 5 is 4, so this picks a stackable entry and not a gun.
  ItemData* ammo = ItemManager::Current()->GetItem(kItems - 1);
  for (auto _ : state) {
    b.inventory->AddItemByItemData(ammo, 5, -1, -1);
    // Takes back exactly the 5 just added, so the inventory does not grow from one iteration to
    // the next.
    b.inventory->RemoveItem(ammo, 5);
  }
}
BENCHMARK(BM_AddAndRemoveStack);

void BM_GenStickerTextData(benchmark::State& state) {
  Bench b;
  b.inventory->SetItemsFromText(b.FullText());
  for (auto _ : state) benchmark::DoNotOptimize(b.inventory->GenStickerTextData());
}
BENCHMARK(BM_GenStickerTextData);

// Another peer's publication arriving again unchanged: nothing is rebuilt.
void BM_ReceiveUnchangedStickers(benchmark::State& state) {
  Bench b;
  // Applied once outside the loop so that each timed call repeats it. The six fields match the six
  // stickers: 0 and 5 are gun indices for the two PrimaryGun ones, and the four Head ones get -1.
  b.inventory->onReceivedStickers("0,5,-1,-1,-1,-1,");
  for (auto _ : state) b.inventory->onReceivedStickers("0,5,-1,-1,-1,-1,");
}
BENCHMARK(BM_ReceiveUnchangedStickers);

}  // namespace
}  // namespace kelto

BENCHMARK_MAIN();
