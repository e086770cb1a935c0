// Skeleton documents read into skeleton data, and the faults that fail the read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Files/Skeleton/Animation.h"
#include "Files/Skeleton/Atlas.h"
#include "Files/Skeleton/SkeletonData.h"
#include "Files/Skeleton/SkeletonJson.h"

namespace {

// Feeds JSON text to the skeleton reader, with an atlas holding a single region, and checks either
// the data that comes back or the exact error text. The fixture makes the atlas, then a reader on
// it, and keeps the latest result, so a pointer returned by Read is good only until the next Read.
// One test follows a whole document into bones, slots, skins, events and animations. The other two
// run tables of faulty documents and draw the line between faults that lose the read and those
// inside an animation, which lose that animation alone.
constexpr const char* kAtlasText =
    "page.png\nsize: 100,100\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
    "head\n  rotate: false\n  xy: 0, 0\n  size: 50, 20\n  orig: 50, 20\n  offset: 0, 0\n  index: -1\n";

class SkeletonDataRead : public ::testing::Test {
 protected:
  void SetUp() override {
    // When this ASSERT fails, gtest skips the test body but still runs TearDown, with reader and
    // data null.
    atlas = Atlas_ReadFromText(kAtlasText, static_cast<int64_t>(std::strlen(kAtlasText)), "", nullptr);
    ASSERT_NE(atlas, nullptr);
    reader = SkeletonJson_Create(atlas);
  }
  void TearDown() override {
    // Reverse order of creation: the reader was made with the atlas, so the atlas goes last.
    SkeletonData_Free(data);
    SkeletonJson_Free(reader);
    Atlas_Free(atlas);
  }
  SkeletonData* Read(const std::string& text) {
    // Frees the previous result, so the table tests can call this in a loop. The member is
    // overwritten straight after, so a failed read leaves null there and TearDown does not free
    // the old data twice.
    SkeletonData_Free(data);
    data = SkeletonJson_ReadSkeletonData(reader, text.c_str());
    return data;
  }
  Atlas* atlas = nullptr;
  SkeletonJson* reader = nullptr;
  SkeletonData* data = nullptr;
};

// A document with its sections in an unusual order (they are found by name).
constexpr const char* kDocument = R"({
  "animations": {"walk": {"bones": {"root": {"rotate": [{"time": 0, "angle": 10}, {"time": 2, "angle": 20}]}}}},
  "skeleton": {"hash": "h", "spine": "2.1", "width": 10, "height": 20},
  "bones": [{"name": "root", "x": 5}, {"name": "arm", "parent": "root", "length": 7, "inheritRotation": 0}],
  "slots": [{"name": "s1", "bone": "arm", "attachment": "head", "color": "ff000080"},
            {"name": "s2", "bone": "root", "color": "ff0000"},
            {"name": "s3", "bone": "root", "color": "ff00zz80"}],
  "skins": {"default": {"s1": {"head": {}, "box": {"Type": "boundingbox", "vertices": [0, 0, 1, 0, 1, 1]}},
                        "nowhere": {"x": {"type": "boundingbox", "vertices": []}}},
            "other": {"s1": {"head": {"width": 64}}}},
  "events": {"hit": {"int": 3, "string": "ouch"}}
})";

TEST_F(SkeletonDataRead, ADocumentReadsWhole) {
  ASSERT_NE(Read(kDocument), nullptr) << reader->error;
  // The version comes from the key "spine" of the "skeleton" section.
  EXPECT_EQ(data->version, "2.1");
  EXPECT_EQ(data->hash, "h");
  ASSERT_EQ(data->bones.size(), 2u);
  EXPECT_EQ(data->bones[1]->parent, data->bones[0].get());
  EXPECT_EQ(data->bones[1]->inheritRotation, 0);
  EXPECT_EQ(data->bones[0]->x, 5);
  const SlotData& s1 = *data->slots[0];
  EXPECT_EQ(s1.attachmentName, "head");
  // Eight digits are read as four pairs: "ff000080" gives 1, 0, 0 and 0x80 = 128/255. The six
  // digits of "ff0000" leave all four channels at -1, while the bad pair in "ff00zz80" spoils blue
  // alone.
  const float colours[3][4] = {{1, 0, 0, 128.0f / 255}, {-1, -1, -1, -1}, {1, 0, -1, 128.0f / 255}};
  for (int i = 0; i < 3; ++i) {
    const SlotData& s = *data->slots[i];
    EXPECT_FLOAT_EQ(s.r, colours[i][0]) << i;
    EXPECT_FLOAT_EQ(s.g, colours[i][1]) << i;
    EXPECT_FLOAT_EQ(s.b, colours[i][2]) << i;
    EXPECT_FLOAT_EQ(s.a, colours[i][3]) << i;
  }
  ASSERT_NE(data->defaultSkin, nullptr);
  // The cast is unchecked; it relies on an entry without a type being read as a region. The 32 by
  // 32 expected below is therefore a default and not the 50 by 20 of the atlas region.
  const auto* head = static_cast<const RegionAttachment*>(data->defaultSkin->GetAttachment(0, "head"));
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->width, 32);  // no size given
  EXPECT_EQ(head->height, 32);
  // The document spells this key "Type", so the lookup of keys ignores case. The value does not:
  // "Mesh" is refused in the next test.
  EXPECT_EQ(data->defaultSkin->GetAttachment(0, "box")->type, ATTACHMENT_BOUNDING_BOX);
  EXPECT_NE(data->defaultSkin->GetAttachment(-1, "x"), nullptr);  // a skin slot that does not exist is kept
  EXPECT_EQ(data->events[0]->intValue, 3);
  EXPECT_EQ(data->events[0]->stringValue, "ouch");
  ASSERT_EQ(data->animations.size(), 1u);
  // The duration is the time of the last key, 2.
  EXPECT_EQ(data->animations[0]->duration, 2);
}

