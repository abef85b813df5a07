#pragma once
// Humanoid bone ids. An animator maps each id it knows to one child object of the character
// (its "Bones" field), so game code can address "the upper chest" without knowing how a model
// names its parts. Level data writes the names below.
#include <string>
#include <string_view>
#include <utility>

#include "platform/engine/component_type.h"

namespace kelto {

enum class HumanBone : int {
  Hips = 0,
  Spine,
  Chest,
  UpperChest,
  Neck,
  Head,
  LeftShoulder,
  LeftUpperArm,
  LeftLowerArm,
  LeftHand,
  RightShoulder,
  RightUpperArm,
  RightLowerArm,
  RightHand,
  LeftUpperLeg,
  LeftLowerLeg,
  LeftFoot,
  RightUpperLeg,
  RightLowerLeg,
  RightFoot,
  Count
};

inline constexpr int kHumanBoneCount = int(HumanBone::Count);

template <>
struct EnumNames<HumanBone> {
  static constexpr std::pair<std::string_view, HumanBone> values[] = {
      {"Hips", HumanBone::Hips},
      {"Spine", HumanBone::Spine},
      {"Chest", HumanBone::Chest},
      {"UpperChest", HumanBone::UpperChest},
      {"Neck", HumanBone::Neck},
      {"Head", HumanBone::Head},
      {"LeftShoulder", HumanBone::LeftShoulder},
      {"LeftUpperArm", HumanBone::LeftUpperArm},
      {"LeftLowerArm", HumanBone::LeftLowerArm},
      {"LeftHand", HumanBone::LeftHand},
      {"RightShoulder", HumanBone::RightShoulder},
      {"RightUpperArm", HumanBone::RightUpperArm},
      {"RightLowerArm", HumanBone::RightLowerArm},
      {"RightHand", HumanBone::RightHand},
      {"LeftUpperLeg", HumanBone::LeftUpperLeg},
      {"LeftLowerLeg", HumanBone::LeftLowerLeg},
      {"LeftFoot", HumanBone::LeftFoot},
      {"RightUpperLeg", HumanBone::RightUpperLeg},
      {"RightLowerLeg", HumanBone::RightLowerLeg},
      {"RightFoot", HumanBone::RightFoot},
  };
};

// One entry of an animator's bone map: which child object (a path from the animated object,
// "Body/Chest") plays the part of a bone.
struct BoneBinding {
  HumanBone bone = HumanBone::Hips;
  std::string path;
  static void Describe(RecordBuilder<BoneBinding>& r) {
    r.Field("bone", &BoneBinding::bone).Field("path", &BoneBinding::path);
  }
};

}  // namespace kelto
