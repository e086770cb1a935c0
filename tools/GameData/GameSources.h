#pragma once
// The game's generated sources: the compiled function table with a not-built stub for every
// script and event that game/ does not define, the creation codes (one template instance per
// code id over one settings table), the reference lists in order of first use, the link record's
// filler and the assembler file that links the data file into the program.
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "tools/GameData/CodeTable.h"
#include "tools/GameData/GameDescription.h"

namespace GameData {

// Each generated file's name and text.
using GeneratedFiles = std::map<std::string, std::string>;

// What the game's own sources say of themselves: the functions they define (a line that starts
// with the return type and the name: "void ozl_..." or "ScriptValue* ozl_..."), the built-ins and
// built-in variables they name (g_builtin_NAME, g_variable_NAME), each under the function whose
// body names it, and the variables they reach by slot (kSlot_NAME of instances, kGlobal_NAME of
// the global object).
struct GameSourceScan {
  GameSourceScan() = default;
  GameSourceScan(std::set<std::string> definedNames) : defined(std::move(definedNames)) {}  // NOLINT: tests
  std::set<std::string> defined;
  std::vector<ReferenceUse> uses;  // function empty: named outside any function (after all others)
  std::set<std::string> instanceVariables, globalVariables;
};

// Scans every .cpp and .h below the folder, in path order.
GameSourceScan ScanGameSources(const std::filesystem::path& gameFolder);

// dataFile is the absolute path the assembler includes; dataSize its length in bytes.
GeneratedFiles GenerateSources(const GameDescription& game, const CodeTable& table,
                               const std::vector<RoomDescription>& rooms, const GameSourceScan& sources,
                               const std::filesystem::path& dataFile, size_t dataSize);

// Writes each file that is new or changed (an unchanged file keeps its time, so nothing rebuilds).
void WriteIfChanged(const std::filesystem::path& file, const std::string& text);

}  // namespace GameData
