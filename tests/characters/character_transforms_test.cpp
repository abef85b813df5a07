// The characters' transform batch as bytes: what survives the trip and what a receiver refuses.
#include <gtest/gtest.h>

#include <cmath>

#include "characters/transform_batch.h"
#include "platform/engine/math.h"

namespace kelto::testing {
namespace {

float YawError(float sent, float received) {
  return std::abs(DeltaAngle(sent, received));
}

TEST(CharacterTransformBatch, RoundTripStaysWithinHalfAQuantum) {
  // The ids are not ascending, so the encoder has to sort them. 83,000 units are 8,300,000 cm,
  // just under the signed 24-bit limit of 8,388,607.
  const std::vector<TransformSample> samples = {
      {3'000'017, {-599.994f, 12.345f, 599.996f}, 359.999f},
      {17, {0, 0, 0}, 0},
      {3'000'001, {83'000.0f, -83'000.0f, 0.004f}, -179.99f},
      {2'000'005, {1.005f, -0.015f, 250.5f}, 720.4f},
  };
  std::optional<ByteArray> bytes = EncodeTransforms(samples);
  ASSERT_TRUE(bytes);
  EXPECT_LE(bytes->size(), samples.size() * 15);  // a few bytes of id, 9 of position, 2 of yaw
  std::optional<std::vector<TransformSample>> back = DecodeTransforms(*bytes);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), samples.size());
  // Samples are matched by id, not by index, because the decoded order differs from the order
  // given.
  for (const TransformSample& sent : samples) {
    auto it = std::find_if(back->begin(), back->end(),
                           [&](const TransformSample& s) { return s.netId == sent.netId; });
    ASSERT_NE(it, back->end()) << sent.netId;
    for (int axis = 0; axis < 3; ++axis)
      EXPECT_LE(std::abs(it->position[axis] - sent.position[axis]), kPositionQuantum / 2 + 1e-3f)
          << sent.netId << " axis " << axis;
    EXPECT_LE(YawError(sent.rotationY, it->rotationY), kYawQuantum / 2 + 1e-4f) << sent.netId;
  }
  EXPECT_TRUE(std::is_sorted(back->begin(), back->end(),
                             [](auto& a, auto& b) { return a.netId < b.netId; }));
}

TEST(CharacterTransformBatch, EncodingRefusesWhatCannotTravel) {
  const float nan = std::nanf("");
  const std::vector<std::vector<TransformSample>> refused = {
      {{5, {90'000, 0, 0}, 0}},         // beyond the 24-bit centimetres
      {{5, {0, nan, 0}, 0}},            // not finite
      {{5, {0, 0, 0}, INFINITY}},       // yaw not finite
      {{5, {}, 0}, {5, {1, 1, 1}, 0}},  // one id twice
      {{0, {}, 0}},                     // no id
  };
  for (std::size_t i = 0; i < refused.size(); ++i) EXPECT_FALSE(EncodeTransforms(refused[i])) << i;
  // An empty batch is a valid result of no bytes, unlike the empty optional that stands for a
  // refusal.
  EXPECT_EQ(EncodeTransforms({}), ByteArray{});
}

TEST(CharacterTransformBatch, DecodingRefusesMalformedBytes) {
  // Both ids fit in one byte, so an entry takes 1 + 9 + 2 = 12 bytes. Ids travel as differences:
  // byte 12 holds 9 - 7 = 2, and a zero there would repeat id 7.
  ByteArray two = *EncodeTransforms({{7, {1, 2, 3}, 90}, {9, {4, 5, 6}, 180}});
  ByteArray truncated(two.begin(), two.end() - 1);
  ByteArray trailing = two;
  trailing.push_back(1);
  ByteArray zeroDelta = two;
  zeroDelta[12] = 0;  // the second entry's id no longer ascends
  // The five-byte varint reads 4,294,967,295, too large for a signed 32-bit id. Eleven zero bytes
  // follow, a full position and yaw, so only the id is wrong.
  ByteArray hugeId = {0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // Each 0x80 announces another byte, so the id never ends within the sixteen.
  ByteArray endlessVarint(16, 0x80);
  for (const ByteArray& bad : {truncated, trailing, zeroDelta, hugeId, endlessVarint})
    EXPECT_FALSE(DecodeTransforms(bad)) << bad.size();
  EXPECT_TRUE(DecodeTransforms(two));
}

}  // namespace
}  // namespace kelto::testing
