// Backgrounds: "BGND" records through the writer and the reader (version 1, version 2 with and
// without tile-set fields), malformed records, and the background table's adds, copies and
// assignments.
#include <gtest/gtest.h>

#include <string>

#include "Files/Background/Background.h"
#include "Files/Background/BackgroundTable.h"
#include "Files/Graphics/TexturePage.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/LoadGame.h"
#include "Support/GameDataTestSupport.h"
#include "tools/DataWriter/GraphicsChunks.h"
#include "tools/RunSupport/TempFolder.h"

namespace {

using DataWriter::BackgroundRecord;
using DataWriter::CDataWriter;
using DataWriter::CPageEntryLinks;

// Writes a small game data image in memory with the data writer and loads it with the real reader,
// so each test checks both sides of the format. The tables, header and error text are global, so
// they are reset around each test.
class BackgroundTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Background_Clear();
    GameHeader_Reset();
    LoadGame_ClearError();
  }
  void TearDown() override {
    Background_FreeAll();
    GameHeader_Reset();
    TexturePage_Reset();
  }
  // A header, the backgrounds, and two page entries: 64 x 48 and 8 x 8 full images.
  bool Load(const std::vector<BackgroundRecord>& backgrounds, bool version2 = false) {
    CPageEntryLinks links;
    CDataWriter w;
    DataWriter::GameHeader header;
    header.major = version2 ? 2 : 1;
    // The major version here and the version2 flag given to WriteBGND must agree, or the reader
    // would take the records for the other layout.
    w.Chunk("GEN8", [&](CDataWriter& c) { DataWriter::WriteGEN8(c, header); });
    // The backgrounds are written before the page entries they refer to, so links goes to both
    // writers to join each record to its entry's offset.
    w.Chunk("BGND", [&](CDataWriter& c) { DataWriter::WriteBGND(c, backgrounds, links, version2); });
    w.Chunk("TPAG", [&](CDataWriter& c) {
      DataWriter::TexturePageEntry big, small;
      big.boundingWidth = 64;
      big.boundingHeight = 48;
      small.boundingWidth = small.boundingHeight = 8;
      DataWriter::WriteTPAG(c, {big, small}, &links);
    });
    m_data = w.Finish();
    m_links = links;
    // The header is loaded first because Background_Load gets only its own chunk and no version. A
    // failed header stops the load there.
    return GEN8_Load(ChunkOf(m_data, "GEN8")) && Background_Load(ChunkOf(m_data, "BGND"));
  }
  // Loaded backgrounds keep page entry pointers into these bytes, so the vector must not be
  // changed or resized while they are in use.
  std::vector<uint8_t> m_data;
  CPageEntryLinks m_links;
};

// The entry is an index into the two page entries Load() writes: 0 is 64 x 48, 1 is 8 x 8, and -1
// means no entry.
BackgroundRecord Background(const char* name, int32_t entry) {
  BackgroundRecord b;
  b.name = name;
  b.pageEntry = entry;
  return b;
}

TEST_F(BackgroundTableTest, Version1RecordsRoundTrip) {
  BackgroundRecord sky = Background("bg_sky", 0);
  sky.transparent = true;
  sky.preload = true;
  // An absent record still takes up a slot: the count is 3, index 1 does not exist, and "bg_none"
  // stays at index 2.
  BackgroundRecord missing;
  missing.present = false;
  ASSERT_TRUE(Load({sky, missing, Background("bg_none", -1)})) << LoadGame_LastError();
  ASSERT_EQ(Background_Count(), 3);
  const CBackground* const b = Background_Data(0);
  EXPECT_STREQ(Background_Name(0), "bg_sky");
  EXPECT_EQ(b->transparent, 1);
  EXPECT_EQ(b->smooth, 0);
  EXPECT_EQ(b->preload, 1);
  // The link's offset counts from the start of the data, so this shows that the background points
  // at the entry in place and not at a copy.
  EXPECT_EQ(b->pageEntry, reinterpret_cast<const CTexturePage*>(m_data.data() + m_links.OffsetOf(0)));
  EXPECT_EQ(b->width, 64) << "the size is the entry's full image";
  EXPECT_EQ(b->height, 48);
  // A loaded background has no texture of its own; GetTexture() gives a handle that leads back to
  // its page entry.
  EXPECT_EQ(b->textureId, -1);
  EXPECT_EQ(TexturePage_FromHandle(b->GetTexture()), b->pageEntry);
  EXPECT_FALSE(Background_Exists(1));
  // No page entry: 0 x 0.
  EXPECT_EQ(Background_Data(2)->width, 0);
  EXPECT_EQ(Background_Data(2)->height, 0);
  EXPECT_EQ(Background_Data(2)->GetTexture(), -1);
  EXPECT_EQ(Background_Find("bg_none"), 2);
  // Names are matched with regard to case.
  EXPECT_EQ(Background_Find("BG_NONE"), -1);
}

