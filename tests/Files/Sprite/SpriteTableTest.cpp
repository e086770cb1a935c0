// Sprites: "SPRT" records through the writer and the reader (plain, extended and version-2 forms,
// masks, page entries), malformed records, and the sprite table: the name map (growth, names
// sharing one hash, deletes), adds that fail, copies and assignments.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "Files/Graphics/TexturePage.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/LoadGame.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"
#include "Platform/HashString.h"
#include "Support/GameDataTestSupport.h"
#include "tools/DataWriter/GraphicsChunks.h"
#include "tools/RunSupport/TempFolder.h"

namespace {

using DataWriter::CDataWriter;
using DataWriter::CPageEntryLinks;
using DataWriter::SpriteRecord;

// Two names whose MurmurHash3 values agree in their low 31 bits.
constexpr const char* kSameHashA = "spr_64232";
constexpr const char* kSameHashB = "spr_73307";

class SpriteTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Sprite_FreeAll();
    GameHeader_Reset();
    LoadGame_ClearError();
  }
  void TearDown() override {
    Sprite_FreeAll();
    GameHeader_Reset();
    TexturePage_Reset();
    LoadGame_ClearError();
  }

  // A container of a header (major version 2 for version-2 data), the sprites and four page
  // entries; the header and the sprites are read.
  bool Load(const std::vector<SpriteRecord>& sprites, bool version2 = false) {
    CPageEntryLinks links;
    CDataWriter w;
    DataWriter::GameHeader header;
    header.major = version2 ? 2 : 1;
    w.Chunk("GEN8", [&](CDataWriter& c) { DataWriter::WriteGEN8(c, header); });
    w.Chunk("SPRT", [&](CDataWriter& c) { DataWriter::WriteSPRT(c, sprites, links, version2); });
    w.Chunk("TPAG",
            [&](CDataWriter& c) { DataWriter::WriteTPAG(c, std::vector<DataWriter::TexturePageEntry>(4), &links); });
    m_data = w.Finish();
    m_links = links;
    return GEN8_Load(ChunkOf(m_data, "GEN8")) && Sprite_Load(ChunkOf(m_data, "SPRT"));
  }
  // The address of page entry i in the loaded data.
  const CTexturePage* EntryAddress(int32_t i) {
    return reinterpret_cast<const CTexturePage*>(m_data.data() + m_links.OffsetOf(i));
  }
  // n sprites named s0, s1, ...
  bool LoadNamed(int n) {
    std::vector<SpriteRecord> sprites(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) sprites[i].name = "s" + std::to_string(i);
    return Load(sprites);
  }

  std::vector<uint8_t> m_data;
  CPageEntryLinks m_links;
};

SpriteRecord Sprite(const char* name) {
  SpriteRecord s;
  s.name = name;
  return s;
}

// ---- The record ----

