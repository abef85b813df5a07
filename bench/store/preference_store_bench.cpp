// What the game pays per preference call: a set on the profile file (one transaction each), the
// reads the save screens do, and Save (the checkpoint that flushes to disk).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/store/preference_store.h"

namespace {

namespace fs = std::filesystem;
using kelto::PreferenceStore;

// A store on a scratch file, filled with a typical saved game (a few hundred keys).
class StoreOnFile {
 public:
  StoreOnFile() {
    std::string pattern = (fs::temp_directory_path() / "kelto-bench-XXXXXX").string();
    directory = mkdtemp(pattern.data());
    auto opened = PreferenceStore::Open(directory / "preferences.db");
    if (!opened) std::abort();
    store = std::move(opened.store);
    for (int i = 0; i < 300; ++i)
      store->SetString("ITEM_" + std::to_string(i), std::string(200, 'x'));
  }
  ~StoreOnFile() {
    store.reset();
    std::error_code ec;
    fs::remove_all(directory, ec);
  }
  fs::path directory;
  std::unique_ptr<PreferenceStore> store;
};

void SetIntOnFile(benchmark::State& state) {
  StoreOnFile file;
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(file.store->SetInt("HEALTH", ++i));
}
BENCHMARK(SetIntOnFile);

void SetStringOnFile(benchmark::State& state) {
  StoreOnFile file;
  std::string value(std::size_t(state.range(0)), 'i');
  for (auto _ : state) benchmark::DoNotOptimize(file.store->SetString("ITEM_7", value));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(SetStringOnFile)->Arg(200)->Arg(64 * 1024);

void SetIntInMemory(benchmark::State& state) {
  PreferenceStore store;
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(store.SetInt("HEALTH", ++i));
}
BENCHMARK(SetIntInMemory);

void GetStringOnFile(benchmark::State& state) {
  StoreOnFile file;
  for (auto _ : state) benchmark::DoNotOptimize(file.store->GetString("ITEM_150"));
}
BENCHMARK(GetStringOnFile);

void GetIntMissingKey(benchmark::State& state) {
  StoreOnFile file;
  for (auto _ : state) benchmark::DoNotOptimize(file.store->GetInt("FOOD_absent", 100));
}
BENCHMARK(GetIntMissingKey);

// The eleven keys of one saved character record, then Save, as the save path does it.
void SaveCharacterRecord(benchmark::State& state) {
  StoreOnFile file;
  const std::string suffix = "u-1_Island_K1_Mira";
  const std::string inventory(400, 'k');
  for (auto _ : state) {
    file.store->SetString("PLAYER_" + suffix, "u-1");
    file.store->SetString("NAME_" + suffix, "Mira");
    file.store->SetString("CHARACTERKEY_" + suffix, "K1");
    file.store->SetString("ITEM_" + suffix, inventory);
    file.store->SetString("EQUIP_" + suffix, "KT1,KT4");
    file.store->SetInt("FPSINDEX" + suffix, 2);
    file.store->SetString("POS" + suffix, "12.5,3,-40.25");
    file.store->SetString("LEVELNAME" + suffix, "Island");
    file.store->SetInt("FOOD" + suffix, 80);
    file.store->SetInt("WATER" + suffix, 75);
    file.store->SetInt("HEALTH" + suffix, 100);
    benchmark::DoNotOptimize(file.store->Save());
  }
}
BENCHMARK(SaveCharacterRecord)->Unit(benchmark::kMicrosecond);

// Start-up cost: opening and checking (quick_check, layout) a filled profile file.
void OpenExistingFile(benchmark::State& state) {
  StoreOnFile file;
  file.store->Save();
  const fs::path path = file.directory / "preferences.db";
  file.store.reset();
  for (auto _ : state) benchmark::DoNotOptimize(PreferenceStore::Open(path));
}
BENCHMARK(OpenExistingFile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
