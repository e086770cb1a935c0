// The instruction format's tables and the readers of the bytecode chunks. Bytecode is untrusted
// input: the readers refuse code that would make the interpreter read or jump outside a unit,
// and reference chains that would patch bytes outside an instruction's operand.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Console.h"
#include "Files/Code/Function.h"
#include "Files/Code/Variable.h"
#include "Files/Runner/Error.h"
#include "Files/Runner/GameChunk.h"
#include "Files/VM/VM.h"
#include "Files/VM/VMState.h"
#include "Files/Variable/BuiltinVariable.h"

namespace {

constexpr uint8_t kRemap[32] = {0,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                20, 21, 21, 21, 21, 21, 21, 22, 23, 24, 25, 26, 27, 28, 29, 31};

constexpr VMGameCode& g_game = g_vmModule.game;

uint32_t ReadU32(const uint8_t* at) {
  uint32_t value;
  std::memcpy(&value, at, 4);
  return value;
}

// One code entry's place inside the container.
struct EntryPlace {
  uint32_t nameOffset = 0;
  uint32_t codeAt = 0;  // container offset of the code block
  uint32_t length = 0;
  uint32_t entry = 0;  // where the unit starts inside the block
  uint16_t locals = 0, args = 0;
};

bool EntryAt(uint32_t index, EntryPlace* place) {
  if (index >= g_game.codeCount || !g_game.data) return false;
  const uint32_t at = ReadU32(g_game.codeList + 4 * index);
  const uint64_t header = g_game.version > 14 ? 20 : 8;
  if (at == 0 || at + header > g_game.dataSize) return false;
  place->nameOffset = ReadU32(g_game.data + at);
  place->length = ReadU32(g_game.data + at + 4);
  if (g_game.version > 14) {
    place->locals = static_cast<uint16_t>(ReadU32(g_game.data + at + 8) & 0xFFFF);
    place->args = static_cast<uint16_t>(ReadU32(g_game.data + at + 8) >> 16);
    int32_t relative;
    std::memcpy(&relative, g_game.data + at + 12, 4);
    place->codeAt = static_cast<uint32_t>(static_cast<int64_t>(at) + 12 + relative);
    place->entry = ReadU32(g_game.data + at + 16);
  } else {
    place->codeAt = at + 8;
    place->entry = 0;
  }
  if (static_cast<uint64_t>(place->codeAt) + place->length > g_game.dataSize) return false;
  return place->entry <= place->length;
}

void BuildOperandStarts() {
  if (g_game.startsBuilt) return;
  g_game.startsBuilt = true;
  g_game.operandStarts.clear();
  for (uint32_t i = 0; i < g_game.codeCount; ++i) {
    EntryPlace place;
    if (!EntryAt(i, &place)) continue;
    const uint8_t* code = g_game.data + place.codeAt;
    for (uint32_t at = 0; at + 4 <= place.length;) {
      const uint32_t word = ReadU32(code + at);
      const uint32_t length = static_cast<uint32_t>(VM_InstructionLength(word));
      if (at + length > place.length) break;
      if (length > 4) g_game.operandStarts.push_back(place.codeAt + at);
      at += length;
    }
  }
  std::sort(g_game.operandStarts.begin(), g_game.operandStarts.end());
  g_game.operandStarts.erase(std::unique(g_game.operandStarts.begin(), g_game.operandStarts.end()),
                             g_game.operandStarts.end());
}

bool IsOperandStart(uint32_t offset) {
  return std::binary_search(g_game.operandStarts.begin(), g_game.operandStarts.end(), offset);
}

// Walks a chain of `count` references from `first`, writing each operand by `write`; false with
// the failing offset when a link leaves the code or lands off an instruction with an operand.
// The container offset of every operand written goes to *patched.
template <typename Write>
bool WalkChain(const CGameChunk& chunk, const char* name, uint32_t count, uint32_t first,
               std::vector<uint32_t>* patched, Write write) {
  BuildOperandStarts();
  uint32_t at = first;
  for (uint32_t n = 0; n < count; ++n) {
    if (!IsOperandStart(at)) {
      return chunk.Fail("the references of %s reach offset %u, which is no instruction with an operand",
                        name ? name : "<no name>", at);
    }
    uint8_t* operand = chunk.Data() + at + 4;
    patched->push_back(at + 4);
    const int64_t distance = write(operand);
    at = static_cast<uint32_t>(static_cast<int64_t>(at) + distance);
  }
  return true;
}

// Where the debug side file places an offset of a code entry, as reports show it (" at UNIT
// (FILE, line N) - TEXT\n"); "" when the side file has no lines for the entry.
std::string SourceLineOf(uint32_t codeIndex, const char* name, uint32_t offset) {
  EntryPlace place;
  if (!EntryAt(codeIndex, &place)) return "";
  const VMBuffer code(nullptr, static_cast<int32_t>(place.length), 0, 0, 0);
  VMBuffer* lines = nullptr;
  const char* source = nullptr;
  if (!VM_UnitDebugInfo(static_cast<int>(codeIndex), &code, &lines, &source)) return "";
  const std::string where = VM_DescribeSourceLine(name, lines, source, static_cast<int32_t>(offset));
  delete lines;
  return where;
}

// The same for an offset in the container: the first code entry whose code holds it.
std::string SourceLineAt(uint32_t containerOffset) {
  for (uint32_t i = 0; i < g_game.codeCount; ++i) {
    EntryPlace place;
    if (!EntryAt(i, &place) || containerOffset < place.codeAt || containerOffset - place.codeAt >= place.length)
      continue;
    const uint32_t nameAt = place.nameOffset;
    const char* const name =
        nameAt >= 4 && nameAt < g_game.dataSize ? reinterpret_cast<const char*>(g_game.data + nameAt) : nullptr;
    return SourceLineOf(i, name, containerOffset - place.codeAt);
  }
  return "";
}

// A unit the check refuses ends the load as an unknown name does: the report, then the end of
// the process (a launched game requests its own end instead, and its load fails here). The check
// names the offset it refuses ("... at offset N"): with the side file's lines the report names the
// source line too.
bool RefuseUnit(const CGameChunk& chunk, uint32_t codeIndex, const char* name, const char* problem) {
  std::string where;
  if (const char* const at = std::strstr(problem, "at offset ")) {
    where = SourceLineOf(codeIndex, name, static_cast<uint32_t>(std::strtoul(at + 10, nullptr, 10)));
  }
  char text[1024];
  std::snprintf(text, sizeof text, "Error on load\ncode unit %s: %s\n%s", name ? name : "<no name>", problem,
                where.c_str());
  Error_Show(text, true);
  Error_EndAfterFatal(1);
  const std::string line = where.empty() ? "" : "\n" + where.substr(0, where.size() - 1);
  return chunk.Fail("code unit %s: %s%s", name ? name : "<no name>", problem, line.c_str());
}

// The fatal report of a name the engine lacks, with the source line of its first reference.
void ReportUnknownName(const char* what, const char* name, uint32_t count, uint32_t first) {
  const std::string where = count > 0 ? SourceLineAt(first) : "";
  char text[1024];
  std::snprintf(text, sizeof text, "Error on load\nUnable to find %s %s\n%s", what, name, where.c_str());
  Error_Show(text, true);
  Error_EndAfterFatal(1);
}

// Checks code entry `index` as its words lie now; a unit the check refuses ends the load.
bool CheckEntry(const CGameChunk& chunk, uint32_t index) {
  EntryPlace place;
  const char* name = nullptr;
  if (!EntryAt(index, &place)) return chunk.Fail("code entry %u lies outside the game data", index);
  if (!chunk.String(place.nameOffset, &name)) return chunk.Fail("code entry %u has a bad name", index);
  const uint8_t* const code = chunk.Data() + place.codeAt;
  char problem[160];
  const int locals = g_game.version > 14 ? std::max(g_game.maxLocals, static_cast<int>(place.locals)) : -1;
  const int globals = g_game.version > 14 ? g_game.globalCount : -1;
  if (place.entry % 4 != 0) {
    std::snprintf(problem, sizeof problem, "entry offset %u off a word", place.entry);
    return RefuseUnit(chunk, index, name, problem);
  }
  if (!VM_CheckCode(code, place.length, g_game.stringCount, locals, globals, problem, sizeof problem, place.entry)) {
    return RefuseUnit(chunk, index, name, problem);
  }
  return true;
}

// A reference chain writes its operands into the code, after "CODE" may have checked it: every
// entry whose words hold a patched operand is checked again as it will run. Before "CODE" is
// read nothing is checked yet, and its own check sees the patched words.
bool CheckPatchedEntries(const CGameChunk& chunk, std::vector<uint32_t>* patched) {
  if (!g_game.codeChecked || patched->empty()) return true;
  std::sort(patched->begin(), patched->end());
  for (uint32_t i = 0; i < g_game.codeCount; ++i) {
    EntryPlace place;
    if (!EntryAt(i, &place)) continue;
    // An operand word at p covers p to p + 3.
    const auto hit = std::lower_bound(patched->begin(), patched->end(), place.codeAt > 3 ? place.codeAt - 3 : 0);
    if (hit == patched->end() || *hit >= static_cast<uint64_t>(place.codeAt) + place.length) continue;
    if (!CheckEntry(chunk, i)) return false;
  }
  return true;
}

}  // namespace

