#pragma once
// Names of things that live outside an object: templates (instantiated by name) and assets
// (procedural meshes, sprites, sounds, textures). Level data writes them as plain strings.
#include <string>
#include <string_view>

namespace kelto {

struct TemplateRef {
  std::string name;  // empty for none
  bool IsSet() const { return !name.empty(); }
  friend bool operator==(const TemplateRef&, const TemplateRef&) = default;
};

enum class AssetKind { Mesh, Sprite, Texture, Sound, Font };

constexpr std::string_view AssetKindName(AssetKind kind) {
  switch (kind) {
    case AssetKind::Mesh: return "mesh";
    case AssetKind::Sprite: return "sprite";
    case AssetKind::Texture: return "texture";
    case AssetKind::Sound: return "sound";
    case AssetKind::Font: return "font";
  }
  return "asset";
}

template <AssetKind K>
struct AssetRef {
  std::string name;  // empty for none
  bool IsSet() const { return !name.empty(); }
  friend bool operator==(const AssetRef&, const AssetRef&) = default;
};

using MeshRef = AssetRef<AssetKind::Mesh>;
using SpriteRef = AssetRef<AssetKind::Sprite>;
using TextureRef = AssetRef<AssetKind::Texture>;
using SoundRef = AssetRef<AssetKind::Sound>;

}  // namespace kelto
