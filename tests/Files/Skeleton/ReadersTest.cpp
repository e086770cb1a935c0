// The skeletal runtime's JSON reader and texture atlas reader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Files/Skeleton/Atlas.h"
#include "Files/Skeleton/Extension.h"
#include "Files/Skeleton/Json.h"

namespace {

// Feeds small texts to the JSON parser and the atlas parser, exercises the allocation functions
// under them, and compares nodes, regions and blocks with fixed values. A parsed JSON root is
// freed with one call for its whole tree, and a refused text gives null. Two kinds of process-wide
// hooks let the tests look inside: counting allocators show whether blocks come back, and a fake
// host records page textures as they are made and disposed. Both are installed around a test and
// removed after it, since a hook left in place would reach later tests.
TEST(SkeletonJsonReader, NumbersGiveTruncatedIntsAndFloats) {
  // Leading space is skipped, and text after the first whole value is ignored.
  Json* const root = Json_Parse(" [1, 2.5, -3]trailing");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->type, JSON_ARRAY);
  EXPECT_EQ(root->size, 3);
  const int32_t ints[] = {1, 2, -3};
  const float floats[] = {1, 2.5f, -3};
  int i = 0;
  // Children are a linked list in document order. The int of 2.5 is cut to 2 while the float keeps
  // the fraction.
  for (const Json* c = root->child; c != nullptr; c = c->next, ++i) {
    EXPECT_EQ(c->valueInt, ints[i]);
    EXPECT_EQ(c->valueFloat, floats[i]);
  }
  Json_Free(root);
  // Beyond the int range clamps rather than overflowing.
  Json* const big = Json_Parse("[1e20, -1e20]");
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->child->valueInt, INT32_MAX);
  EXPECT_EQ(big->child->next->valueInt, INT32_MIN);
  Json_Free(big);
}

TEST(SkeletonJsonReader, StringEscapesBecomeUtf8) {
  // Raw literals hand the backslashes to the parser untouched. The pair d83d, de00 joins to
  // 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, which takes four bytes in UTF-8. An unknown escape
  // such as \q gives the letter itself.
  struct Case {
    const char* text;
    std::string bytes;
  } cases[] = {
      {R"("\u00e9")", "\xC3\xA9"},    {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {R"("a\n\t\"\q")", "a\n\t\"q"}, {R"("\ude00x")", "x"},  // a lone low surrogate writes nothing
      {R"("\ud83dx")", "x"},                                  // a high one without its low one neither
      {R"("\u0000y")", "y"},
  };
  for (const Case& c : cases) {
    Json* const root = Json_Parse(c.text);
    ASSERT_NE(root, nullptr) << c.text;
    EXPECT_EQ(std::string_view(root->valueString), c.bytes) << c.text;
    Json_Free(root);
  }
}

TEST(SkeletonJsonReader, FailuresPointAtTheFault) {
  // The offset is where reading could not go on. In {"a" 1} that is 5, where a colon should stand
  // once the space is skipped; in [1, 2 it is the closing zero byte. For a broken word or a lone
  // minus it is the start of the value.
  struct Case {
    const char* text;
    size_t at;
  } cases[] = {
      {"tru", 0}, {"{\"a\" 1}", 5}, {"[1, 2", 5}, {"[1 2]", 3},
      {"-", 0},   {"0x10", 1},  // no hexadecimal: the 'x' ends the number and the text is not a list
  };
  for (const Case& c : cases) {
    Json* const root = Json_Parse(c.text);
    // Offset 1 doubles as the mark of the one text that parses, so a failing text with its fault
    // at 1 does not fit this table.
    if (c.at == 1) {  // a whole value followed by other text parses
      ASSERT_NE(root, nullptr);
      EXPECT_EQ(root->valueInt, 0);
      Json_Free(root);
      continue;
    }
    EXPECT_EQ(root, nullptr) << c.text;
    // The position is a pointer into the caller's own text, so it can be compared with it
    // directly.
    EXPECT_EQ(Json_ErrorPosition(), c.text + c.at) << c.text;
  }
}

TEST(SkeletonJsonReader, LookUpsIgnoreCaseAndTakeTheFirst) {
  Json* const root = Json_Parse(R"({"Key": 1, "key": 2, "s": "x", "n": 5} rest)");
  ASSERT_NE(root, nullptr);
  // Both "Key" and "key" match, and the first in document order gives 1.
  EXPECT_EQ(Json_GetInt(root, "KEY", 0), 1);
  EXPECT_EQ(Json_GetInt(root, "missing", 7), 7);
  EXPECT_STREQ(Json_GetString(root, "S", "d"), "x");
  EXPECT_EQ(Json_GetString(root, "n", "d"), nullptr);  // present but not a string
  EXPECT_STREQ(Json_GetString(root, "none", "d"), "d");
  Json_Free(root);
  Json* const empty = Json_Parse("{} [1]");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->type, JSON_OBJECT);
  EXPECT_EQ(empty->size, 0);
  Json_Free(empty);
}

