// Reads or writes one preference in a file, as a separate process would:
//   preference_store_helper <file> set <key> int|float|string <value> [--crash]
//   preference_store_helper <file> get <key> int|float|string
// `get` prints the value (or "<missing>"). `--crash` ends the process right after the write,
// without closing the store, the way a crash would. Exit status 2 means the file was refused.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/engine/strings.h"
#include "platform/store/preference_store.h"

int main(int argc, char** argv) {
  using kelto::PreferenceStore;
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s <file> set|get <key> int|float|string [value] [--crash]\n",
                 argv[0]);
    return 1;
  }
  auto opened = PreferenceStore::Open(argv[1]);
  if (!opened) {
    std::fprintf(stderr, "%s\n", opened.error.c_str());
    return 2;
  }
  PreferenceStore& store = *opened.store;
  std::string_view action = argv[2], key = argv[3], type = argv[4];

  if (action == "set" && argc >= 6) {
    std::string_view text = argv[5];
    bool written = false;
    if (type == "int") {
      auto value = kelto::ParseNumber<int>(text);
      written = value && store.SetInt(key, *value);
    } else if (type == "float") {
      auto value = kelto::ParseNumber<float>(text);
      written = value && store.SetFloat(key, *value);
    } else if (type == "string") {
      written = store.SetString(key, text);
    }
    if (!written) return 1;
    if (argc >= 7 && std::string_view(argv[6]) == "--crash") std::_Exit(0);
    return 0;
  }
  if (action == "get") {
    std::string out;
    if (!store.HasKey(key))
      out = "<missing>";
    else if (type == "int")
      out = kelto::Cat(store.GetInt(key));
    else if (type == "float")
      out = kelto::Cat(store.GetFloat(key));
    else if (type == "string")
      out = store.GetString(key);
    else
      return 1;
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
  }
  return 1;
}
