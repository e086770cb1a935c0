#include "tools/DataWriter/CodeChunks.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>

namespace DataWriter {
namespace {

struct Mnemonic {
  const char* name;
  uint8_t opcode;
};
constexpr Mnemonic kMnemonics[] = {
    {"push", 0xC0}, {"pushloc", 0xC1}, {"pushglb", 0xC2}, {"pushbltn", 0xC3}, {"pushi", 0x84},  {"pop", 0x45},
    {"popv", 0x05}, {"dup", 0x86},     {"conv", 0x07},    {"mul", 0x08},      {"div", 0x09},    {"rem", 0x0A},
    {"mod", 0x0B},  {"add", 0x0C},     {"sub", 0x0D},     {"and", 0x0E},      {"or", 0x0F},     {"xor", 0x10},
    {"neg", 0x11},  {"not", 0x12},     {"shl", 0x13},     {"shr", 0x14},      {"set", 0x15},    {"b", 0xB6},
    {"bt", 0xB7},   {"bf", 0xB8},      {"call", 0xD9},    {"pushenv", 0xBA},  {"popenv", 0xBB}, {"ret", 0x9C},
    {"exit", 0x9D}, {"popz", 0x9E},    {"break", 0xFF},
};

int TypeCode(const std::string& suffix) {
  static const std::map<std::string, int> kTypes = {{"d", 0}, {"f", 1}, {"i", 2},  {"l", 3}, {"b", 4},
                                                    {"v", 5}, {"s", 6}, {"ds", 7}, {"e", 15}};
  const auto it = kTypes.find(suffix);
  return it == kTypes.end() ? -1 : it->second;
}
int OperandBytes(int type) { return type == 0 || type == 3 ? 8 : (type >= 1 && type <= 7 ? 4 : 0); }

int Selector(const std::string& text) {
  static const std::map<std::string, int> kSelectors = {{"self", -1},   {"other", -2},   {"all", -3},   {"noone", -4},
                                                        {"global", -5}, {"builtin", -6}, {"local", -7}, {"arg", -8}};
  const auto it = kSelectors.find(text);
  return it != kSelectors.end() ? it->second : std::stoi(text, nullptr, 0);
}

void PutU32(std::vector<uint8_t>& bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
void SetU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
uint32_t GetU32(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
  return value;
}

}  // namespace

AssembledCode Assemble(const std::string& source) {
  AssembledCode out;
  std::map<std::string, uint32_t> labels;
  std::vector<std::pair<size_t, std::string>> fixups;  // instruction offset, label
  std::istringstream lines(source);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    const auto fail = [&](const std::string& why) {
      throw WriterError("assembly line " + std::to_string(number) + ": " + why + ": " + line);
    };
    if (const size_t comment = line.find(';'); comment != std::string::npos) line.erase(comment);
    std::istringstream words(line);
    std::vector<std::string> parts;
    for (std::string word; words >> word;) parts.push_back(word);
    if (parts.empty()) continue;
    if (parts[0].back() == ':') {
      labels[parts[0].substr(0, parts[0].size() - 1)] = static_cast<uint32_t>(out.bytes.size());
      parts.erase(parts.begin());
      if (parts.empty()) continue;
    }
    if (parts[0] == ".word") {
      for (size_t i = 1; i < parts.size(); ++i)
        PutU32(out.bytes, static_cast<uint32_t>(std::stoul(parts[i], nullptr, 0)));
      continue;
    }
    // Immediate override.
    int immediate = 0;
    bool immediateSet = false;
    if (parts.back().rfind("imm=", 0) == 0) {
      immediate = std::stoi(parts.back().substr(4), nullptr, 0);
      immediateSet = true;
      parts.pop_back();
    }
    std::vector<std::string> pieces;
    {
      std::istringstream dotted(parts[0]);
      for (std::string piece; std::getline(dotted, piece, '.');) pieces.push_back(piece);
    }
    const Mnemonic* mnemonic = nullptr;
    for (const Mnemonic& m : kMnemonics) {
      if (pieces[0] == m.name) mnemonic = &m;
    }
    if (!mnemonic) fail("unknown mnemonic");
    int type1 = pieces.size() > 1 ? TypeCode(pieces[1]) : 15;
    int type2 = pieces.size() > 2 ? TypeCode(pieces[2]) : 0;
    if (type1 < 0 || type2 < 0) fail("unknown type");
    uint32_t opcode = mnemonic->opcode;
    const std::string name = pieces[0];
    const size_t at = out.bytes.size();
    std::vector<uint8_t> operand;
    const std::string argument = parts.size() > 1 ? parts[1] : "";
    if (name == "b" || name == "bt" || name == "bf" || name == "pushenv" || name == "popenv") {
      if (argument.empty()) fail("a branch needs a label");
      fixups.emplace_back(at, argument);
      type1 = 0;
    } else if (name == "set") {
      static const std::map<std::string, int> kKinds = {{"lt", 1}, {"le", 2}, {"eq", 3},
                                                        {"ne", 4}, {"ge", 5}, {"gt", 6}};
      const auto kind = kKinds.find(argument);
      if (kind == kKinds.end()) fail("set needs lt, le, eq, ne, ge or gt");
      if (!immediateSet) immediate = kind->second << 8;
    } else if (name == "call") {
      if (parts.size() < 3) fail("call needs a function and an argument count");
      if (!immediateSet) immediate = std::stoi(parts[2]);
      if (argument[0] == '#') {
        PutU32(operand, static_cast<uint32_t>(std::stol(argument.substr(1), nullptr, 0)));
      } else {
        out.functions.push_back({argument, static_cast<uint32_t>(at)});
        PutU32(operand, 0);
      }
    } else if ((name == "push" || name == "pushi") && type1 == 15) {
      if (!immediateSet) immediate = std::stoi(argument, nullptr, 0);
      if (name == "pushi") opcode = 0x84;
    } else if (name == "push" && type1 != 5) {
      if (argument.empty()) fail("push needs a value");
      if (type1 == 0) {
        const double value = std::stod(argument);
        uint64_t bits;
        std::memcpy(&bits, &value, 8);
        PutU32(operand, static_cast<uint32_t>(bits));
        PutU32(operand, static_cast<uint32_t>(bits >> 32));
      } else if (type1 == 3) {
        const uint64_t bits = static_cast<uint64_t>(std::stoll(argument, nullptr, 0));
        PutU32(operand, static_cast<uint32_t>(bits));
        PutU32(operand, static_cast<uint32_t>(bits >> 32));
      } else if (type1 == 1) {
        const float value = std::stof(argument);
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        PutU32(operand, bits);
      } else {
        PutU32(operand, static_cast<uint32_t>(std::stoll(argument, nullptr, 0)));
      }
    } else if (name == "push" || name == "pushloc" || name == "pushglb" || name == "pushbltn" || name == "pop") {
      if (name == "pop" && type1 == 15) {
        // The move form: its immediate only.
      } else {
        std::string target = argument;
        if (target.empty()) fail("a variable needs selector.name");
        uint32_t word = 0;
        if (target.size() > 2 && target.compare(target.size() - 2, 2, "[]") == 0) {
          target.resize(target.size() - 2);
        } else {
          word |= 0x80000000u;
        }
        const size_t dot = target.find('.');
        if (dot == std::string::npos) fail("a variable needs selector.name");
        const std::string selector = target.substr(0, dot), variable = target.substr(dot + 1);
        if (selector != "stack") {
          word |= 0x20000000u;
          if (!immediateSet) immediate = Selector(selector);
        }
        if (variable[0] == '#') {
          word |= static_cast<uint32_t>(std::stol(variable.substr(1), nullptr, 0)) & 0x0FFFFFFFu;
        } else {
          out.variables.push_back({variable, static_cast<uint32_t>(at)});
        }
        PutU32(operand, word);
      }
    } else if (!argument.empty() && !immediateSet) {
      immediate = std::stoi(argument, nullptr, 0);
    }
    const bool hasOperand = !operand.empty() || ((opcode & 0x40) && OperandBytes(type1) == 0 && name == "push");
    if (!hasOperand && name != "break") opcode &= ~0x40u;
    if (name == "push" && type1 == 15) opcode = 0xC0;
    if (!operand.empty() && static_cast<int>(operand.size()) != OperandBytes(type1))
      fail("operand does not match type");
    const uint32_t word = (opcode << 24) | (static_cast<uint32_t>(type2) << 20) | (static_cast<uint32_t>(type1) << 16) |
                          (static_cast<uint32_t>(immediate) & 0xFFFF);
    PutU32(out.bytes, word);
    out.bytes.insert(out.bytes.end(), operand.begin(), operand.end());
  }
  for (const auto& [at, label] : fixups) {
    const auto it = labels.find(label);
    if (it == labels.end()) throw WriterError("assembly: unknown label " + label);
    const int32_t words = (static_cast<int32_t>(it->second) - static_cast<int32_t>(at)) / 4;
    const uint32_t word = GetU32(out.bytes, at);
    SetU32(out.bytes, at, (word & 0xFF800000u) | (static_cast<uint32_t>(words) & 0x007FFFFFu));
  }
  return out;
}

void ToOldOpcodes(std::vector<uint8_t>* code) {
  static const uint8_t kBack[32] = {0,  0xFF, 0xFF, 0xFF, 0xFF, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10,   11,
                                    12, 13,   14,   15,   16,   17, 23, 24, 25, 26, 27, 28, 29, 30, 0xFF, 31};
  for (size_t at = 0; at + 4 <= code->size();) {
    uint32_t word = GetU32(*code, at);
    const uint32_t type1 = (word >> 16) & 0xF;
    const size_t length = 4 + ((word & 0x40000000u) ? OperandBytes(static_cast<int>(type1)) : 0);
    const uint32_t opcode = word >> 24;
    uint32_t old = kBack[opcode & 0x1F];
    if (old == 0xFF) throw WriterError("no older opcode for " + std::to_string(opcode));
    if ((opcode & 0x1F) == 21) {
      old = 16 + ((word >> 8) & 0xFF);
      word &= 0xFFFF00FFu;
    }
    word = (word & 0x00FFFFFFu) | (((opcode & 0xE0) | old) << 24);
    SetU32(*code, at, word);
    at += length;
  }
}

void WriteSTRG(CDataWriter& w, const std::vector<std::string>& strings) {
  const std::vector<Slot> slots = w.OffsetList(strings.size());
  for (size_t i = 0; i < strings.size(); ++i) {
    w.Align(4);
    w.PatchHere(slots[i]);  // the table points at the length word
    w.U32(static_cast<uint32_t>(strings[i].size()));
    w.Bytes(strings[i].data(), strings[i].size());
    w.U8(0);
  }
}

namespace {

void WriteNames(CDataWriter& w, const std::vector<CodeUnit>& units, const std::vector<std::string>& moreNames,
                CodeLayout* layout) {
  std::vector<std::string> names = moreNames;
  for (const CodeUnit& unit : units) {
    for (const CodeReference& reference : unit.code.variables) names.push_back(reference.name);
    for (const CodeReference& reference : unit.code.functions) names.push_back(reference.name);
  }
  for (const std::string& name : names) {
    if (!layout->names.count(name)) layout->names[name] = w.StringHere(name);
  }
  w.Align(4);
}

uint32_t NameAt(const CodeLayout& layout, const std::string& name) {
  const auto it = layout.names.find(name);
  if (it == layout.names.end()) throw WriterError("name not written with the code: " + name);
  return it->second;
}

}  // namespace

void WriteCODE(CDataWriter& w, const std::vector<CodeUnit>& units, bool newer, CodeLayout* layout,
               const std::vector<std::string>& moreNames) {
  layout->names.clear();
  layout->units = units;
  layout->newer = newer;
  layout->codeAt.assign(units.size(), 0);
  const std::vector<Slot> slots = w.OffsetList(units.size());
  if (!newer) {
    for (size_t i = 0; i < units.size(); ++i) {
      w.PatchHere(slots[i]);
      w.String(units[i].name);
      std::vector<uint8_t> code = units[i].code.bytes;
      ToOldOpcodes(&code);
      w.U32(static_cast<uint32_t>(code.size()));
      layout->codeAt[i] = w.Position();
      w.Bytes(code.data(), code.size());
    }
    WriteNames(w, units, moreNames, layout);
    return;
  }
  std::vector<Slot> relative(units.size());
  std::vector<uint32_t> fieldAt(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    w.PatchHere(slots[i]);
    w.String(units[i].name);
    w.U32(static_cast<uint32_t>(units[i].code.bytes.size()));
    w.U16(units[i].localCount);
    w.U16(units[i].argCount);
    fieldAt[i] = w.Position();
    relative[i] = w.Reserve();
    w.U32(0);  // the unit starts at its block's first byte
  }
  for (size_t i = 0; i < units.size(); ++i) {
    layout->codeAt[i] = w.Position();
    w.Patch(relative[i], w.Position() - fieldAt[i]);
    w.Bytes(units[i].code.bytes.data(), units[i].code.bytes.size());
  }
  WriteNames(w, units, moreNames, layout);
}

namespace {

// Every reference of a name across the units, by container offset.
std::vector<uint32_t> ReferencesOf(const CodeLayout& layout, const std::string& name, bool variables) {
  std::vector<uint32_t> found;
  for (size_t u = 0; u < layout.units.size(); ++u) {
    const auto& references = variables ? layout.units[u].code.variables : layout.units[u].code.functions;
    for (const CodeReference& reference : references) {
      if (reference.name == name) found.push_back(layout.codeAt[u] + reference.at);
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

// Threads the chain: each operand holds the distance to the next reference (0 for the last).
void Thread(CDataWriter& w, const std::vector<uint32_t>& references, uint32_t keepMask) {
  for (size_t i = 0; i < references.size(); ++i) {
    const int64_t distance = i + 1 < references.size() ? static_cast<int64_t>(references[i + 1]) - references[i] : 0;
    const uint32_t at = references[i] + 4;
    const uint32_t old = GetU32(w.Bytes(), at);
    SetU32(w.Bytes(), at, (old & keepMask) | (static_cast<uint32_t>(distance) & ~keepMask));
  }
}

}  // namespace

void WriteVARI(CDataWriter& w, const CodeLayout& layout, const std::vector<VariableRecord>& variables,
               const VariableCounts& counts) {
  if (layout.newer) {
    w.U32(counts.globals);
    w.U32(counts.instances);
    w.U32(counts.maxLocals);
  }
  for (const VariableRecord& variable : variables) {
    const std::vector<uint32_t> references = ReferencesOf(layout, variable.name, true);
    w.U32(NameAt(layout, variable.name));
    if (layout.newer) {
      w.I32(variable.kind);
      w.I32(variable.index);
    }
    w.U32(static_cast<uint32_t>(references.size()));
    w.U32(references.empty() ? 0 : references[0]);
    Thread(w, references, layout.newer ? 0xF0000000u : 0xE0000000u);
  }
}

void WriteFUNC(CDataWriter& w, const CodeLayout& layout, const std::vector<std::string>& functions,
               const std::vector<LocalNames>& locals) {
  if (layout.newer) w.U32(static_cast<uint32_t>(functions.size()));
  for (const std::string& name : functions) {
    const std::vector<uint32_t> references = ReferencesOf(layout, name, false);
    w.U32(NameAt(layout, name));
    w.U32(static_cast<uint32_t>(references.size()));
    w.U32(references.empty() ? 0 : references[0]);
    Thread(w, references, 0);
  }
  if (!layout.newer) return;
  w.U32(static_cast<uint32_t>(locals.size()));
  for (const LocalNames& table : locals) {
    w.U32(static_cast<uint32_t>(table.names.size()));
    w.U32(NameAt(layout, table.unitName));
    for (const std::string& name : table.names) w.U32(NameAt(layout, name));
  }
}

std::vector<uint8_t> WriteDebugFile(const std::vector<UnitDebugInfo>& units,
                                    const std::vector<std::string>& instanceNames) {
  CDataWriter w;
  w.Chunk("DBGI", [&units](CDataWriter& c) {
    const std::vector<Slot> slots = c.OffsetList(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
      if (!units[i].present) continue;
      c.PatchHere(slots[i]);
      c.U32(static_cast<uint32_t>(units[i].lines.size()));
      for (const auto& [offset, position] : units[i].lines) {
        c.I32(offset);
        c.I32(position);
      }
    }
  });
  w.Chunk("SCPT", [&units](CDataWriter& c) {
    c.U32(static_cast<uint32_t>(units.size()));
    for (const UnitDebugInfo& unit : units) {
      if (unit.present) {
        c.String(unit.source);
      } else {
        c.NoString();
      }
    }
  });
  w.Chunk("INST", [&instanceNames](CDataWriter& c) {
    c.U32(static_cast<uint32_t>(instanceNames.size()));
    for (const std::string& name : instanceNames) c.String(name);
  });
  return w.Finish();
}

}  // namespace DataWriter