// Allocation hooks that count the runtime's blocks and can refuse the nth.
struct CountingHooks {
  // Static because the hooks are plain functions that are handed no object. The counts are
  // therefore shared, and only one instance may be alive at a time.
  static inline int allocations = 0, releases = 0, refuseAt = -1, debugCalls = 0;
  static inline bool sawFile = true;
  static void* Allocate(size_t size) {
    // The count goes up even when the request is refused. It starts at 0, so a refuseAt of -1
    // refuses nothing.
    if (allocations++ == refuseAt) return nullptr;
    return std::malloc(size);
  }
  static void Release(void* block) {
    ++releases;
    std::free(block);
  }
  static void* Debug(size_t size, const char* file, int line) {
    ++debugCalls;
    // Once false it stays false, so a single request without a proper source place is enough to
    // fail the check.
    sawFile = sawFile && file != nullptr && std::strstr(file, "Skeleton") != nullptr && line > 0;
    return Allocate(size);
  }
  // The counts outlive an instance, so each new one starts them afresh. This also resets refuseAt,
  // which therefore has to be set after construction.
  CountingHooks() {
    allocations = releases = debugCalls = 0;
    refuseAt = -1;
    sawFile = true;
    Extension_SetMalloc(Allocate);
    Extension_SetFree(Release);
  }
  ~CountingHooks() {
    Extension_SetDebugMalloc(nullptr);
    Extension_SetMalloc(nullptr);
    Extension_SetFree(nullptr);
  }
};

TEST(SkeletonAllocationHooks, EveryNodeAndStringComesFromTheHooksAndARefusalFailsTheParse) {
  constexpr const char* kText =
      R"({"a long key that leaves the short-string buffer": ["x", 1, {"b": "\u00e9"}], "c": null})";
  int needed = 0;
  {
    CountingHooks hooks;
    Json* const root = Json_Parse(kText);
    ASSERT_NE(root, nullptr);
    // The number is measured rather than fixed, so the loop below reaches each request of this
    // parse even if the parser's use of blocks changes.
    needed = CountingHooks::allocations;
    EXPECT_GE(needed, 7);  // six nodes and the long key at least
    Json_Free(root);
    EXPECT_EQ(CountingHooks::releases, needed);
    // The debug hook, when installed, takes the requests with their source place.
    Extension_SetDebugMalloc(CountingHooks::Debug);
    Json_Free(Json_Parse(kText));
    // The debug hook was not installed for the first parse, so this counts the second alone and
    // must match it request for request.
    EXPECT_EQ(CountingHooks::debugCalls, needed);
    EXPECT_TRUE(CountingHooks::sawFile);
  }
  // Refusing any one block fails the whole parse and releases what was built.
  for (int n = 0; n < needed; ++n) {
    CountingHooks hooks;
    CountingHooks::refuseAt = n;
    EXPECT_EQ(Json_Parse(kText), nullptr) << n;
    // The refused request is counted but gave no block. If the fourth request is refused and is
    // the last, 3 blocks must come back.
    EXPECT_EQ(CountingHooks::releases, CountingHooks::allocations - 1) << n;
  }
}

TEST(SkeletonAllocationHooks, ClearedBlocksAreZeroAndAnOverflowingCountFails) {
  auto* const block = static_cast<unsigned char*>(Extension_Calloc(3, 5, __FILE__, __LINE__));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(block[i], 0);
  Extension_Free(block);
  Extension_Free(nullptr);
  // The product does not fit in size_t, so the call must fail rather than return a block of the
  // wrapped size.
  EXPECT_EQ(Extension_Calloc(SIZE_MAX / 2, 3, __FILE__, __LINE__), nullptr);
}

TEST(SkeletonJsonReader, NestingIsBounded) {
  // The brackets are balanced, so depth is the only reason to refuse. The limit itself is not
  // pinned: it may lie anywhere from 100 up to below 100000.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_EQ(Json_Parse(deep.c_str()), nullptr);
  const std::string fine = std::string(100, '[') + std::string(100, ']');
  Json* const ok = Json_Parse(fine.c_str());
  EXPECT_NE(ok, nullptr);
  Json_Free(ok);
}

// Pages get the size a fake image would have, and count their disposals.
class FakeHost : public SkeletonHost {
 public:
  // Numbers the textures from 1 in the order made, so a disposal can be traced to its page. An
  // imageWidth of -1 stands for no image and leaves the page's size alone.
  void CreatePageTexture(AtlasPage* page, const char* path) override {
    paths.push_back(path);
    page->rendererObject = ++made;
    if (imageWidth >= 0 && page->width == 0) {  // an image replaces only a missing size here
      page->width = imageWidth;
      page->height = imageHeight;
    }
  }
  void DisposePageTexture(AtlasPage* page) override { disposed.push_back(page->rendererObject); }
  // These atlases come from memory, so reading a file is refused.
  bool ReadWholeFile(const char*, std::string*) override { return false; }
  int32_t imageWidth = -1, imageHeight = -1, made = 0;
  std::vector<std::string> paths;
  std::vector<int32_t> disposed;
};

