// Posing skeletons, applying animations, mixing tracks and the bounding polygons.
#include <gtest/gtest.h>

#include <cmath>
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

// Poses small skeletons read from in-memory atlas and JSON texts and compares bones, slots, events
// and bounds with fixed expected values. The fixture reads the shared document anew for each test,
// so a test may change bones, or even bone data, without reaching the next one. Animations are
// applied in two ways: directly at a chosen time, or through an animation state that is updated
// and then applied. World positions and bounds follow the local pose only after the world
// transform is updated. The y direction is a process-wide setting, so it is set before anything is
// posed.
constexpr const char* kPoseAtlasText =
    "page.png\nsize: 100,100\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
    "a\n  rotate: false\n  xy: 0, 0\n  size: 10, 10\n  orig: 10, 10\n  offset: 0, 0\n  index: -1\n"
    "b\n  rotate: false\n  xy: 10, 0\n  size: 10, 10\n  orig: 10, 10\n  offset: 0, 0\n  index: -1\n";

// Root stands at (10, 20) and child 5 to its right, so child's world place is (15, 20). Both skins
// hold a "pic" for s0, while "box" is in the default skin alone. Two events of "beat" share the
// time 0.5, so a dropped or reordered one would show.
constexpr const char* kPoseDocument = R"({
  "bones": [{"name": "root", "x": 10, "y": 20}, {"name": "child", "parent": "root", "x": 5}],
  "slots": [{"name": "s0", "bone": "root", "attachment": "pic"}, {"name": "s1", "bone": "root"},
            {"name": "s2", "bone": "root"}, {"name": "s3", "bone": "child", "attachment": "box"}],
  "skins": {"default": {"s0": {"pic": {"path": "a", "width": 100, "height": 50}},
                        "s3": {"box": {"type": "boundingbox", "vertices": [0, 0, 10, 0, 10, 10, 0, 10]}}},
            "blue": {"s0": {"pic": {"path": "b"}}}},
  "events": {"e": {}},
  "animations": {
    "spin": {"bones": {"root": {"rotate": [{"time": 0, "angle": 170}, {"time": 1, "angle": -170}]}}},
    "move": {"bones": {"root": {"translate": [{"time": 0, "x": 0}, {"time": 1, "x": 100, "curve": "stepped"},
                                              {"time": 2, "x": 200}]}}},
    "order": {"drawOrder": [{"time": 0, "offsets": [{"slot": "s2", "offset": -2}]}]},
    "beat": {"events": [{"time": 0, "name": "e", "int": 1}, {"time": 0.5, "name": "e", "int": 2},
                        {"time": 0.5, "name": "e", "int": 3}, {"time": 1, "name": "e", "int": 4}]}
  }
})";

class SkeletonPose : public ::testing::Test {
 protected:
  void SetUp() override {
    Skeleton_SetYDown(false);
    atlas = Atlas_ReadFromText(kPoseAtlasText, static_cast<int64_t>(std::strlen(kPoseAtlasText)), "", nullptr);
    reader = SkeletonJson_Create(atlas);
    data = SkeletonJson_ReadSkeletonData(reader, kPoseDocument);
    // A fatal assertion in SetUp makes gtest skip the test body, so the tests use skeleton without
    // a null check.
    ASSERT_NE(data, nullptr) << reader->error;
    skeleton = Skeleton_Create(data);
  }
  void TearDown() override {
    // Resetting the y direction here keeps the test that turns it on from flipping later ones. The
    // frees run in reverse order of creation, so nothing outlives the object it was made from.
    Skeleton_SetYDown(false);
    Skeleton_Free(skeleton);
    SkeletonData_Free(data);
    SkeletonJson_Free(reader);
    Atlas_Free(atlas);
  }
  const Animation* Find(const char* name) { return SkeletonData_FindAnimation(data, name); }
  Atlas* atlas = nullptr;
  SkeletonJson* reader = nullptr;
  SkeletonData* data = nullptr;
  Skeleton* skeleton = nullptr;
};