TEST_F(SpriteTableTest, RecordsRoundTrip) {
  SpriteRecord plain = Sprite("spr_player");
  plain.width = 32;
  plain.height = 32;
  plain.bboxLeft = 1;
  plain.bboxTop = 2;
  plain.bboxRight = 30;
  plain.bboxBottom = 29;
  plain.transparent = false;
  plain.smooth = true;
  plain.preload = false;
  plain.bboxMode = 2;
  plain.precise = false;
  plain.xOrigin = 16;
  plain.yOrigin = 16;
  plain.frames = {2, -1, 0};
  plain.masks = {std::vector<uint8_t>(32 * 4, 0xAA)};
  SpriteRecord extended = Sprite("spr_empty");
  extended.extended = true;
  SpriteRecord missing;
  missing.present = false;
  ASSERT_TRUE(Load({plain, missing, extended})) << LoadGame_LastError();

  ASSERT_EQ(Sprite_Count(), 3);
  const CSprite* const s = Sprite_Data(0);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(Sprite_Name(0), "spr_player");
  EXPECT_STREQ(s->name, "spr_player");
  EXPECT_EQ(s->index, 0);
  EXPECT_EQ(s->width, 32);
  EXPECT_EQ(s->height, 32);
  // Stored left, right, bottom, top: read into their places.
  EXPECT_EQ(s->bbox.left, 1);
  EXPECT_EQ(s->bbox.top, 2);
  EXPECT_EQ(s->bbox.right, 30);
  EXPECT_EQ(s->bbox.bottom, 29);
  EXPECT_EQ(s->transparent, 0);
  EXPECT_EQ(s->smooth, 1);
  EXPECT_EQ(s->preload, 0);
  EXPECT_EQ(s->bboxMode, 2);
  EXPECT_EQ(s->precise, 0);
  EXPECT_EQ(s->boundingRadius, 23) << "sqrt(512) = 22.63, rounded up";
  EXPECT_EQ(s->kind, SPRITE_BITMAP);
  ASSERT_EQ(s->frameCount, 3);
  EXPECT_EQ(s->pageEntries[0], EntryAddress(2));
  EXPECT_EQ(s->pageEntries[1], nullptr);
  EXPECT_EQ(s->pageEntries[2], EntryAddress(0));
  EXPECT_EQ(s->dataMaskCount, 1);
  ASSERT_NE(s->dataMasks, nullptr);
  EXPECT_EQ(s->dataMasks[0], 0xAA);
  // The frame's texture for scripts: the handle of its entry, the frame taken modulo the count.
  EXPECT_EQ(TexturePage_FromHandle(s->GetTexture(0)), EntryAddress(2));
  EXPECT_EQ(TexturePage_FromHandle(s->GetTexture(-1)), EntryAddress(0));

  EXPECT_FALSE(Sprite_Exists(1));
  EXPECT_STREQ(Sprite_Name(1), "<undefined>");
  EXPECT_EQ(Sprite_Data(1), nullptr);
  // Extended form in version-1 data: no frames, the next word is the mask count.
  ASSERT_TRUE(Sprite_Exists(2));
  EXPECT_EQ(Sprite_Data(2)->frameCount, 0);
  EXPECT_EQ(Sprite_Data(2)->dataMaskCount, 0);
  EXPECT_EQ(Sprite_Data(2)->GetTexture(0), -1);
  EXPECT_EQ(Sprite_Find("spr_empty"), 2);
}

TEST_F(SpriteTableTest, Version2RecordsCarrySpeedAndFrameCount) {
  SpriteRecord extended = Sprite("spr_v2");
  extended.extended = true;
  extended.playbackSpeed = 12.5f;
  extended.frames = {1, 3};
  SpriteRecord plainNoFrames = Sprite("spr_none");
  ASSERT_TRUE(Load({extended, plainNoFrames}, true)) << LoadGame_LastError();
  ASSERT_TRUE(GameHeader_Version2Mode());
  const CSprite* const s = Sprite_Data(0);
  EXPECT_EQ(s->playbackSpeed, 12.5f);
  ASSERT_EQ(s->frameCount, 2);
  EXPECT_EQ(s->pageEntries[1], EntryAddress(3));
  EXPECT_EQ(Sprite_Data(1)->frameCount, 0);
  EXPECT_EQ(Sprite_Data(1)->playbackSpeed, 30.0f);
}

TEST_F(SpriteTableTest, MalformedRecordsAreRefusedNamingTheChunk) {
  struct Case {
    const char* name;
    std::function<void(SpriteRecord&)> change;
    const char* message;
  };
  const Case cases[] = {
      {"negative size", [](SpriteRecord& s) { s.width = -4; }, "LOADGAME: [SPRT] a sprite record at offset"},
      {"negative frame count", [](SpriteRecord& s) { s.frameCountOverride = -7; }, "has -7 frames"},
      {"frames beyond the data", [](SpriteRecord& s) { s.frameCountOverride = 100000; },
       "a sprite's frame list at offset"},
      {"masks beyond the data",
       [](SpriteRecord& s) {
         s.width = 4000;
         s.height = 4000;
         s.masks = {std::vector<uint8_t>(4)};
       },
       "1 collision masks of 4000 x 4000 pixels do not fit in the game data"},
      {"mask size that overflows",
       [](SpriteRecord& s) {
         s.width = 2000000000;
         s.height = 2000000000;
         s.masks = {std::vector<uint8_t>(4), std::vector<uint8_t>(4)};
       },
       "2 collision masks of 2000000000 x 2000000000 pixels do not fit"},
      {"unknown kind",
       [](SpriteRecord& s) {
         s.extended = true;
         s.kind = 7;
       },
       "is of kind 7"},
  };
  for (const Case& c : cases) {
    LoadGame_ClearError();
    SpriteRecord s = Sprite("bad");
    c.change(s);
    EXPECT_FALSE(Load({s})) << c.name;
    EXPECT_NE(std::string(LoadGame_LastError()).find(c.message), std::string::npos)
        << c.name << ": " << LoadGame_LastError();
    EXPECT_EQ(std::string(LoadGame_LastError()).rfind("LOADGAME: [SPRT] ", 0), 0u) << c.name;
  }

  // A frame offset that names no place for an entry.
  CDataWriter w;
  w.Chunk("SPRT", [](CDataWriter& c) {
    const std::vector<DataWriter::Slot> slots = c.OffsetList(1);
    c.PatchHere(slots[0]);
    c.String("odd");
    for (int i = 0; i < 13; ++i) c.I32(i == 0 || i == 1 ? 1 : 0);  // width 1, height 1, the rest 0
    c.I32(1);                                                      // one frame
    c.U32(0xFFFFFFF0);                                             // outside the data
    c.I32(0);                                                      // no masks
  });
  m_data = w.Finish();
  LoadGame_ClearError();
  EXPECT_FALSE(Sprite_Load(ChunkOf(m_data, "SPRT")));
  EXPECT_NE(
      std::string(LoadGame_LastError()).find("frame 0 of a sprite names a texture page entry at offset 4294967280"),
      std::string::npos)
      << LoadGame_LastError();
}