class SkeletonAtlasReader : public ::testing::Test {
 protected:
  // The host is a member of the fixture, so it has to be unset before the fixture goes. A test
  // must free its atlas before that for the disposals to be recorded.
  void SetUp() override { Skeleton_SetHost(&host); }
  void TearDown() override { Skeleton_SetHost(nullptr); }
  Atlas* Read(const std::string& text, const char* folder = "") {
    return Atlas_ReadFromText(text.data(), static_cast<int64_t>(text.size()), folder, nullptr);
  }
  FakeHost host;
};

// The sides differ, 100 by 50, so a swap by rotation shows in the UVs.
constexpr const char* kRegion =
    "  rotate: %s\n  xy: 0, 0\n  size: 100, 50\n  orig: 100, 50\n  offset: 0, 0\n  index: -1\n";

std::string Region(const char* name, const char* rotate) {
  // The template is about 80 characters, so a short rotate value fits easily. A very long one
  // would be cut, and the keys after it lost.
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, kRegion, rotate);
  return std::string(name) + "\n" + buffer;
}

TEST_F(SkeletonAtlasReader, PagesAndRegionsReadWithTheirUVs) {
  // The blank line at the start is skipped. Those after the arm region end its page, so the next
  // name is read as a page and not as a region.
  const std::string text = "\nhero.png\nsize: 1000,500\nformat: RGBA8888\nfilter: MipMap,MipMap\nrepeat: xy\n" +
                           Region("arm", "true") + "\n\nsecond.png\nformat: RGB\nfilter: Foo,Bar\nrepeat: none\n" +
                           "leg\n  rotate: false\n  xy: 10, 20\n  size: 4, 4\n  split: 1, 2, 3, 4\n"
                           "  pad: 5, 6, 7, 8\n  orig: 8, 8\n  offset: 2, 2\n  index: 3";  // no newline at the end
  host.imageWidth = host.imageHeight = 0;  // the second page's image has no size: UVs stay finite
  Atlas* const atlas = Read(text, "dir");
  ASSERT_NE(atlas, nullptr);
  const AtlasPage* page = atlas->pages;
  EXPECT_EQ(page->name, "hero.png");
  EXPECT_EQ(page->format, ATLAS_RGBA8888);
  EXPECT_EQ(page->minFilter, ATLAS_MIPMAP_LINEAR_LINEAR);
  EXPECT_EQ(page->magFilter, ATLAS_MIPMAP_LINEAR_LINEAR);
  EXPECT_EQ(page->uWrap, 2);
  EXPECT_EQ(page->vWrap, 2);
  const AtlasPage* second = page->next;
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->format, ATLAS_RGBA8888);  // "RGB" begins three entries: the last wins
  EXPECT_EQ(second->minFilter, -1);
  EXPECT_EQ(second->magFilter, -1);
  EXPECT_EQ(second->uWrap, 0);
  // The folder is joined to each page name with a slash.
  EXPECT_EQ(host.paths, (std::vector<std::string>{"dir/hero.png", "dir/second.png"}));

  const AtlasRegion* const arm = Atlas_FindRegion(atlas, "arm");
  ASSERT_NE(arm, nullptr);
  EXPECT_TRUE(arm->rotate);
  // A rotated region takes up 50 by 100 of the page instead of 100 by 50: u2 is 50 / 1000 = 0.05
  // and v2 is 100 / 500 = 0.2.
  EXPECT_FLOAT_EQ(arm->u, 0);
  EXPECT_FLOAT_EQ(arm->v, 0);
  EXPECT_FLOAT_EQ(arm->u2, 0.05f);
  EXPECT_FLOAT_EQ(arm->v2, 0.2f);
  EXPECT_EQ(arm->index, -1);
  const AtlasRegion* const leg = Atlas_FindRegion(atlas, "leg");
  ASSERT_NE(leg, nullptr);
  EXPECT_EQ(leg->page, second);
  EXPECT_TRUE(leg->hasSplits && leg->hasPads);
  EXPECT_EQ(leg->pads[3], 8);
  EXPECT_EQ(leg->originalWidth, 8);
  EXPECT_EQ(leg->offsetX, 2);
  EXPECT_EQ(leg->index, 3);
  // Dividing by the page's size of 0 would give infinity or NaN, so 0 is expected instead.
  EXPECT_EQ(leg->u, 0.0f);
  EXPECT_EQ(leg->v2, 0.0f);
  // Unlike the JSON keys, region names must match in case.
  EXPECT_EQ(Atlas_FindRegion(atlas, "Arm"), nullptr);
  Atlas_Free(atlas);
  // Freeing the atlas disposes its pages in the order they were made.
  EXPECT_EQ(host.disposed, (std::vector<int32_t>{1, 2}));
}

