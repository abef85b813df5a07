#pragma once
// Levels: the ordered list of level presets the menus offer, the name of the scene that loaded
// last, and the full-screen preloader shown while a game starts. NextScene is the one-line boot
// component that loads the main menu.
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/refs.h"

namespace kelto {

// One playable map: its scene, the match object created for it, and what the menus show.
struct LevelPreset {
  std::string LevelName;
  std::string Detail;
  std::string SceneName;
  TextureRef Icon;
  TemplateRef GamePlayObject;  // a NetworkGameplayManager template
  SpriteRef Minimap;
  float MinimapSize = 1000;  // world units covered by the minimap picture's edge

  static void Describe(RecordBuilder<LevelPreset>& record);
};

class LevelManager : public Component {
  KELTO_COMPONENT(LevelManager, Component)
 public:
  static void Describe(TypeBuilder<LevelManager>& type);

  std::vector<LevelPreset> LevelPresets;  // menu order; the index is the level index
  Handle<GameObject> Preloader;           // optional loading cover
  std::string currentLevel;               // the scene that finished loading last

  // The preset at `index`, or null when the index is out of range.
  const LevelPreset* GetLevel(int index) const;
  // The first preset whose scene is the current level (presets without a scene are skipped).
  const LevelPreset* GetCurrentLevel() const;

  void OnGameIsBegin();  // message from the game network on an offline start
  void OnGameplay();     // message from the game network once the match scene is ready

  void OnEnable() override;
  void OnDisable() override;
  void OnFrame() override;

 private:
  void SetPreloaderVisible(bool visible);
  int sceneLoadedToken = 0;
};

class NextScene : public Component {
  KELTO_COMPONENT(NextScene, Component)
 public:
  static void Describe(TypeBuilder<NextScene>& type);
  std::string SceneName = "mainmenu";
  void OnStart() override;
};

}  // namespace kelto