void Code_RemapOpcodes(uint8_t* code, uint32_t length) {
  for (uint32_t at = 0; at + 4 <= length;) {
    uint32_t word = ReadU32(code + at);
    const uint32_t instructionLength = static_cast<uint32_t>(VM_InstructionLength(word));
    const uint32_t old = word >> 24;
    const uint32_t remapped = kRemap[old & 0x1F];
    word = (word & 0x00FFFFFFu) | (((old & 0xE0) | remapped) << 24);
    if (remapped == VMOP_SET) word = (word & 0xFFFF00FFu) | (((old & 0x1F) - 16) << 8);
    std::memcpy(code + at, &word, 4);
    at += instructionLength;
  }
}

namespace {

// The tables a unit's operands name, for CheckBlock; null checks none of them.
struct OperandTables {
  uint32_t stringCount;
  int localCount, globalCount;
};

bool CheckBlock(const uint8_t* code, uint32_t length, const OperandTables* tables, char* problem, int capacity,
                uint32_t entry, int64_t resumeAt, VMStackFacts* facts) {
  const auto say = [&](const char* what, uint32_t at) {
    std::snprintf(problem, static_cast<size_t>(capacity), "%s at offset %u", what, at);
    return false;
  };
  if (length % 4 != 0) return say("code length not a whole number of words", length);
  std::vector<uint8_t> starts(length / 4 + 1, 0);
  for (uint32_t at = 0; at < length;) {
    const uint32_t word = ReadU32(code + at);
    const uint32_t next = at + static_cast<uint32_t>(VM_InstructionLength(word));
    if (next > length) return say("code past its length", at);
    starts[at / 4] = 1;
    at = next;
  }
  starts[length / 4] = 1;  // a branch to the end ends the unit
  const int builtinCount = tables ? Variable_BuiltIn_Count() : 0;
  for (uint32_t at = 0; at < length;) {
    const uint32_t word = ReadU32(code + at);
    const uint32_t handler = (word >> 24) & 0x1F;
    const uint32_t type1 = (word >> 16) & 0xF;
    const bool hasOperand = (word & 0x40000000u) != 0 && VM_OperandSize(type1) > 0;
    if (VM_CanJump(word)) {
      const int64_t target = static_cast<int64_t>(at) + VM_BranchOffset(word);
      if (target < 0 || target > length || target % 4 != 0 || !starts[static_cast<size_t>(target / 4)]) {
        return say("branch target off an instruction start", at);
      }
    }
    if (hasOperand && tables) {
      const uint32_t operand = ReadU32(code + at + 4);
      if (handler == VMOP_PUSH && type1 == VM_STRING && operand >= tables->stringCount) {
        return say("string index past the string table", at);
      }
      if (handler == VMOP_PUSHBLTN && static_cast<int64_t>(operand & 0x0FFFFFFF) >= builtinCount &&
          (operand & 0x0FFFFFFF) < 100000) {
        return say("built-in variable id past its table", at);
      }
      // Slots of the locals and of the global object, by the counts "VARI" declared.
      const bool variable = handler == VMOP_PUSHLOC || handler == VMOP_PUSHGLB ||
                            ((handler == VMOP_PUSH || handler == VMOP_POP) && type1 == VM_VAR) ||
                            (handler == VMOP_POP && type1 == VM_INT32);
      const int64_t slot = static_cast<int64_t>(operand & 0x0FFFFFFF) - 100000;
      const int16_t selector = static_cast<int16_t>(word & 0xFFFF);
      const bool immediateSelector = (operand & 0x20000000u) && !(operand & 0x40000000u);
      if (variable && slot >= 0) {
        const bool local = handler == VMOP_PUSHLOC || (handler != VMOP_PUSHGLB && immediateSelector && selector == -7);
        const bool global = handler == VMOP_PUSHGLB || (handler != VMOP_PUSHLOC && immediateSelector && selector == -5);
        if (local && tables->localCount >= 0 && slot >= tables->localCount) {
          return say("local variable id past its table", at);
        }
        if (global && tables->globalCount >= 0 && slot >= tables->globalCount) {
          return say("global variable id past its table", at);
        }
      }
    }
    at += static_cast<uint32_t>(VM_InstructionLength(word));
  }
  if (entry % 4 != 0 || entry > length) return say("entry off a word", entry);
  if (resumeAt != -1 && (resumeAt < 0 || resumeAt > length)) {
    std::snprintf(problem, static_cast<size_t>(capacity), "handler target outside the code at offset %lld",
                  static_cast<long long>(resumeAt));
    return false;
  }
  if (resumeAt != -1 && (resumeAt % 4 != 0 || !starts[static_cast<size_t>(resumeAt / 4)])) {
    return say("handler target off an instruction start", static_cast<uint32_t>(resumeAt));
  }
  return VM_CheckStack(code, length, entry, problem, capacity, resumeAt, facts);
}

}  // namespace