TEST_F(SkeletonPose, YDownTurnsTheSkeletonsYAxisDownTheScreen) {
  Skeleton_UpdateWorldTransform(skeleton);
  EXPECT_FLOAT_EQ(skeleton->root->worldY, 20);
  // The setting shows at the next world update: the local y of 20 stays as it is and comes out as
  // -20.
  Skeleton_SetYDown(true);
  Skeleton_UpdateWorldTransform(skeleton);
  EXPECT_FLOAT_EQ(skeleton->root->worldX, 10);
  EXPECT_FLOAT_EQ(skeleton->root->worldY, -20);
  EXPECT_FLOAT_EQ(skeleton->root->m11, -1);
  const Bone* const child = skeleton->bones[1].get();
  EXPECT_FLOAT_EQ(child->worldX, 15);
  EXPECT_FLOAT_EQ(child->worldY, -20);
  // A bone that does not inherit rotation keeps its own.
  skeleton->root->rotation = 90;
  // The flag lives in the bone data, which a bone sees only as const. Writing to it stays within
  // this test because TearDown frees the data.
  const_cast<BoneData*>(child->data)->inheritRotation = 0;
  Skeleton_UpdateWorldTransform(skeleton);
  EXPECT_FLOAT_EQ(child->worldRotation, 0);
}

TEST_F(SkeletonPose, RegionCornersFollowPlacementAndRotation) {
  RegionAttachment region;
  region.width = 100;
  region.height = 50;
  // Equal region and original sizes mean no trimmed margin, so the corners lie at half the width
  // and height: 50 and 25.
  region.regionWidth = region.regionOriginalWidth = 100;
  region.regionHeight = region.regionOriginalHeight = 50;
  RegionAttachment_UpdateOffset(&region);
  // These are x, y pairs around the centre: lower left, upper left, upper right, lower right.
  const float corners[8] = {-50, -25, -50, 25, 50, 25, 50, -25};
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(region.offset[i], corners[i], 1e-4) << i;
  // The offsets are a stored result, so a changed field shows only after another update. A turn by
  // 90 degrees takes (x, y) to (-y, x), so the first corner (-50, -25) becomes (25, -50).
  region.rotation = 90;
  RegionAttachment_UpdateOffset(&region);
  EXPECT_NEAR(region.offset[0], 25, 1e-4);
  EXPECT_NEAR(region.offset[1], -50, 1e-4);
}

TEST_F(SkeletonPose, SkinsSwapTheAttachmentsTheyShare) {
  Slot* const s0 = skeleton->slots[0].get();
  const Attachment* const plain = s0->attachment;
  ASSERT_NE(plain, nullptr);
  // An unknown name returns false and leaves the skin as it was, here still none.
  EXPECT_FALSE(Skeleton_SetSkinByName(skeleton, "green"));
  EXPECT_EQ(skeleton->skin, nullptr);
  EXPECT_TRUE(Skeleton_SetSkinByName(skeleton, "blue"));
  EXPECT_NE(s0->attachment, plain);
  EXPECT_EQ(static_cast<const RegionAttachment*>(s0->attachment)->path, "b");
  EXPECT_EQ(skeleton->slots[3]->attachment->name, "box");  // in no skin but the default: kept
}

TEST_F(SkeletonPose, RotationTurnsTheShortWayThrough180) {
  // The plain difference from 170 to -170 is -340, the short way is +20. Half of that gives 180,
  // which is the same angle as -180, hence the absolute value. A quarter gives 170 + 5 = 175.
  Animation_Apply(Find("spin"), skeleton, -1, 0.5f, false, nullptr);
  EXPECT_NEAR(std::fabs(skeleton->root->rotation), 180, 1e-3);
  Animation_Apply(Find("spin"), skeleton, -1, 0.25f, false, nullptr);
  EXPECT_NEAR(skeleton->root->rotation, 175, 1e-3);
}

