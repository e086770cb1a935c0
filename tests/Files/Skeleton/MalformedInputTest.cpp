// Skeleton documents and atlas texts are untrusted: every cut and a set of byte substitutions of
// rich ones either read or are refused, and what reads poses, animates and gives world vertices
// without a read outside its arrays (the sanitizer tree checks that).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Skeleton/Animation.h"
#include "Files/Skeleton/AnimationState.h"
#include "Files/Skeleton/Atlas.h"
#include "Files/Skeleton/Skeleton.h"
#include "Files/Skeleton/SkeletonBounds.h"
#include "Files/Skeleton/SkeletonJson.h"
#include "Support/SkeletonSamples.h"

namespace {

using skeleton_samples::kRichAtlas;
using skeleton_samples::kRichDocument;

// Reads, then poses and animates what was read the way the engine does.
void Exercise(const char* text, const Atlas* atlas) {
  SkeletonJson* const reader = SkeletonJson_Create(atlas);
  SkeletonData* const data = SkeletonJson_ReadSkeletonData(reader, text);
  if (data != nullptr) {
    Skeleton* const skeleton = Skeleton_Create(data);
    AnimationStateData* const stateData = AnimationStateData_Create(data);
    AnimationState* const state = AnimationState_Create(stateData);
    SkeletonBounds* const bounds = SkeletonBounds_Create();
    std::vector<float> world;
    for (size_t a = 0; a < data->animations.size(); ++a) {
      AnimationState_SetAnimation(state, static_cast<int32_t>(a % 2), data->animations[a].get(), a % 2 == 0);
      for (int step = 0; step < 4; ++step) {
        AnimationState_Update(state, 0.4f);
        AnimationState_Apply(state, skeleton);
        Skeleton_UpdateWorldTransform(skeleton);
        SkeletonBounds_Update(bounds, skeleton, true);
        for (const auto& slot : skeleton->slots) {
          if (slot->attachment != nullptr) Attachment_ComputeWorldVertices(slot->attachment, 0, 0, slot.get(), &world);
        }
      }
    }
    for (const auto& skin : data->skins) Skeleton_SetSkin(skeleton, skin.get());
    SkeletonBounds_Free(bounds);
    AnimationState_Free(state);
    AnimationStateData_Free(stateData);
    Skeleton_Free(skeleton);
    SkeletonData_Free(data);
  }
  SkeletonJson_Free(reader);
}

// Quotes, brackets, digits and signs reach the most paths of the reader.
constexpr char kSubstitutes[] = {'"', ']', '-'};

TEST(SkeletonMalformedInput, EveryCutAndManySubstitutionsOfADocumentReadOrAreRefused) {
  Atlas* const atlas = Atlas_ReadFromText(kRichAtlas, static_cast<int64_t>(std::strlen(kRichAtlas)), "", nullptr);
  ASSERT_NE(atlas, nullptr);
  {
    SkeletonJson* const reader = SkeletonJson_Create(atlas);
    SkeletonData* const data = SkeletonJson_ReadSkeletonData(reader, kRichDocument);
    ASSERT_NE(data, nullptr) << reader->error;
    EXPECT_EQ(data->animations.size(), 2u) << reader->error;
    SkeletonData_Free(data);
    SkeletonJson_Free(reader);
  }
  const std::string document = kRichDocument;
  for (size_t i = 0; i < document.size(); ++i) {
    Exercise(document.substr(0, i).c_str(), atlas);
    if (i % 4 != 0) continue;  // substitutions at every fourth byte keep the sweep short
    for (const char c : kSubstitutes) {
      std::string changed = document;
      changed[i] = c;
      Exercise(changed.c_str(), atlas);
    }
  }
  Atlas_Free(atlas);
}

TEST(SkeletonMalformedInput, EveryCutAndSubstitutionOfAnAtlasReadsOrIsRefused) {
  const std::string text = std::string(kRichAtlas) + "\nq.png\nformat: Alpha\nfilter: Nearest\nrepeat: y\n" +
                           "r2\n  rotate: false\n  xy: 0, 0\n  size: 3, 3\n  orig: 3, 3\n  offset: 0, 0\n  index: 1\n";
  for (size_t i = 0; i <= text.size(); ++i) {
    // Read from a block of exactly the cut's length: nothing past it may be read.
    std::vector<char> cut(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(i));
    Atlas_Free(Atlas_ReadFromText(cut.data(), static_cast<int64_t>(cut.size()), "f", nullptr));
    if (i == text.size()) break;
    for (const char c : kSubstitutes) {
      std::vector<char> changed(text.begin(), text.end());
      changed[i] = c;
      Atlas* const atlas = Atlas_ReadFromText(changed.data(), static_cast<int64_t>(changed.size()), "", nullptr);
      if (atlas != nullptr) Exercise(kRichDocument, atlas);
      Atlas_Free(atlas);
    }
  }
}

}  // namespace
