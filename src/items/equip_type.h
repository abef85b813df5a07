#pragma once
// Kinds of attachment point on a character's body, and so the kind of equipment each accepts.
// An int in level data and saves.
#include <string_view>
#include <utility>

#include "platform/engine/field_codec.h"

namespace kelto {

enum class EquipType : int {
  None = 0,
  PrimaryUse = 1,  // the hand slot: the item currently in use
  Head = 2,
  Armor = 3,
  BackPack = 4,
  Foot = 5,
  FPSItemView = 6,  // holder of the first-person view
  PrimaryGun = 7,
  SecondaryGun = 8,
  MeleeWeapon = 9,
  Grenade = 10,
  Use = 11,
};

template <>
struct EnumNames<EquipType> {
  static constexpr std::pair<std::string_view, EquipType> values[] = {
      {"None", EquipType::None},
      {"PrimaryUse", EquipType::PrimaryUse},
      {"Head", EquipType::Head},
      {"Armor", EquipType::Armor},
      {"BackPack", EquipType::BackPack},
      {"Foot", EquipType::Foot},
      {"FPSItemView", EquipType::FPSItemView},
      {"PrimaryGun", EquipType::PrimaryGun},
      {"SecondaryGun", EquipType::SecondaryGun},
      {"MeleeWeapon", EquipType::MeleeWeapon},
      {"Grenade", EquipType::Grenade},
      {"Use", EquipType::Use},
  };
};

}  // namespace kelto
