/*
 * Reads a JSON settings file into a ClientConfig, stopping at the first problem with a message
 * that starts with the path. Settings absent from the file leave their fields untouched, so a
 * caller can tell them from ones given and let the command line win.
 */
#include "apps/kelto/client_config.h"

#include <fstream>
#include <sstream>

#include "platform/engine/strings.h"
#include "platform/engine/value.h"

namespace kelto {

bool ReadClientConfig(const std::string& path, ClientConfig& out, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = Cat(path, ": cannot be read");
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  Value root;
  // ParseJson leaves its reason in error, and Cat reads that before the assignment replaces it
  // with the prefixed text.
  if (!ParseJson(text.str(), root, error)) {
    error = Cat(path, ": ", error);
    return false;
  }
  if (!root.IsObject()) {
    error = Cat(path, ": expected an object");
    return false;
  }
  // Members are stored as they are met, so after a failure out may already hold the settings that
  // came before the bad one.
  for (auto& [key, value] : root.Members()) {
    // Maps the key to the field it fills; null marks an unknown key, which fails the read so that
    // a misspelt setting is noticed.
    std::optional<std::string>* field = key == "server"     ? &out.server
                                        : key == "probeUrl" ? &out.probeUrl
                                        : key == "name"     ? &out.name
                                                            : nullptr;
    if (!field) {
      error = Cat(path, ":/", key, ": unknown setting (server, probeUrl, name)");
      return false;
    }
    if (!value.IsString()) {
      error = Cat(path, ":/", key, ": expected a string");
      return false;
    }
    *field = value.AsString();
  }
  return true;
}

}  // namespace kelto
