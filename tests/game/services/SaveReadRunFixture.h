#pragma once
// One run of the save reading over untrusted bytes, inside a running game whose controller has
// made its tables: the bytes become the saved file, the title screen's load is asked and its
// event delivered, and the data is made ready (from the file, or from the legacy file and the
// defaults). Whatever the bytes, the tables must end holding only what the menus can use: text
// keys, finite real values, whole star counts from 0 to 3. The first broken rule is returned
// ("" when all hold). Shared by the fuzz target and the replay of its kept inputs.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/game/services/SaveFixture.h"

namespace save_test {

inline std::string BrokenEntry(int table, const char* name) {
  const gm::Value map = Global(table);
  const double size = Builtin("ds_map_size", {map}).Real();
  gm::Value key = Builtin("ds_map_find_first", {map});
  for (double i = 0; i < size; ++i) {
    const gm::Value value = Builtin("ds_map_find_value", {map, key});
    if (!key.IsString()) return std::string(name) + ": a key that is not a text";
    if (!value.IsReal() || !std::isfinite(value.Real())) return std::string(name) + ": " + key.Text() + " is no number";
    if (table == kGlobal_starTable &&
        (value.Real() < 0 || value.Real() > 3 || value.Real() != std::floor(value.Real()))) {
      return std::string(name) + ": " + key.Text() + " is no star count";
    }
    key = Builtin("ds_map_find_next", {map, key});
  }
  return "";
}

inline std::string SaveReadRun_Once(const uint8_t* data, size_t size) {
  // A fresh start of both directions, on the one buffer the game makes once.
  const gm::Value buffer = Global(kGlobal_fileBuffer);
  Script(kEntry_ozl_Script_UserData_Reset);
  Script(kEntry_ozl_Script_FileIO_Initialize);
  SetGlobal(kGlobal_fileBuffer, buffer);
  WriteFile(SaveFile(), std::string(reinterpret_cast<const char*>(data), size));
  Script(kEntry_ozl_Script_UserData_ProcessLoad);
  DeliverFileEvents();
  DeliverFileEvents();
  Script(kEntry_ozl_Script_UserData_ProcessLoad);
  if (!Script(kEntry_ozl_Script_UserData_IsReady).True()) return "the data is not ready";
  const struct {
    int table;
    const char* name;
  } kTables[] = {{kGlobal_pointsTable, "points"}, {kGlobal_timeTable, "time"},     {kGlobal_scoreTable, "score"},
                 {kGlobal_starTable, "star"},     {kGlobal_unlockTable, "unlock"}, {kGlobal_variableTable, "variable"}};
  for (const auto& table : kTables) {
    const std::string broken = BrokenEntry(table.table, table.name);
    if (!broken.empty()) return broken;
  }
  return "";
}

}  // namespace save_test
