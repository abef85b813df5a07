#pragma once
// Scenes of one world. Loading a scene by name replaces every object of the loaded scene
// except those kept across loads; the load takes effect at the end of the frame that asked for
// it (step 11 of the frame), so no object disappears while the frame runs. An asynchronous load
// reports progress over at least one further frame before it activates.
//
// On activation: the old scene's objects are destroyed, the new scene's objects are created
// (every OnCreate and OnEnable of the scene runs before any OnStart), then `sceneLoaded` is
// raised with the scene's name.
#include <memory>
#include <string>
#include <string_view>

#include "platform/engine/event.h"
#include "platform/engine/value.h"

namespace kelto {

class World;
class GameObject;
class ReadContext;

class AsyncSceneLoad {
 public:
  float Progress() const { return progress; }
  bool IsDone() const { return done; }
  bool Failed() const { return failed; }
  const std::string& SceneName() const { return sceneName; }

 private:
  friend class SceneManager;
  std::string sceneName;
  float progress = 0;
  bool done = false;
  bool failed = false;
  int framesWaited = 0;
};

class SceneManager {
 public:
  explicit SceneManager(World& world) : world(world) {}

  // Loads at the end of this frame. False (with an error line) when no such scene exists.
  bool LoadScene(std::string_view name);
  // Starts a load that completes over the next frames; null when no such scene exists.
  std::shared_ptr<AsyncSceneLoad> LoadSceneAsync(std::string_view name);
  // Replaces the loaded scene right now, outside any frame (start-up, tools, tests).
  bool LoadSceneNow(std::string_view name);
  // Instantiates a scene description directly (tests and tools), replacing the loaded scene.
  bool LoadSceneFromValue(std::string_view name, const Value& scene, std::string_view file = "");

  const std::string& ActiveSceneName() const { return activeName; }
  bool IsLoading() const { return pending != nullptr; }

  Event<const std::string&> sceneLoaded;

  // Called by the world at the end of each frame.
  void AdvanceLoads();

 private:
  bool Activate(std::string_view name, const Value& scene, std::string_view file);

  World& world;
  std::string activeName;
  std::shared_ptr<AsyncSceneLoad> pending;
  bool pendingIsAsync = false;
};

// Builds the objects of one description (template, scene object or instance) into a world,
// inside a creation batch. Reference fields resolve against the tree they were written in.
// Returns the root, or null when the description is unusable (errors are in `context`).
GameObject* BuildObject(World& world, const Value& description, GameObject* parent,
                        ReadContext& context);

}  // namespace kelto