TEST_F(SkeletonPose, CurvesStepAndEase) {
  const Animation* const move = Find("move");
  // Keyed values are added to the setup pose's x of 10, not to the bone's current x: the second
  // call gives 110 although the first left 60 behind.
  Animation_Apply(move, skeleton, -1, 0.5f, false, nullptr);
  EXPECT_FLOAT_EQ(skeleton->root->x, 10 + 50);
  Animation_Apply(move, skeleton, -1, 1.9f, false, nullptr);
  EXPECT_FLOAT_EQ(skeleton->root->x, 10 + 100);  // a stepped frame holds
  // Nine points sampled in single precision with the decimal coefficients 0.3, 0.03, 0.001, 0.06
  // and 0.006, bit for bit.
  Timeline bezier(TIMELINE_ROTATE, 2);
  // Control points (0.25, 0) and (0.75, 1) shape the one gap between the two frames. The nine
  // points are the curve at steps of a tenth: at 0.1, x is 0.06075 + 0.02025 + 0.001 = 0.082 and y
  // is 0.027 + 0.001 = 0.028.
  bezier.SetCurve(0, 0.25f, 0, 0.75f, 1);
  const float xs[9] = {0x1.4fdf3cp-4f, 0x1.6872b0p-3f, 0x1.1db22cp-2f, 0x1.8d4fdep-2f, 0x1.fffffep-2f,
                       0x1.395810p-1f, 0x1.7126e8p-1f, 0x1.a5e352p-1f, 0x1.d60416p-1f};
  const float ys[9] = {0x1.cac082p-6f, 0x1.a9fbe6p-4f, 0x1.ba5e34p-3f, 0x1.6872b0p-2f, 0x1.000000p-1f,
                       0x1.4bc6a8p-1f, 0x1.916872p-1f, 0x1.cac082p-1f, 0x1.f1a9fap-1f};
  // One gap needs one block. The points are stored in it as x, y pairs from index 1 on, so point 0
  // is at 1 and 2, and point 8 at 17 and 18.
  ASSERT_EQ(bezier.curves.size(), static_cast<size_t>(kCurveBlock));
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(bezier.curves[static_cast<size_t>(1 + 2 * i)], xs[i]) << "x of point " << i;
    EXPECT_EQ(bezier.curves[static_cast<size_t>(2 + 2 * i)], ys[i]) << "y of point " << i;
  }
  // The fifth point's x is one float step below 0.5, so 0.5 falls just past it on the stretch to
  // the sixth, and the result lands one step above 0.5.
  EXPECT_EQ(bezier.CurvePercent(0, 0.5f), 0x1.000002p-1f);
  // Between the first two points, (0.082, 0.028) and (0.176, 0.104), an x of 0.1 gives about
  // 0.043.
  EXPECT_LT(bezier.CurvePercent(0, 0.1f), 0.1f);  // eases in
}

TEST_F(SkeletonPose, DrawOrderFrameMovesASlot) {
  // The offset counts from the slot's setup place: s2 is at index 2, and 2 - 2 puts it first.
  // Slots without an offset keep their order behind it.
  Animation_Apply(Find("order"), skeleton, -1, 0, false, nullptr);
  std::vector<std::string> names;
  for (const Slot* slot : skeleton->drawOrder) names.push_back(slot->data->name);
  EXPECT_EQ(names, (std::vector<std::string>{"s2", "s0", "s1", "s3"}));
}

// Applies with looping on and returns the fired events' values in firing order. The span leaves
// out last and includes time, so passing one call's time as the next call's last neither repeats
// nor loses an event.
std::vector<int32_t> Fire(const Animation* animation, Skeleton* skeleton, float last, float time) {
  std::vector<Event*> fired;
  Animation_Apply(animation, skeleton, last, time, true, &fired);
  std::vector<int32_t> values;
  for (const Event* e : fired) values.push_back(e->intValue);
  return values;
}

