#pragma once
// 3D previews for the menus: a camera that renders one model into a picture that images show.
// Each renderer stands `offset` away from the one made before it (1000 units up by default),
// so no renderer sees another's model. The models it shows are copies of character templates
// that only look: every component but the meshes, their clothing colours and the animator is
// removed before anything of them runs (the items a model wears as well), so a preview takes
// no part in the game and has nothing of the network.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "items/item_records.h"
#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/math.h"

namespace kelto {

class Camera;
class Image;
class RenderTexture;

// A copy of `templateName` under `parent` (at its local origin) that only shows itself; its
// clothing colours (ColorSwatch) take choice `colourChoice`, and it wears `items` (see
// WearForShow). Null when the template does not exist.
GameObject* InstantiateForShow(World& world, const std::string& templateName, GameObject& parent,
                               int colourChoice, const std::vector<ItemDataPackage>& items = {});

class MeshRenderTextureMaker : public Component {
  KELTO_COMPONENT(MeshRenderTextureMaker, Component)
 public:
  static void Describe(TypeBuilder<MeshRenderTextureMaker>& type);

  Handle<Camera> cam;
  int width = 256, height = 256;
  Handle<GameObject> objContainer;
  Vec3 offset{0, 1000, 0};
  std::vector<Handle<Image>> Outputs;  // images that show the picture
  float TurnSpeed = 0;  // degrees a second the container (and the model) turns about its up axis

  const std::shared_ptr<RenderTexture>& rt() const { return texture; }
  GameObject* CurrentObject() const { return currentObj.Get(); }

  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnFrame() override;
  void OnDestroy() override;
  // Shows the model of `id`, made from `templateName` the first time it is asked for.
  void SetPrefab(int id, const std::string& templateName, int colourChoice = 0);

 private:
  void ShowRig(bool shown);

  std::shared_ptr<RenderTexture> texture;
  Handle<GameObject> currentObj;
  std::map<int, Handle<GameObject>> objs;
};

}  // namespace kelto