TEST_F(BackgroundTableTest, Version2RecordsReadTileFieldsOnlyAboveOne) {
  BackgroundRecord tiles = Background("tiles", 1);
  // A word of 2 makes the tile fields part of the record. The plain record below has 1, so its
  // tile words stay 0 and its tile data null.
  tiles.version2Word = 2;
  tiles.tileWords = {1, 2, 3, 4, 5, 6, 7};
  // 99 is none of the values expected below, so it would show up if the reader took this word for
  // one of its neighbours.
  tiles.unread52 = 99;
  tiles.tileWords2 = {8, 9};
  tiles.tileData = {0xDE, 0xAD, 0xBE, 0xEF};
  BackgroundRecord plain = Background("plain", 1);
  plain.version2Word = 1;
  ASSERT_TRUE(Load({tiles, plain}, true)) << LoadGame_LastError();
  const CBackground* const t = Background_Data(0);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(t->tileWords[i], i + 1) << i;
  EXPECT_EQ(t->tileWords2[0], 8);
  EXPECT_EQ(t->tileWords2[1], 9);
  ASSERT_NE(t->tileData, nullptr);
  EXPECT_EQ(t->tileData[0], 0xDE);
  EXPECT_EQ(Background_Data(1)->tileWords[0], 0);
  EXPECT_EQ(Background_Data(1)->tileData, nullptr);
  EXPECT_EQ(Background_Data(1)->width, 8);
}

TEST_F(BackgroundTableTest, MalformedRecordsAreRefusedNamingTheChunk) {
  // The chunk is put together by hand, since a bad offset is needed where Load() would link a real
  // page entry.
  CDataWriter w;
  w.Chunk("BGND", [](CDataWriter& c) {
    const std::vector<DataWriter::Slot> slots = c.OffsetList(2);
    c.PatchHere(slots[0]);
    c.String("odd");
    c.U32(0);
    c.U32(0);
    c.U32(0);
    c.U32(0x7FFFFFFF);  // page entry offset outside the data
    // The second record's own offset is out of range too, yet the error text expected below is the
    // one for the first record's page entry, 0x7FFFFFFF or 2147483647.
    c.Patch(slots[1], 0xFFFFFFF0);
  });
  m_data = w.Finish();
  EXPECT_FALSE(Background_Load(ChunkOf(m_data, "BGND")));
  EXPECT_EQ(std::string(LoadGame_LastError()),
            "LOADGAME: [BGND] a background names a texture page entry at offset 2147483647 outside the game data");
}

TEST_F(BackgroundTableTest, AddsCopiesAndAssignments) {
  ASSERT_TRUE(Load({Background("a", 0), Background("b", 1)}));
  TempFolder folder;
  // Makes the temporary folder the game's folder for the file calls below. The path is global, so
  // it is put back once they are done.
  File_SetGameFilePath(folder.At("data.win").c_str());
  EXPECT_EQ(Background_Add(folder.At("missing.png").c_str(), false, false, true), -1);
  EXPECT_EQ(Background_AddAlpha(folder.At("missing.png").c_str(), true), -1);
  EXPECT_EQ(Background_Add(nullptr, false, false, true), -1);
  EXPECT_EQ(Background_Count(), 2) << "nothing added";
  EXPECT_FALSE(Background_Replace(0, folder.At("missing.png").c_str(), false, false, true));
  // Index 5 is outside the two-entry table, while the call before it names a real background and
  // fails on the file.
  EXPECT_FALSE(Background_Replace(5, folder.At("missing.png").c_str(), false, false, true));
  File_SetGameFilePath(nullptr);
  LoadSave_ResetForTest();

  const int32_t copy = Background_Duplicate(0);
  ASSERT_EQ(copy, 2);
  // The name of a background made at run time is a fixed prefix followed by its slot index, here
  // 2.
  EXPECT_STREQ(Background_Name(2), "__newbackground2");
  EXPECT_EQ(Background_Data(2)->width, 64);
  // The copy shares the page entry pointer of its source.
  EXPECT_EQ(Background_Data(2)->pageEntry, Background_Data(0)->pageEntry);
  EXPECT_EQ(Background_Duplicate(7), -1);

  // Assigning replaces the picture but not the name: "b" goes from 8 to 64 wide.
  EXPECT_TRUE(Background_Assign(1, 0));
  EXPECT_STREQ(Background_Name(1), "b") << "dest keeps its name";
  EXPECT_EQ(Background_Data(1)->width, 64);
  EXPECT_FALSE(Background_Assign(1, 9)) << "a source that does not exist";
  // With three slots the last valid index is 2, so assigning to 3 fails and does not grow the
  // table.
  EXPECT_FALSE(Background_Assign(3, 0)) << "dest outside the table";

  // Deleting empties the slot without moving the others, so indexes held elsewhere keep their
  // meaning. A second delete finds nothing and returns false.
  EXPECT_TRUE(Background_Delete(0));
  EXPECT_FALSE(Background_Delete(0));
  EXPECT_EQ(Background_Count(), 3) << "the slot stays";
  EXPECT_TRUE(Background_Assign(0, 1)) << "an empty dest gets a background";
  EXPECT_TRUE(Background_Exists(0));
  // Slot 0 has been filled again by now, so the new background goes to the end, at index 3.
  EXPECT_EQ(Background_AddEmpty(), 3);
  EXPECT_STREQ(Background_Name(3), "__newbackground3");
}

}  // namespace