TEST_F(SkeletonPose, LoopingEventsFireOnceEachAcrossTheWrap) {
  const Animation* const beat = Find("beat");
  ASSERT_EQ(beat->duration, 1);
  // A last time of -1 lies before the first key, so the event at time 0 fires as well.
  EXPECT_EQ(Fire(beat, skeleton, -1, 0.5f), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(Fire(beat, skeleton, 0.5f, 0.75f), (std::vector<int32_t>{}));
  // 0.75 to 1.25 wraps: the end's event, then the start's.
  EXPECT_EQ(Fire(beat, skeleton, 0.75f, 1.25f), (std::vector<int32_t>{4, 1}));
  // Times keep growing past the duration of 1: this span is 0.25 to 0.5 of the second round.
  EXPECT_EQ(Fire(beat, skeleton, 1.25f, 1.5f), (std::vector<int32_t>{2, 3}));
}

TEST_F(SkeletonPose, ANewAnimationMixesOverTheOldOneThenDisposesIt) {
  AnimationStateData* const stateData = AnimationStateData_Create(data);
  // Mixing from move to spin takes half a second. The pair with an unknown name adds no entry.
  AnimationStateData_SetMixByName(stateData, "move", "spin", 0.5f);
  AnimationStateData_SetMixByName(stateData, "move", "missing", 9);
  EXPECT_EQ(stateData->mixes.size(), 1u);
  AnimationState* const state = AnimationState_Create(stateData);
  AnimationState_SetAnimation(state, 0, Find("move"), true);
  AnimationState_Update(state, 0.5f);
  AnimationState_Apply(state, skeleton);
  EXPECT_FLOAT_EQ(skeleton->root->x, 60);
  // This pair has a mix time, so the old entry stays linked as previous instead of going at once.
  TrackEntry* const spin = AnimationState_SetAnimation(state, 0, Find("spin"), true);
  ASSERT_NE(spin->previous, nullptr);
  EXPECT_EQ(spin->previous->animation, Find("move"));
  AnimationState_Update(state, 0.25f);  // move goes on at its own time, 0.75
  AnimationState_Apply(state, skeleton);
  EXPECT_FLOAT_EQ(spin->previous->time, 0.75f);
  // Spin keys only rotation, so x still comes from move alone, even halfway through the mix: 10 +
  // 75 = 85.
  EXPECT_FLOAT_EQ(skeleton->root->x, 85);
  AnimationState_Update(state, 0.25f);
  AnimationState_Apply(state, skeleton);
  EXPECT_EQ(spin->previous, nullptr);  // fully mixed in: the old entry is gone
  // Without a mix the replacement is at once; clearing out of range does nothing.
  TrackEntry* const order = AnimationState_SetAnimation(state, 0, Find("order"), false);
  EXPECT_EQ(order->previous, nullptr);
  AnimationState_ClearTrack(state, 7);
  // The only frame of "order" is at time 0, so 0.1 seconds is already past its end.
  AnimationState_Update(state, 0.1f);
  AnimationState_Apply(state, skeleton);
  AnimationState_Update(state, 0.1f);  // a non-looping entry past its end is cleared
  EXPECT_EQ(AnimationState_GetCurrent(state, 0), nullptr);
  AnimationState_Free(state);
  AnimationStateData_Free(stateData);
}

TEST_F(SkeletonPose, ManyEventsInOneApplyAllFire) {
  std::string events;
  // All hundred share time 0, so a single Apply has to deliver them together.
  for (int i = 0; i < 100; ++i) events += std::string(i ? "," : "") + R"({"time": 0, "name": "e"})";
  const std::string text =
      R"({"bones": [{"name": "r"}], "events": {"e": {}}, "animations": {"a": {"events": [)" + events + "]}}}";
  SkeletonData* const many = SkeletonJson_ReadSkeletonData(reader, text.c_str());
  ASSERT_NE(many, nullptr);
  Skeleton* const s = Skeleton_Create(many);
  AnimationStateData* const stateData = AnimationStateData_Create(many);
  AnimationState* const state = AnimationState_Create(stateData);
  int32_t count = 0;
  // The type argument tells events from other notices, and the comparison adds 1 or 0. Count is
  // captured by reference, so it must outlive the state.
  state->listener = [&](AnimationState*, int32_t, int32_t type, Event*, int32_t) { count += type == ANIMATION_EVENT; };
  AnimationState_SetAnimation(state, 0, many->animations[0].get(), false);
  // No Update comes first: the entry is still at time 0, and events at exactly 0 must fire.
  AnimationState_Apply(state, s);
  EXPECT_EQ(count, 100);
  AnimationState_Free(state);
  AnimationStateData_Free(stateData);
  Skeleton_Free(s);
  SkeletonData_Free(many);
}

TEST(SkeletonBoundsPolygon, EvenOddRuleAndSegments) {
  // The results fit counting the edges strictly to the left of the point at its height: one for x
  // = 5 and x = 10, none for 0, two for 15. An odd count is inside, so the right side belongs to
  // the square and the left does not.
  const std::vector<float> square = {0, 0, 10, 0, 10, 10, 0, 10};
  EXPECT_TRUE(SkeletonBounds_PolygonContains(square, 5, 5));
  EXPECT_TRUE(SkeletonBounds_PolygonContains(square, 10, 5));
  EXPECT_FALSE(SkeletonBounds_PolygonContains(square, 0, 5));
  EXPECT_FALSE(SkeletonBounds_PolygonContains(square, 15, 5));
  EXPECT_TRUE(SkeletonBounds_PolygonIntersects(square, -5, 5, 5, 5));
  EXPECT_FALSE(SkeletonBounds_PolygonIntersects(square, 2, 2, 8, 8));    // wholly inside: no edge crossed
  EXPECT_FALSE(SkeletonBounds_PolygonIntersects(square, 0, -5, 0, -1));  // along an edge's line, apart
  EXPECT_FALSE(SkeletonBounds_PolygonIntersects({}, 0, 0, 1, 1));
}

TEST_F(SkeletonPose, BoundsGatherTheBoundingBoxes) {
  SkeletonBounds* const bounds = SkeletonBounds_Create();
  // The box is placed by its bone's world values, so the transform comes first. Its 0 to 10 square
  // on child at (15, 20) spans x 15 to 25 and y 20 to 30. The region on s0 is no bounding box and
  // is not counted.
  Skeleton_UpdateWorldTransform(skeleton);
  SkeletonBounds_Update(bounds, skeleton, true);
  ASSERT_EQ(bounds->count, 1);
  EXPECT_FLOAT_EQ(bounds->minX, 15);
  EXPECT_FLOAT_EQ(bounds->maxY, 30);
  EXPECT_NE(SkeletonBounds_ContainsPoint(bounds, 20, 25), nullptr);
  Slot_SetAttachment(skeleton->slots[3].get(), nullptr);
  SkeletonBounds_Update(bounds, skeleton, true);
  EXPECT_EQ(bounds->count, 0);
  // With no polygon the limits stay crossed, min above max. In float, INT32_MAX rounds up to
  // 2147483648.
  EXPECT_EQ(bounds->minX, 2147483648.0f);
  EXPECT_EQ(bounds->maxX, -2147483648.0f);
  SkeletonBounds_Free(bounds);
}

}  // namespace