// ---- The table and its name map ----

TEST_F(SpriteTableTest, NamesSharingOneHashNeverAnswerForEachOther) {
  ASSERT_EQ(HashString(kSameHashA) & 0x7FFFFFFF, HashString(kSameHashB) & 0x7FFFFFFF);
  ASSERT_TRUE(Load({Sprite(kSameHashA), Sprite(kSameHashB), Sprite("other")}));
  EXPECT_EQ(Sprite_Find(kSameHashA), 0);
  EXPECT_EQ(Sprite_Find(kSameHashB), 1);
  EXPECT_EQ(Sprite_Find("spr_never"), -1);
  EXPECT_EQ(Sprite_Find(nullptr), -1);
  ASSERT_TRUE(Sprite_Delete(0));
  EXPECT_EQ(Sprite_Find(kSameHashA), -1) << "a deleted sprite's name is gone";
  EXPECT_EQ(Sprite_Find(kSameHashB), 1) << "its neighbour on the probe path stays";
  EXPECT_EQ(Sprite_Count(), 3) << "the slot stays";
  EXPECT_FALSE(Sprite_Delete(0));
}

TEST_F(SpriteTableTest, ANameSharedBySpritesFindsTheLowest) {
  ASSERT_TRUE(Load({Sprite("twin"), Sprite("x"), Sprite("twin")}));
  EXPECT_EQ(Sprite_Find("twin"), 0);
  ASSERT_TRUE(Sprite_Delete(0));
  EXPECT_EQ(Sprite_Find("twin"), 2) << "the other sprite of that name takes it over";
}

TEST_F(SpriteTableTest, NameMapGrowsPastItsThreshold) {
  // The map keeps its size across reloads; it doubles when an insertion finds the count above
  // 80 % of the size (threshold 102 of 128).
  const int32_t size = Sprite_NameMapSize();
  ASSERT_GE(size, kSpriteNameMapStartSize);
  const int32_t threshold = static_cast<int32_t>(static_cast<float>(size) * 0.8f);
  for (int32_t i = 0; i <= threshold; ++i) Sprite_AddEmpty();
  EXPECT_EQ(Sprite_NameMapSize(), size) << "count " << threshold + 1 << " is not yet above it when inserted";
  Sprite_AddEmpty();
  EXPECT_EQ(Sprite_NameMapSize(), 2 * size);
  for (int32_t i = 0; i < threshold + 2; ++i) {
    EXPECT_EQ(Sprite_Find(("__newsprite" + std::to_string(i)).c_str()), i);
  }
  Sprite_FreeAll();
  EXPECT_EQ(Sprite_NameMapSize(), 2 * size) << "emptied at its present size";
  EXPECT_EQ(Sprite_Find("__newsprite0"), -1);
}