bool VM_CheckCode(const uint8_t* code, uint32_t length, uint32_t stringCount, int localCount, int globalCount,
                  char* problem, int capacity, uint32_t entry, int64_t resumeAt, VMStackFacts* facts) {
  const OperandTables tables = {stringCount, localCount, globalCount};
  return CheckBlock(code, length, &tables, problem, capacity, entry, resumeAt, facts);
}

bool VM_CheckUnit(const uint8_t* code, uint32_t length, char* problem, int capacity, uint32_t entry, int64_t resumeAt,
                  VMStackFacts* facts) {
  return CheckBlock(code, length, nullptr, problem, capacity, entry, resumeAt, facts);
}

void VM_SetGameCode(const uint8_t* data, uint32_t dataSize, const uint8_t* codeList, uint32_t codeCount,
                    const uint8_t* stringList, uint32_t stringCount, int bytecodeVersion) {
  g_game.data = data;
  g_game.dataSize = dataSize;
  g_game.codeList = codeList;
  g_game.codeCount = codeList ? codeCount : 0;
  g_game.stringList = stringList;
  g_game.stringCount = stringList ? stringCount : 0;
  g_game.version = bytecodeVersion;
  g_game.startsBuilt = false;
  g_game.codeChecked = false;
  g_game.operandStarts.clear();
  if (!data) {
    g_game.maxLocals = 0;
    g_game.globalCount = -1;
  }
}

