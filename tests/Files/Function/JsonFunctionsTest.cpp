// "json_encode" and "json_decode": the exact text written for each kind of value and for nested
// maps and lists, the maps built from JSON text with their marks and handles, the "default"
// results for texts that are not objects, and malformed, deep and cyclic input.
#include <json-c/json.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "Files/Code/Array.h"
#include "Files/Support/Json.h"
#include "JsonFixture.h"

namespace {

using builtin_test::Call;
using builtin_test::CValue;
using builtin_test::R;
using builtin_test::S;
using ds_test::Held;

class JsonFunctionsTest : public JsonBuiltinTest {};

ScriptValue Kind(uint32_t kindWord, double real) {
  ScriptValue value = ds_test::Real(real);
  value.kind = kindWord;
  return value;
}

TEST_F(JsonFunctionsTest, EncodeOfTwoMembersIsByteExact) {
  const double map = NewMap();
  Call("ds_map_add", {map, "a", 1});
  Call("ds_map_add", {map, "b", "x"});
  // Written out by hand: b before a (the map walks its buckets in key-hash order), a space inside
  // each brace, reals with six decimals.
  EXPECT_EQ(Encode(map), "{ \"b\": \"x\", \"a\": 1.000000 }");
  EXPECT_EQ(Encode(NewMap()), "{ }");
}

TEST_F(JsonFunctionsTest, EncodeWritesEachKindOfValue) {
  const struct {
    const char* name;
    ScriptValue value;
    const char* text;
  } cases[] = {
      {"real", ds_test::Real(-2.5), "-2.500000"},
      {"int32", ds_test::Int32(-7), "-7"},
      {"int64 past 32 bits stays whole", ds_test::Int64((int64_t{1} << 32) + 5), "4294967301"},
      {"int64 lowest", ds_test::Int64(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
      {"bool", ds_test::Bool(true), "true"},
      {"bool false", ds_test::Bool(false), "false"},
      {"undefined", ds_test::Undefined(), "{ }"},
      {"NaN", ds_test::Real(std::nan("")), "NaN"},
      {"infinity", ds_test::Real(-HUGE_VAL), "-Infinity"},
      {"unknown flag in the kind word", Kind(0x01000000u, 1), "null"},
      {"marked map that does not exist", Kind(DS_NESTED_MAP, 40), "null"},
      {"marked list that does not exist", Kind(DS_NESTED_LIST, 40), "null"},
      {"vec3", Kind(VALUE_VEC3, 0), "null"},
  };
  for (const auto& c : cases) {
    const double map = NewMap();
    Held key("v");
    g_DsMapTable.Get(static_cast<int32_t>(map))->Add(*key, c.value);
    EXPECT_EQ(Encode(map), std::string("{ \"v\": ") + c.text + " }") << c.name;
  }
}

TEST_F(JsonFunctionsTest, EncodeEscapesStrings) {
  const double map = NewMap();
  Call("ds_map_add", {map, "s", "tab\t/slash\x01\b\n\r\"\\ \x1f\x7f\xc3\xa9"});
  EXPECT_EQ(Encode(map), "{ \"s\": \"tab\\t\\/slash\\u0001\\b\\n\\r\\\"\\\\ \\u001f\x7f\xc3\xa9\" }");
}

TEST_F(JsonFunctionsTest, EncodeMemberNames) {
  const double map = NewMap();
  Call("ds_map_add", {map, 3.9, "a"});
  EXPECT_EQ(Encode(map), "{ \"3\": \"a\" }");
  Call("ds_map_clear", {map});
  Call("ds_map_add", {map, -2.5, "b"});
  EXPECT_EQ(Encode(map), "{ \"-2\": \"b\" }");
  // The real 1 and the text "1" name one member.
  Call("ds_map_add", {map, 1, "real"});
  Call("ds_map_add", {map, "1", "text"});
  const std::string text = Encode(map);
  EXPECT_EQ(text.find("\"1\""), text.rfind("\"1\"")) << text;
  // A key with no name (undefined) is left out.
  Held key;
  g_DsMapTable.Get(static_cast<int32_t>(map))->Add(*key, ds_test::Real(5));
  EXPECT_EQ(Encode(map).find("5.000000"), std::string::npos);
}

TEST_F(JsonFunctionsTest, EncodeFollowsMarksIntoNestedListsAndMaps) {
  const double outer = NewMap();
  const double list = R("ds_list_create", {});
  const double inner = NewMap();
  Call("ds_list_add", {list, 1});
  Call("ds_list_add", {list, "two"});
  Call("ds_list_add", {list, inner});
  Call("ds_list_mark_as_map", {list, 2});
  Call("ds_map_add", {inner, "k", 5});
  Call("ds_map_add_list", {outer, "l", list});
  EXPECT_EQ(Encode(outer), "{ \"l\": [ 1.000000, \"two\", { \"k\": 5.000000 } ] }");
  // The same real added without a mark is a number.
  const double plain = NewMap();
  Call("ds_map_add", {plain, "l", list});
  EXPECT_EQ(Encode(plain), "{ \"l\": " + std::to_string(static_cast<int>(list)) + ".000000 }");
  // An empty list.
  Call("ds_list_clear", {list});
  EXPECT_EQ(Encode(outer), "{ \"l\": [ ] }");
}

TEST_F(JsonFunctionsTest, EncodeFlattensArrays) {
  Held array;
  for (const auto& [index, real] : {std::pair{0, 1.0}, {1, 2.0}, {kArrayRowStride, 3.0}}) {
    const ScriptValue cell = ds_test::Real(real);
    Variable_WriteIndexed(array.get(), &cell, index);
  }
  const double map = NewMap();
  Held key("a");
  g_DsMapTable.Get(static_cast<int32_t>(map))->Add(*key, *array);
  EXPECT_EQ(Encode(map), "{ \"a\": [ 1.000000, 2.000000, 3.000000 ] }");
}

TEST_F(JsonFunctionsTest, EncodeOfNoMapIsEmptyText) {
  const double map = NewMap();
  Call("ds_map_destroy", {map});
  for (double handle : {-1.0, map, 99.0}) {
    const CValue result = Call("json_encode", {handle});
    EXPECT_EQ(result.Kind(), uint32_t(VALUE_STRING));
    EXPECT_EQ(result.Text(), "") << handle;
  }
  EXPECT_TRUE(NothingReported());
}

TEST_F(JsonFunctionsTest, CyclesAreWrittenAsNull) {
  const double map = NewMap();
  Call("ds_map_add_map", {map, "self", map});
  EXPECT_EQ(Encode(map), "{ \"self\": null }");
  const double list = R("ds_list_create", {});
  Call("ds_list_add", {list, list});
  Call("ds_list_mark_as_list", {list, 0});
  const double holder = NewMap();
  Call("ds_map_add_list", {holder, "l", list});
  EXPECT_EQ(Encode(holder), "{ \"l\": [ null ] }");
}

TEST_F(JsonFunctionsTest, DecodeBuildsNestedMapsAndLists) {
  const char* const text =
      "{\"m\": {\"k\": [1, \"two\", true, null, {\"z\": 2.5}]}, \"n\": null, \"f\": false, \"s\": \"A\\u0042\\n\"}";
  const double map = R("json_decode", {text});
  ASSERT_GE(map, 0);
  EXPECT_EQ(MapContents(map),
            "map{string \"s\"=string \"AB\n\", string \"f\"=real 0, string \"m\"=map{string \"k\"=list[real 1, "
            "string \"two\", real 1, real 0, map{string \"z\"=real 2.5}]}}");
  // Encoded again it is the same document, numbers now doubles.
  json_object* const written = json_tokener_parse(Encode(map).c_str());
  json_object* const expected =
      json_tokener_parse("{\"m\": {\"k\": [1.0, \"two\", 1.0, 0.0, {\"z\": 2.5}]}, \"f\": 0.0, \"s\": \"AB\\n\"}");
  EXPECT_TRUE(json_object_equal(written, expected)) << Encode(map);
  json_object_put(written);
  json_object_put(expected);
}

TEST_F(JsonFunctionsTest, DecodeOfOtherTextsHoldsThemUnderDefault) {
  const struct {
    const char* text;
    const char* contents;  // null: -1
  } cases[] = {
      {" { \"a\" : 1 } ", "map{string \"a\"=real 1}"},
      {"[1, 2]", "map{string \"default\"=list[real 1, real 2]}"},
      {"  [ ]\n", "map{string \"default\"=list[]}"},
      {"hello", "map{string \"default\"=string \"hello\"}"},
      {"", "map{string \"default\"=string \"\"}"},
      {"   ", "map{string \"default\"=string \"   \"}"},
      {"[1, 2", "map{string \"default\"=string \"[1, 2\"}"},
      {"{", "map{string \"default\"=string \"{\"}"},
      // Any other text is the inside of a JSON string: its escapes are read...
      {"a\\nb", "map{string \"default\"=string \"a\nb\"}"},
      {"\\\"q\\\" \\u0041\\t\\\\", "map{string \"default\"=string \"\"q\" A\t\\\"}"},
      // ...and a quote that is not escaped, or a bad escape, makes no map: no text adds members.
      {"say \"hi\"", nullptr},
      {"x\", \"evil\": \"y", nullptr},
      {"bad \\q escape", nullptr},
      {"ends in \\", nullptr},
      // An object or array is the first complete one; what follows it is ignored.
      {"{\"a\":1}}", "map{string \"a\"=real 1}"},
      {"{\"a\": 1} {\"b\": 2}", "map{string \"a\"=real 1}"},
      {"{}x}", "map{}"},
      {"[1], \"x\": [2]", "map{string \"default\"=list[real 1]}"},
      // An object text that does not parse is read as a string like any other text.
      {"{a:1}", "map{string \"default\"=string \"{a:1}\"}"},
      {" {a: 1}\n", "map{string \"default\"=string \" {a: 1}\n\"}"},
      {"{\"a\": [1, }", nullptr},
      {"{\"a\": \"\\q\"}", nullptr},
      // An array text that does not parse makes no map.
      {"[1, 2}]", nullptr},
  };
  for (const auto& c : cases) {
    const int before = LiveMaps();
    const double map = R("json_decode", {c.text});
    if (!c.contents) {
      EXPECT_EQ(map, -1) << c.text;
      EXPECT_EQ(LiveMaps(), before) << c.text;
      continue;
    }
    EXPECT_EQ(MapContents(map), c.contents) << c.text;
  }
  EXPECT_EQ(MapContents(R("json_decode", {2.5})), "map{string \"default\"=string \"2.50\"}");
  EXPECT_EQ(MapContents(R("json_decode", {-1.0 / 3})), "map{string \"default\"=string \"-0.33\"}");
}

TEST_F(JsonFunctionsTest, DecodeKeepsLargeIntegersWhole) {
  const double map = R("json_decode", {"{\"big\": 9007199254740993, \"low\": -9223372036854775808, \"n\": 5}"});
  EXPECT_EQ(MapContents(map),
            "map{string \"low\"=int64 -9223372036854775808, string \"n\"=real 5, string \"big\"=int64 "
            "9007199254740993}");
  const std::string text = Encode(map);
  EXPECT_NE(text.find("\"big\": 9007199254740993"), std::string::npos) << text;
  EXPECT_NE(text.find("\"low\": -9223372036854775808"), std::string::npos) << text;
}

TEST_F(JsonFunctionsTest, NestedHandlesAreLowerThanTheirHolders) {
  for (int i = 0; i < 3; ++i) NewMap();
  for (int i = 0; i < 2; ++i) R("ds_list_create", {});
  const double map = R("json_decode", {"{\"a\": {\"b\": {}}, \"l\": [[7]]}"});
  EXPECT_EQ(map, 5);
  const CDS_Map* const outer = g_DsMapTable.Get(5);
  Held a("a");
  Held l("l");
  const double aHandle = outer->Find(*a)->value.real;
  Held b("b");
  const double bHandle = g_DsMapTable.Get(static_cast<int32_t>(aHandle))->Find(*b)->value.real;
  EXPECT_EQ(bHandle, 3);
  EXPECT_EQ(aHandle, 4);
  const double lHandle = outer->Find(*l)->value.real;
  EXPECT_EQ(g_DsListTable.Get(static_cast<int32_t>(lHandle))->GetItem(0)->real, 2);
  EXPECT_EQ(lHandle, 3);
}

TEST_F(JsonFunctionsTest, DeepNestingRoundTripsUpToTheLimitAndIsRefusedBeyond) {
  const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  // The outer map is one level, so kJsonMaxDepth - 1 arrays fit.
  const double map = R("json_decode", {nested(kJsonMaxDepth - 1).c_str()});
  ASSERT_GE(map, 0);
  std::string text = "{ \"default\": ";
  for (int i = 1; i < kJsonMaxDepth - 1; ++i) text += "[ ";
  text += "[ ]";
  for (int i = 1; i < kJsonMaxDepth - 1; ++i) text += " ]";
  text += " }";
  EXPECT_EQ(Encode(map), text);
  const double again = R("json_decode", {text.c_str()});
  EXPECT_EQ(Encode(again), text);

  const int before = LiveMaps();
  EXPECT_EQ(R("json_decode", {nested(kJsonMaxDepth + 1).c_str()}), -1);
  EXPECT_EQ(LiveMaps(), before);
  // An object too deep to read is a text like any other: one without quotes is held as it is.
  const std::string deepObject = "{" + nested(100000) + "}";
  const double held = R("json_decode", {deepObject.c_str()});
  EXPECT_TRUE(MapContents(held) == "map{string \"default\"=string \"" + deepObject + "\"}")
      << MapContents(held).substr(0, 80);
}

}  // namespace