TEST_F(SpriteTableTest, FailedAddsChangeNothing) {
  ASSERT_TRUE(LoadNamed(153));
  TempFolder folder;
  File_SetGameFilePath(folder.At("data.win").c_str());
  folder.Write("present.png", "not an image");

  const int32_t mapSize = Sprite_NameMapSize();
  EXPECT_EQ(Sprite_Add(folder.At("missing.png").c_str(), 1, false, true, false, true, 0, 0), -1);
  EXPECT_EQ(Sprite_Add(nullptr, 1, false, true, false, true, 0, 0), -1);
  // A file that is there but does not load also gives its slot and its map entry back.
  EXPECT_EQ(Sprite_Add(folder.At("present.png").c_str(), 1, false, true, false, true, 0, 0), -1);
  EXPECT_EQ(Sprite_AddAlpha(folder.At("missing.png").c_str(), 1, false, true, 0, 0), -1);
  EXPECT_EQ(Sprite_Count(), 153);
  EXPECT_EQ(Sprite_Find("__newsprite153"), -1);
  EXPECT_EQ(Sprite_NameMapSize(), mapSize);
  EXPECT_FALSE(Sprite_Replace(0, folder.At("missing.png").c_str(), 1, false, true, false, true, 0, 0));
  EXPECT_FALSE(Sprite_Replace(153, folder.At("present.png").c_str(), 1, false, true, false, true, 0, 0));

  // The next add takes index 153 and its name.
  EXPECT_EQ(Sprite_AddEmpty(), 153);
  EXPECT_STREQ(Sprite_Name(153), "__newsprite153");
  EXPECT_EQ(Sprite_Find("__newsprite153"), 153);
  File_SetGameFilePath(nullptr);
  LoadSave_ResetForTest();
}

// No device here, so a duplicate cannot read its pages back and shares them, as an assignment
// does (SpriteLoadTest reads them back on the recording device).
TEST_F(SpriteTableTest, DuplicateAndAssignShareTheDataPages) {
  SpriteRecord s = Sprite("spr_source");
  s.width = 20;
  s.height = 10;
  s.xOrigin = 3;
  s.frames = {1, 2};
  ASSERT_TRUE(Load({s, Sprite("spr_dest")}));

  const int32_t copy = Sprite_Duplicate(0);
  ASSERT_EQ(copy, 2);
  EXPECT_STREQ(Sprite_Name(copy), "__newsprite2");
  EXPECT_EQ(Sprite_Find("__newsprite2"), 2);
  const CSprite* const c = Sprite_Data(copy);
  EXPECT_EQ(c->index, 2);
  EXPECT_STREQ(c->name, "__newsprite2");
  EXPECT_EQ(c->width, 20);
  EXPECT_EQ(c->xOrigin, 3);
  EXPECT_EQ(c->pageEntries, Sprite_Data(0)->pageEntries);
  EXPECT_EQ(c->pageEntriesOwned, 0);
  EXPECT_EQ(Sprite_Duplicate(9), -1);

  // Assign: the destination keeps its index and name; an empty slot gets a sprite.
  ASSERT_TRUE(Sprite_Assign(1, 0));
  EXPECT_STREQ(Sprite_Data(1)->name, "spr_dest");
  EXPECT_EQ(Sprite_Data(1)->index, 1);
  EXPECT_EQ(Sprite_Data(1)->frameCount, 2);
  EXPECT_EQ(Sprite_Find("spr_dest"), 1);
  ASSERT_TRUE(Sprite_Delete(1));
  ASSERT_TRUE(Sprite_Assign(1, 0));
  EXPECT_TRUE(Sprite_Exists(1));
  EXPECT_FALSE(Sprite_Assign(3, 0)) << "dest outside the table";
  EXPECT_FALSE(Sprite_Assign(0, 7)) << "no source";
  EXPECT_EQ(Sprite_Count(), 3);
}

TEST_F(SpriteTableTest, BoundsFollowTheBoxMode) {
  CSprite s;
  s.width = 10;
  s.height = 6;
  s.frameCount = 1;
  s.transparent = 0;
  s.SetBBoxMode(BBOX_FULL);
  EXPECT_EQ(s.bbox.right, 9);
  EXPECT_EQ(s.bbox.bottom, 5);
  s.SetBoundingBox(1, 1, 2, 2);
  EXPECT_EQ(s.bbox.left, 0) << "only the manual mode takes a box";
  s.SetBBoxMode(BBOX_MANUAL);
  s.SetBoundingBox(1, 1, 2, 2);
  EXPECT_EQ(s.bbox.left, 1);
  s.SetBBoxMode(3);
  EXPECT_EQ(s.bboxMode, BBOX_MANUAL) << "modes above 2 are ignored";
  EXPECT_EQ(CSprite::BoundingRadius(32, 32, 16, 16), 23);
  EXPECT_EQ(CSprite::BoundingRadius(10, 0, 0, 0), 10);
  EXPECT_EQ(CSprite::BoundingRadius(INT32_MAX, INT32_MAX, -INT32_MAX, 0), INT32_MAX) << "held at the largest radius";
}

}  // namespace