int VM_MaxLocalCount() { return g_game.maxLocals; }
int VM_GlobalVariableCount() { return g_game.globalCount; }

uint32_t VM_StringCount() { return g_game.stringList ? g_game.stringCount : 0; }
const uint8_t* VM_StringList() { return g_game.stringList; }

const char* VM_StringAt(uint32_t index) {
  if (index >= g_game.stringCount) return nullptr;
  const uint32_t at = ReadU32(g_game.stringList + 4 * index);
  // The table points at each string's length word; the text follows it.
  if (at == 0 || static_cast<uint64_t>(at) + 4 >= g_game.dataSize) return nullptr;
  const uint32_t length = ReadU32(g_game.data + at);
  if (static_cast<uint64_t>(at) + 4 + length >= g_game.dataSize) return nullptr;
  return reinterpret_cast<const char*>(g_game.data + at + 4);
}

bool Code_Load(const CGameChunk& chunk) {
  uint32_t count = 0;
  if (!chunk.RecordList(&count)) return chunk.Fail("the code list does not fit in the chunk");
  // Every entry is remapped before any is checked: entries may share words.
  for (uint32_t i = 0; i < count; ++i) {
    EntryPlace place;
    if (!EntryAt(i, &place)) return chunk.Fail("code entry %u lies outside the game data", i);
    if (g_game.version <= 14) Code_RemapOpcodes(chunk.Data() + place.codeAt, place.length);
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (!CheckEntry(chunk, i)) return false;
  }
  g_game.codeChecked = true;
  return true;
}

