#pragma once
// Shared ground of the JSON and secure-map suites: the file and "ds_" built-ins registered, a save
// area of the test's own, empty container tables, and a readable form of a map's contents that
// follows nested maps and lists.
#include <gtest/gtest.h>

#include <string>

#include "Files/Function/FileBuiltinCallFixture.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Support/DataStructuresHandles.h"
#include "Files/Support/DataStructuresList.h"
#include "Files/Support/DataStructuresMap.h"
#include "Support/DataStructuresTestSupport.h"

class JsonBuiltinTest : public FileBuiltinTest {
 protected:
  void SetUp() override {
    FileBuiltinTest::SetUp();
    int id = -1;
    if (!Code_Function_Find("ds_map_create", &id)) InitDSFunctions();
    ds_test::StartClean();
  }
  void TearDown() override {
    ds_test::ReleaseAllContainers();
    FileBuiltinTest::TearDown();
  }

  static double NewMap() { return builtin_test::R("ds_map_create", {}); }
  static std::string Encode(double map) { return builtin_test::S("json_encode", {map}); }

  // Live maps in the table.
  static int LiveMaps() {
    int live = 0;
    for (int32_t i = 0; i < g_DsMapTable.count; ++i) live += g_DsMapTable.slots[i] != nullptr;
    return live;
  }

  // "map{key=value, ...}" in iteration order and "list[...]", following marks; other cells as
  // ds_test::Describe writes them.
  static std::string Contents(const ScriptValue& cell) {
    if ((cell.kind & 0xFFFFu) == 0 && (cell.kind & DS_NESTED_MAP)) {
      const CDS_Map* const map = g_DsMapTable.Get(static_cast<int32_t>(cell.real));
      return map ? MapContents(*map) : "<dead map>";
    }
    if ((cell.kind & 0xFFFFu) == 0 && (cell.kind & DS_NESTED_LIST)) {
      const CDS_List* const list = g_DsListTable.Get(static_cast<int32_t>(cell.real));
      if (!list) return "<dead list>";
      std::string text = "list[";
      for (int32_t i = 0; i < list->Size(); ++i) text += (i ? ", " : "") + Contents(*list->GetItem(i));
      return text + "]";
    }
    return ds_test::Describe(cell);
  }
  static std::string MapContents(const CDS_Map& map) {
    std::string text = "map{";
    bool first = true;
    map.ForEach([&](const DsMapPair& pair) {
      text += (first ? "" : ", ") + ds_test::Describe(pair.key) + "=" + Contents(pair.value);
      first = false;
    });
    return text + "}";
  }
  static std::string MapContents(double handle) {
    const CDS_Map* const map = g_DsMapTable.Get(static_cast<int32_t>(handle));
    return map ? MapContents(*map) : "<no map>";
  }
};
