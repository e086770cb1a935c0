// The JSON conversion entry points other modules call: encoding into a caller's text, decoding
// into an existing map, lists from a member, and what the parse accepts around a value.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <string>

#include "Files/Support/Json.h"
#include "Platform/MemoryManager.h"
#include "Support/DataStructuresTestSupport.h"

namespace {

using namespace ds_test;

class JsonTest : public testing::Test {
 protected:
  void SetUp() override { StartClean(); }
  void TearDown() override { ReleaseAllContainers(); }
};

TEST_F(JsonTest, EncodeMapReplacesTheTextOnlyForALiveMap) {
  char* text = VM_StrDup("old");
  Json_EncodeMap(3, &text);
  EXPECT_STREQ(text, "old");
  const int32_t map = Json_DecodeToMap("{\"k\": \"v\"}", -1);
  ASSERT_GE(map, 0);
  Json_EncodeMap(map, &text);
  EXPECT_STREQ(text, "{ \"k\": \"v\" }");
  MEM_FREE(text);
}

TEST_F(JsonTest, DecodeIntoAnExistingMapAddsMembers) {
  const int32_t map = Json_DecodeToMap("{\"a\": 1}", -1);
  ASSERT_GE(map, 0);
  EXPECT_EQ(Json_DecodeToMap("{\"a\": 2, \"b\": [1]}", map), -1);
  const CDS_Map* const target = g_DsMapTable.Get(map);
  Held a("a");
  Held b("b");
  EXPECT_EQ(Describe(target->Find(*a)->value), "real 1");  // a present key keeps its value
  EXPECT_EQ(target->Find(*b)->value.kind, uint32_t{DS_NESTED_LIST});
  // Texts that are no object leave the map alone.
  for (const char* text : {"[1]", "3", "{", "", "{\"c\": 1} [2]"}) {
    EXPECT_EQ(Json_DecodeToMap(text, -1), -1) << text;
    EXPECT_EQ(Json_DecodeToMap(text, map), -1) << text;
  }
  EXPECT_EQ(target->Size(), 2);
}

TEST_F(JsonTest, ParseTakesOneValueWithSpaceAround) {
  const struct {
    const char* text;
    bool parsed;
  } cases[] = {
      {" \t\r\n{}\v\f ", true}, {"null", true},  {"12", true}, {"\"s\"", true},   {"[NaN, Infinity]", true},
      {"{} {}", false},         {"12 x", false}, {"", false},  {"\"open", false}, {"[1,", false},
  };
  for (const auto& c : cases) {
    json_object* value = nullptr;
    EXPECT_EQ(Json_Parse(c.text, &value), c.parsed) << c.text;
    json_object_put(value);
  }
  json_object* value = nullptr;
  EXPECT_FALSE(Json_Parse(nullptr, &value));
}

TEST_F(JsonTest, ListFromAMember) {
  json_object* object = nullptr;
  ASSERT_TRUE(Json_Parse("{\"items\": [1, null, {\"x\": null}], \"n\": 4}", &object));
  const int32_t list = Json_ArrayToNewList(object, "items");
  const CDS_List* const items = g_DsListTable.Get(list);
  ASSERT_EQ(items->Size(), 3);
  EXPECT_EQ(Describe(*items->GetItem(1)), "real 0");
  EXPECT_EQ(items->GetItem(2)->kind, uint32_t{DS_NESTED_MAP});
  EXPECT_EQ(g_DsMapTable.Get(static_cast<int32_t>(items->GetItem(2)->real))->Size(), 0);
  // A member that is missing or no array gives an empty list.
  EXPECT_EQ(g_DsListTable.Get(Json_ArrayToNewList(object, "n"))->Size(), 0);
  EXPECT_EQ(g_DsListTable.Get(Json_ArrayToNewList(object, "none"))->Size(), 0);
  json_object_put(object);
}

TEST_F(JsonTest, PointersAreWrittenAsText) {
  ScriptValue pointer = Undefined();
  pointer.kind = VALUE_PTR;
  pointer.ptr = reinterpret_cast<void*>(0x1234);
  json_object* const value = Json_ValueToJson(pointer);
  EXPECT_EQ(Json_ToText(value), "\"0x1234\"");
  json_object_put(value);
}

}  // namespace