bool VARI_Load(const CGameChunk& chunk) {
  const bool newer = g_game.version > 14;
  uint32_t at = 0;
  if (newer) {
    uint32_t globals = 0, instances = 0, locals = 0;
    if (!chunk.PayloadU32(0, &globals) || !chunk.PayloadU32(4, &instances) || !chunk.PayloadU32(8, &locals)) {
      return chunk.Fail("the variable counts do not fit in the chunk");
    }
    if (instances == 0) instances = 2;
    if (globals > 1000000 || instances > 1000000 || locals > 65535) return chunk.Fail("variable counts out of range");
    g_RunnerLog->Output("got %u global variables\n", globals);
    g_RunnerLog->Output("got %u instance variables\n", instances);
    g_RunnerLog->Output("got %u local variables\n", locals);
    Code_Variable_SetTableSizes(static_cast<int>(globals), static_cast<int>(instances));
    g_game.maxLocals = static_cast<int>(locals);
    g_game.globalCount = static_cast<int>(globals);
    at = 12;
  }
  const uint32_t entrySize = newer ? 20 : 12;
  std::vector<uint32_t> patched;
  for (; at + entrySize <= chunk.Length(); at += entrySize) {
    const uint32_t base = chunk.PayloadOffset() + at;
    uint32_t nameOffset = 0, count = 0, first = 0;
    int32_t kind = 0, index = 0;
    const char* name = nullptr;
    chunk.U32(base, &nameOffset);
    if (!chunk.String(nameOffset, &name) || !name) return chunk.Fail("variable entry at %u has a bad name", at);
    int id;
    if (newer) {
      chunk.I32(base + 4, &kind);
      chunk.I32(base + 8, &index);
      chunk.U32(base + 12, &count);
      chunk.U32(base + 16, &first);
      if (index == -6) kind = -6;
      id = Code_Variable_Define(name, kind, index);
    } else {
      chunk.U32(base + 4, &count);
      chunk.U32(base + 8, &first);
      id = Code_Variable_Find(name);
    }
    if (id < 0 && newer && index == -6) {
      // A built-in name the engine lacks: reported as an unknown function is, and its references
      // keep the failed id, which names no variable.
      ReportUnknownName("variable", name, count, first);
    }
    const uint32_t distanceBits = newer ? 28 : 29;
    const bool ok = WalkChain(chunk, name, count, first, &patched, [&](uint8_t* operand) -> int64_t {
      uint32_t word = ReadU32(operand);
      const int32_t distance = static_cast<int32_t>(word << (32 - distanceBits)) >> (32 - distanceBits);
      word = (word & 0xF0000000u) | (static_cast<uint32_t>(id) & 0x0FFFFFFFu);
      std::memcpy(operand, &word, 4);
      return distance;
    });
    if (!ok) return false;
  }
  return CheckPatchedEntries(chunk, &patched);
}

bool FUNC_Load(const CGameChunk& chunk) {
  const bool newer = g_game.version > 14;
  uint32_t count = 0;
  uint32_t at = 0;
  if (newer) {
    if (!chunk.PayloadU32(0, &count)) return chunk.Fail("the function count does not fit in the chunk");
    if (static_cast<uint64_t>(count) * 12 + 4 > chunk.Length()) return chunk.Fail("the function entries do not fit");
    at = 4;
  } else {
    count = chunk.Length() / 12;
  }
  std::vector<uint32_t> patched;
  for (uint32_t i = 0; i < count; ++i, at += 12) {
    const uint32_t base = chunk.PayloadOffset() + at;
    uint32_t nameOffset = 0, references = 0, first = 0;
    const char* name = nullptr;
    chunk.U32(base, &nameOffset);
    chunk.U32(base + 4, &references);
    chunk.U32(base + 8, &first);
    if (!chunk.String(nameOffset, &name) || !name) return chunk.Fail("function entry %u has a bad name", i);
    int id = -1;
    if (!Code_Function_Find(name, &id)) {
      // A launched game requests its end and loads the other entries; any other run ends here.
      // The calls keep an id that no table holds, which the interpreter refuses by name.
      ReportUnknownName("function", name, references, first);
    }
    const bool ok = WalkChain(chunk, name, references, first, &patched, [&](uint8_t* operand) -> int64_t {
      const int32_t distance = static_cast<int32_t>(ReadU32(operand));
      const uint32_t word = static_cast<uint32_t>(id);
      std::memcpy(operand, &word, 4);
      return distance;
    });
    if (!ok) return false;
  }
  if (!CheckPatchedEntries(chunk, &patched)) return false;
  if (newer && at < chunk.Length()) {
    Code_Variable_LoadLocalNames(chunk.Payload() + at, chunk.Length() - at, chunk.Data(), chunk.DataSize());
  }
  return true;
}

VMBuffer* VM_MakeUnitBuffer(int codeIndex, const char** name) {
  EntryPlace place;
  if (codeIndex < 0 || !EntryAt(static_cast<uint32_t>(codeIndex), &place)) return nullptr;
  if (name) {
    const uint32_t nameAt = place.nameOffset;
    *name = nameAt >= 4 && nameAt < g_game.dataSize ? reinterpret_cast<const char*>(g_game.data + nameAt) : nullptr;
  }
  return new VMBuffer(g_game.data + place.codeAt, static_cast<int32_t>(place.length), place.locals, place.args,
                      static_cast<int32_t>(place.entry));
}
