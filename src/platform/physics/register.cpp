/*
 * Start-up hook that makes the physics components known to the engine and hands the content
 * validator a check for the physics settings. The check runs later, when the validator calls it
 * with a library: it parses the JSON, then walks the root's members and appends a message per
 * problem. It changes no settings, and it stops early only when there is no file or no usable root
 * object.
 */
#include "platform/physics/register.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/engine/content.h"
#include "platform/engine/strings.h"
#include "platform/engine/value.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/wheel_collider.h"

namespace kelto {

namespace {

// content/physics.json: {"gravity": [x, y, z], "queriesHitTriggers": bool,
//                        "ignore": [[layer, layer], ...]} with layers by name or number.
void CheckPhysicsFile(const ContentLibrary& library, std::vector<std::string>& errors) {
  namespace fs = std::filesystem;
  fs::path file = library.Directory() / "physics.json";
  std::error_code ec;
  // The empty test comes first because an empty directory would turn the path into a bare relative
  // name. With `ec`, a failed lookup counts as no file instead of throwing.
  if (library.Directory().empty() || !fs::exists(file, ec)) return;
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  Value root;
  std::string error;
  if (!ParseJson(text.str(), root, error)) {
    errors.push_back("physics.json: " + error);
    return;
  }
  if (!root.IsObject()) {
    errors.push_back("physics.json: expected an object");
    return;
  }
  auto known = [&](const Value& v) {
    // The range test runs before the cast, so the int conversion stays in range; 2.5 then fails
    // because int(2.5) is 2.
    if (v.IsNumber())
      return v.AsNumber() >= 0 && v.AsNumber() <= 31 && v.AsNumber() == double(int(v.AsNumber()));
    return v.IsString() && library.Project().LayerByName(v.AsString()) >= 0;
  };
  for (auto& [key, value] : root.Members()) {
    if (key == "gravity") {
      bool ok = value.IsArray() && value.Items().size() == 3;
      // `ok` guards the index: with a wrong type or count, no item is read.
      for (std::size_t i = 0; ok && i < 3; ++i) ok = value.Items()[i].IsNumber();
      if (!ok) errors.push_back("physics.json:/gravity: expected three numbers");
    } else if (key == "queriesHitTriggers") {
      if (!value.IsBool()) errors.push_back("physics.json:/queriesHitTriggers: expected a bool");
    } else if (key == "ignore") {
      if (!value.IsArray()) {
        errors.push_back("physics.json:/ignore: expected an array of layer pairs");
        continue;
      }
      for (std::size_t i = 0; i < value.Items().size(); ++i) {
        const Value& pair = value.Items()[i];
        if (!pair.IsArray() || pair.Items().size() != 2 || !known(pair.Items()[0]) ||
            !known(pair.Items()[1]))
          errors.push_back(Cat("physics.json:/ignore/", i,
                               ": expected a pair of layers named in project.json or 0..31"));
      }
    } else {
      errors.push_back(Cat("physics.json:/", key, ": unknown setting"));
    }
  }
}

}  // namespace

void RegisterPhysicsTypes() {
  (void)Collider::StaticType();
  (void)BoxCollider::StaticType();
  (void)SphereCollider::StaticType();
  (void)CapsuleCollider::StaticType();
  (void)MeshCollider::StaticType();
  (void)TerrainCollider::StaticType();
  (void)CharacterController::StaticType();
  (void)RigidBody::StaticType();
  (void)WheelCollider::StaticType();
  // Keeps a repeated call from adding the check twice.
  static bool checkAdded = false;
  if (!checkAdded) {
    checkAdded = true;
    AddContentCheck("physics", CheckPhysicsFile);
  }
}

}  // namespace kelto
