/*
 * Renders character models into textures that menu images display. Each maker takes the next free
 * place in its world, creates its texture and connects it to the camera and the output images.
 * SetPrefab then switches between models, which are built on first use and kept by id. Enabling
 * and disabling the maker does the same to its camera and container, so a hidden preview's rig is
 * inactive too.
 */
#include "ui/menu/mesh_render_texture_maker.h"

#include "platform/animation/animator.h"
#include "platform/engine/world.h"
#include "platform/render/camera.h"
#include "platform/render/color_swatch.h"
#include "platform/render/mesh_renderer.h"
#include "platform/ui/graphic.h"
#include "ui/menu/preview_items.h"

namespace kelto {

namespace {

// Where the next renderer of a world stands.
struct NextRendererPlace {
  Vec3 position{1000, 0, 0};
};

bool ShowsItself(const Component& component) {
  const ComponentType& type = component.Type();
  return type.IsA(MeshRenderer::StaticType()) || type.IsA(ColorSwatch::StaticType()) ||
         type.IsA(Animator::StaticType());
}

void StripToLooks(World& world, GameObject& object) {
  for (const auto& component : object.Components())
    if (!ShowsItself(*component)) world.Destroy(component.get());
  for (GameObject* child : object.Children()) StripToLooks(world, *child);
}

}  // namespace

GameObject* InstantiateForShow(World& world, const std::string& templateName, GameObject& parent,
                               int colourChoice, const std::vector<ItemDataPackage>& items) {
  // Made under an inactive holder, nothing of the copy runs until it has been stripped.
  GameObject* holder = world.CreateObject("Preview holder");
  holder->SetActive(false);
  GameObject* model = world.Instantiate(templateName, {}, QuatIdentity, holder);
  if (model) {
    // Items go on before the stripping, so that their components are stripped along with the
    // model's.
    WearForShow(world, *model, items);
    StripToLooks(world, *model);
    if (auto* swatch = model->GetComponent<ColorSwatch>()) swatch->Choice = colourChoice;
    model->SetParent(&parent, false);
    model->SetLocalPosition({0, 0, 0});
    model->SetLocalRotation(QuatIdentity);
  }
  // The model has left the holder by now; destroying the holder earlier would take the model with
  // it. It also goes when the template gave no model.
  world.Destroy(holder);
  return model;
}

void MeshRenderTextureMaker::Describe(TypeBuilder<MeshRenderTextureMaker>& type) {
  type.Field("cam", &MeshRenderTextureMaker::cam)
      .Field("width", &MeshRenderTextureMaker::width)
      .Field("height", &MeshRenderTextureMaker::height)
      .Field("objContainer", &MeshRenderTextureMaker::objContainer)
      .Field("offset", &MeshRenderTextureMaker::offset)
      .Field("Outputs", &MeshRenderTextureMaker::Outputs)
      .Field("TurnSpeed", &MeshRenderTextureMaker::TurnSpeed);
}

void MeshRenderTextureMaker::OnCreate() {
  // A reference to the world's shared value, so adding the offset moves the next maker. With the
  // default offset the first stands at (1000, 0, 0) and the second at (1000, 1000, 0).
  Vec3& next = GetWorld().Local<NextRendererPlace>().position;
  gameObject().SetPosition(next);
  next += offset;
  texture = RenderTexture::Create(width, height, 16);
  if (Camera* camera = cam.Get()) camera->SetTargetTexture(texture);
  for (const Handle<Image>& output : Outputs)
    if (Image* image = output.Get()) image->SetTexture(texture->UiTexture());
}

void MeshRenderTextureMaker::ShowRig(bool shown) {
  // A camera or container on the maker's own object is skipped, because that object's active state
  // is what drives these hooks.
  if (Camera* camera = cam.Get(); camera && &camera->gameObject() != &gameObject())
    camera->gameObject().SetActive(shown);
  if (GameObject* container = objContainer.Get(); container && container != &gameObject())
    container->SetActive(shown);
}

void MeshRenderTextureMaker::OnEnable() {
  ShowRig(true);
}

void MeshRenderTextureMaker::OnDisable() {
  ShowRig(false);
}

void MeshRenderTextureMaker::OnFrame() {
  // The turn scales with frame time: a speed of 90 over a frame of 0.1 seconds adds 9 degrees.
  if (GameObject* container = objContainer.Get(); container && TurnSpeed != 0)
    container->SetLocalRotation(
        container->LocalRotation() *
        glm::angleAxis(glm::radians(TurnSpeed * Clock().deltaTime), Vec3{0, 1, 0}));
}

void MeshRenderTextureMaker::OnDestroy() {
  // Clears only images that still show this texture; one that has since been given another picture
  // keeps it.
  for (const Handle<Image>& output : Outputs)
    if (Image* image = output.Get(); image && texture && image->Texture() == texture->UiTexture())
      image->SetTexture(0);
}

// Models are cached by id alone, so for an id already made the template name and colour are
// ignored. A failed creation is not stored and is tried again on the next call, as is a model that
// has since been destroyed.
void MeshRenderTextureMaker::SetPrefab(int id, const std::string& templateName, int colourChoice) {
  if (GameObject* shown = currentObj.Get()) shown->SetActive(false);
  currentObj.Reset();
  if (auto made = objs.find(id); made != objs.end() && made->second) {
    currentObj = made->second;
  } else if (GameObject* container = objContainer.Get()) {
    currentObj = InstantiateForShow(GetWorld(), templateName, *container, colourChoice);
    if (currentObj) objs[id] = currentObj;
  }
  if (GameObject* shown = currentObj.Get()) shown->SetActive(true);
}

}  // namespace kelto