TEST_F(SkeletonAtlasReader, ARegionReachingPastTheIntRangeGivesFiniteUVs) {
  // The far edge, place plus size, is past the int range (found by the skeleton fuzzer).
  Atlas* const atlas = Read(
      "p.png\nsize: 100,100\nformat: Alpha\nfilter: Linear,Linear\nrepeat: none\n"
      "r\n  rotate: false\n  xy: 2147483647, -2147483648\n  size: 10, -10\n  orig: 1, 1\n  offset: 0, 0\n  index: "
      "-1\n");
  ASSERT_NE(atlas, nullptr);
  // 2147483647 + 10 and -2147483648 - 10 do not fit in int32_t, where signed overflow is
  // undefined, so the sum has to be made in a wider type.
  EXPECT_FLOAT_EQ(atlas->regions->u2, 2147483657.0f / 100);
  EXPECT_FLOAT_EQ(atlas->regions->v2, -2147483658.0f / 100);
  Atlas_Free(atlas);
}

TEST_F(SkeletonAtlasReader, WrapsAndAPageWithoutSize) {
  // An axis named in the value gets 2 and the other one 1. With neither x nor y named, both are 0.
  struct Case {
    const char* repeat;
    int32_t u, v;
  } cases[] = {{"x", 2, 1}, {"y", 1, 2}, {"xy", 2, 2}, {"no", 0, 0}, {"", 0, 0}};
  for (const Case& c : cases) {
    // Without a size line the page takes its size from the host, so the texture must be created
    // before the region's UVs are worked out.
    host.imageWidth = 200;
    host.imageHeight = 100;
    Atlas* const atlas =
        Read(std::string("p.png\nformat: Alpha\nfilter: Linear,Nearest\nrepeat: ") + c.repeat + "\n" + Region("r", ""));
    ASSERT_NE(atlas, nullptr) << c.repeat;
    EXPECT_EQ(atlas->pages->uWrap, c.u) << c.repeat;
    EXPECT_EQ(atlas->pages->vWrap, c.v) << c.repeat;
    // The filter pair names the minifying filter first, then the magnifying one.
    EXPECT_EQ(atlas->pages->minFilter, ATLAS_LINEAR);
    EXPECT_EQ(atlas->pages->magFilter, ATLAS_NEAREST);
    EXPECT_TRUE(atlas->regions->rotate);         // an empty value counts as true
    EXPECT_FLOAT_EQ(atlas->regions->u2, 0.25f);  // from the image's size: 50 / 200
    Atlas_Free(atlas);
  }
}

TEST_F(SkeletonAtlasReader, AStructuralFaultFailsTheWholeAtlasAndDisposesItsPages) {
  const std::string good =
      "a.png\nsize: 10,10\nformat: Alpha\nfilter: Linear,Linear\nrepeat: none\n" + Region("r", "false") + "\n";
  // Each fault sits in a second page, after a complete first one that already has its texture. The
  // faults include a pair with one value, as in "xy: 5", and a key without its colon, as in
  // "format Alpha".
  const std::string faults[] = {
      good +
          "b.png\nsize: 10,10\nformat: Alpha\nfilter: Linear,Linear\nrepeat: none\nbad\n  rotate: false\n"
          "  xy: 5\n  size: 1, 1\n  orig: 1, 1\n  offset: 0, 0\n  index: 0\n",
      good + "b.png\nformat Alpha\n",
      good + "b.png\nformat: Alpha\nfilter: Linear\nrepeat none\n",
      good + "b.png\nformat: Alpha\nfilter: Linear\nrepeat: none\nr\n  rotate: false\n  xy: 1, 1\n  size: 1\n",
      good +
          "b.png\nformat: Alpha\nfilter: Linear\nrepeat: none\nr\n  rotate: false\n  xy: 1, 1\n  size: 1, 1\n"
          "  orig: 1, 1\n  offset: 0, 0\n  index 0\n",
  };
  for (const std::string& text : faults) {
    // One host serves all the texts, so the numbering and the list start over for each.
    host.made = 0;
    host.disposed.clear();
    EXPECT_EQ(Read(text), nullptr) << text;
    ASSERT_EQ(host.disposed.size(), 2u) << text;  // every page made so far, with a texture or not
    // Only the first page's number is the same for all texts, since b.png can fail before its
    // texture is made.
    EXPECT_EQ(host.disposed[0], 1) << text;
  }
}

}  // namespace
