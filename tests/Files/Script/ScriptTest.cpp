// The script table read from a "SCPT" chunk: empty slots, names, lookups and damaged chunks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Files/Script/Script.h"

namespace {

// Game data holding the named scripts (null: an empty slot) and a "SCPT" payload at its end.
struct Chunk {
  std::vector<uint8_t> data;
  size_t payload = 0;

  explicit Chunk(const std::vector<const char*>& names) {
    // Eight zero bytes come first so that no record can sit at offset 0, which in the offset table
    // marks an empty slot.
    data.assign(8, 0);
    std::vector<uint32_t> records;
    for (size_t i = 0; i < names.size(); ++i) {
      if (!names[i]) {
        records.push_back(0);
        continue;
      }
      const uint32_t nameAt = static_cast<uint32_t>(data.size());
      data.insert(data.end(), names[i], names[i] + std::strlen(names[i]) + 1);
      // A record starts right after its name and holds two words, the name's offset and the slot
      // number, both written below. For {"a"} the name is at 8, the record at 10 and the payload
      // at 18.
      records.push_back(static_cast<uint32_t>(data.size()));
      Put(nameAt);
      Put(static_cast<uint32_t>(i));
    }
    payload = data.size();
    Put(static_cast<uint32_t>(names.size()));
    for (uint32_t record : records) Put(record);
  }
  void Put(uint32_t word) {
    const size_t at = data.size();
    // The names leave the end of the data unaligned, so the word is copied in as bytes rather than
    // stored through a pointer.
    data.resize(at + 4);
    std::memcpy(&data[at], &word, 4);
  }
  bool Load() const {
    return Script_ReadChunk(data.data() + payload, static_cast<int64_t>(data.size() - payload), data.data(),
                            static_cast<int64_t>(data.size()));
  }
};

class ScriptTest : public ::testing::Test {
 protected:
  // The table is global and outlives a test, so it is dropped here.
  void TearDown() override { Script_DeleteTable(); }
};

TEST_F(ScriptTest, EmptySlotsAndNames) {
  ASSERT_TRUE(Chunk({"first", nullptr, "third"}).Load());
  EXPECT_EQ(Script_Count(), 3);
  EXPECT_TRUE(Script_IsValid(0));
  EXPECT_FALSE(Script_IsValid(1));
  EXPECT_TRUE(Script_IsValid(2));
  EXPECT_FALSE(Script_IsValid(3));
  EXPECT_FALSE(Script_IsValid(-1));
  EXPECT_STREQ(Script_NameOf(0), "first");
  EXPECT_STREQ(Script_NameOf(1), "<undefined>");
  EXPECT_STREQ(Script_NameOf(3), "<undefined>");
  EXPECT_EQ(Script_At(1), nullptr);
  // The record's second word comes back as the code index; here it equals the slot, 2.
  EXPECT_EQ(Script_At(2)->m_codeIndex, 2);
  EXPECT_EQ(Script_IndexOf("third"), 2);
  EXPECT_EQ(Script_IndexOf("Third"), -1);
}

TEST_F(ScriptTest, ALaterScriptOfTheSameNameWins) {
  ASSERT_TRUE(Chunk({"twin", "other", "twin"}).Load());
  EXPECT_EQ(Script_IndexOf("twin"), 2);
}

TEST_F(ScriptTest, DamagedChunksAreRefusedWithAnEmptyTable) {
  Chunk outside({"a"});
  // The count takes the payload's first four bytes, so this is the low byte of the only offset: 10
  // becomes 240, while the data is 26 bytes long.
  outside.data[outside.payload + 4] = 0xF0;  // the record offset points past the data
  EXPECT_FALSE(outside.Load());
  EXPECT_EQ(Script_Count(), 0);

  Chunk counted({"a"});
  // The top byte of the count turns 1 into 0x7F000001.
  counted.data[counted.payload + 3] = 0x7F;  // a count the payload cannot hold
  EXPECT_FALSE(counted.Load());
  EXPECT_EQ(Script_Count(), 0);
}

}  // namespace
