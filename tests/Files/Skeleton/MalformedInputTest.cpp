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

namespace {

constexpr const char* kRichAtlas =
    "p.png\nsize: 64,64\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: xy\n"
    "r\n  rotate: true\n  xy: 2, 2\n  size: 10, 20\n  split: 1, 1, 1, 1\n  pad: 0, 0, 0, 0\n  orig: 12, 22\n"
    "  offset: 1, 1\n  index: 0\n";

constexpr const char* kRichDocument = R"({
 "skeleton": {"hash": "x", "spine": "2.1", "width": 5, "height": 5},
 "bones": [{"name": "a"}, {"name": "b", "parent": "a", "length": 10, "x": 3},
           {"name": "c", "parent": "b", "length": 8, "x": 10}, {"name": "t", "x": 15, "y": 5}],
 "ik": [{"name": "k", "bones": ["b", "c"], "target": "t", "bendPositive": false, "mix": 0.5}],
 "slots": [{"name": "s0", "bone": "a", "attachment": "r", "color": "ff8040c0"},
           {"name": "s1", "bone": "b", "attachment": "m"}, {"name": "s2", "bone": "c", "attachment": "w"},
           {"name": "s3", "bone": "a", "attachment": "box"}],
 "skins": {"default": {
   "s0": {"r": {"x": 1, "rotation": 30, "width": 12, "height": 22}},
   "s1": {"m": {"type": "mesh", "path": "r", "vertices": [0, 0, 10, 0, 10, 10, 0, 10], "uvs": [0, 0, 1, 0, 1, 1, 0, 1],
                "triangles": [0, 1, 2, 2, 3, 0], "hull": 4, "edges": [0, 2]}},
   "s2": {"w": {"type": "skinnedmesh", "path": "r", "uvs": [0, 0, 1, 0, 1, 1],
                "vertices": [1, 1, 0, 0, 1, 2, 1, 5, 0, 0.5, 2, 1, 1, 0.5, 1, 2, 5, 5, 1], "triangles": [0, 1, 2]}},
   "s3": {"box": {"type": "boundingbox", "vertices": [-5, -5, 5, -5, 5, 5, -5, 5]}}},
  "alt": {"s0": {"r": {}}}},
 "events": {"e": {"int": 1, "float": 2, "string": "s"}},
 "animations": {
  "all": {
   "bones": {"a": {"rotate": [{"time": 0, "angle": 10, "curve": [0.1, 0.2, 0.3, 0.4]}, {"time": 1, "angle": 350}],
                   "translate": [{"time": 0, "x": 1, "curve": "stepped"}, {"time": 0.5, "y": 2}],
                   "scale": [{"time": 0.2, "x": 2, "y": 0.5}], "flipX": [{"time": 0.3, "x": 1}]},
             "c": {"flipY": [{"time": 0.1, "y": true}]}},
   "slots": {"s0": {"color": [{"time": 0, "color": "ffffff00"}, {"time": 1, "color": "00000000"}],
                    "attachment": [{"time": 0.5, "name": null}, {"time": 0.7, "name": "r"}]}},
   "ik": {"k": [{"time": 0, "mix": 1}, {"time": 0.5, "mix": 0, "bendPositive": 0}]},
   "ffd": {"default": {"s1": {"m": [{"time": 0}, {"time": 0.5, "offset": 2, "vertices": [1, 1, 2, 2]}]},
                       "s2": {"w": [{"time": 0.2, "vertices": [1, 1, 1, 1, 1, 1, 1, 1]}]}}},
   "drawOrder": [{"time": 0.1, "offsets": [{"slot": "s1", "offset": 1}, {"slot": "s3", "offset": -3}]},
                 {"time": 0.9}],
   "events": [{"time": 0, "name": "e"}, {"time": 0.5, "name": "e", "string": "t"}, {"time": 1, "name": "e"}]},
  "other": {"bones": {"b": {"rotate": [{"time": 0, "angle": 90}, {"time": 2, "angle": -90}]}}}}
})";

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