namespace {

TEST(SkeletonIk, ConstraintsTurnTheirBonesTowardTheTarget) {
  Skeleton_SetYDown(false);
  const char* const text =
      R"({"bones": [{"name": "root"}, {"name": "p", "parent": "root"}, {"name": "c", "parent": "p"},
      {"name": "one", "parent": "root", "length": 5}, {"name": "t", "parent": "root", "x": 10, "y": 10},
      {"name": "u", "parent": "root", "y": 10}],
    "ik": [{"name": "two", "bones": ["p", "c"], "target": "t"}, {"name": "single", "bones": ["one"], "target": "u"}]})";
  // The document has no skins, so no attachment needs an atlas.
  SkeletonJson* const reader = SkeletonJson_Create(nullptr);
  SkeletonData* const data = SkeletonJson_ReadSkeletonData(reader, text);
  ASSERT_NE(data, nullptr) << reader->error;
  Skeleton* const skeleton = Skeleton_Create(data);
  // Apart from the targets, the bones all sit at the origin. From there t at (10, 10) lies at 45
  // degrees and u at (0, 10) at 90.
  Skeleton_UpdateWorldTransform(skeleton);
  // Bones of no length: the child points at the target by the one-step rule.
  EXPECT_NEAR(Skeleton_FindBone(skeleton, "c")->worldRotation, 45, 1e-3);
  EXPECT_NEAR(Skeleton_FindBone(skeleton, "p")->worldRotation, 0, 1e-3);
  EXPECT_NEAR(Skeleton_FindBone(skeleton, "one")->worldRotation, 90, 1e-3);
  EXPECT_EQ(Skeleton_FindBone(skeleton, "one")->rotation, 0);  // the local rotation stays for animations
  Skeleton_Free(skeleton);
  SkeletonData_Free(data);
  SkeletonJson_Free(reader);
}

}  // namespace