// Parents must come before their children: "b" exists in the first case, but later in the list.
// The mesh has four vertex numbers, so two vertices, and index 2 is one too far. A skinned vertex
// is a bone count followed by four numbers per bone: [1, 5, 0, 0, 1] names bone 5 where only bone
// 0 exists, and a count of 9 is followed by numbers for just one.
TEST_F(SkeletonDataRead, FaultsFailTheReadNamingTheItem) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"bones": [{"name": "a", "parent": "b"}, {"name": "b"}]})", "Parent bone not found: b"},
      {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "z"}]})", "Slot bone not found: z"},
      {R"({"bones": [{"name": "a"}], "ik": [{"name": "k", "bones": ["q"], "target": "a"}]})", "IK bone not found: q"},
      {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
           "skins": {"default": {"s": {"x": {"path": "nothere"}}}}})",
       "Region not found: nothere"},
      {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
           "skins": {"default": {"s": {"x": {"type": "Mesh"}}}}})",
       "Unknown attachment type: Mesh"},
      {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
           "skins": {"default": {"s": {"m": {"type": "mesh", "path": "head", "vertices": [0, 0, 1, 1],
                                             "uvs": [0, 0, 1, 1], "triangles": [0, 1, 2]}}}}})",
       "Triangle index out of range in: m"},
      {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
           "skins": {"default": {"s": {"m": {"type": "skinnedmesh", "path": "head", "uvs": [0, 0],
                                             "vertices": [1, 5, 0, 0, 1], "triangles": []}}}}})",
       "Bone index out of range in: m"},
      {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
           "skins": {"default": {"s": {"m": {"type": "skinnedmesh", "path": "head", "uvs": [0, 0],
                                             "vertices": [9, 0, 0, 0, 1], "triangles": []}}}}})",
       "Bone count out of range in: m"},
      {"{\"bones\": [}", "Invalid skeleton JSON: }"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Read(c.text), nullptr) << c.text;
    // One reader serves all the cases, so a message left over from the case before would fail
    // here.
    EXPECT_EQ(reader->error, c.error) << c.text;
  }
}

// The read succeeds and still sets the error. With two slots, s1 at 1 plus 5 lands outside the
// draw order. In the next case the targets 0 and 1 are both free and in range, so what is refused
// is listing s1 ahead of s0: offsets must follow slot order.
TEST_F(SkeletonDataRead, AFaultInsideAnAnimationDropsOnlyThatAnimation) {
  const std::string prefix = R"({"bones": [{"name": "a"}], "slots": [{"name": "s0", "bone": "a"},
      {"name": "s1", "bone": "a"}], "events": {"e": {}}, "animations": {"good": {}, "bad": )";
  struct Case {
    const char* animation;
    const char* error;
  } cases[] = {
      {R"({"bones": {"nobone": {}}})", "Bone not found: nobone"},
      {R"({"slots": {"s0": {"colour": []}}})", "Invalid timeline type for a slot: colour"},
      {R"({"bones": {"a": {"spin": []}}})", "Invalid timeline type for a bone: spin"},
      {R"({"events": [{"name": "nope"}]})", "Event not found: nope"},
      {R"({"drawOrder": [{"offsets": [{"slot": "s1", "offset": 5}]}]})", "Invalid draw order offset: s1"},
      {R"({"drawOrder": [{"offsets": [{"slot": "s1", "offset": -1}, {"slot": "s0", "offset": 1}]}]})",
       "Invalid draw order offset: s0"},
      {R"({"bones": {"a": {"rotate": [{"time": 2}, {"time": 1}]}}})", "Frame times out of order in: bad"},
      {R"({"ffd": {"default": {}}})", "Skin not found: default"},
  };
  for (const Case& c : cases) {
    // The prefix leaves the animations object and the document open; "}}" closes both.
    ASSERT_NE(Read(prefix + c.animation + "}}"), nullptr) << c.animation;
    EXPECT_EQ(reader->error, c.error) << c.animation;
    ASSERT_EQ(data->animations.size(), 1u) << c.animation;
    EXPECT_EQ(data->animations[0]->name, "good");
  }
}

}  // namespace
