/*
 * Turns assembly text into bytecode and writes it into a container with the names, variables and
 * functions it refers to. Assemble takes the lines in turn, splitting, decoding and emitting each,
 * and fills in branch distances at the end, when the labels are known. WriteCODE places the units
 * and records in a CodeLayout where each unit's code and each name landed. WriteVARI and WriteFUNC
 * read that layout and go back into the code bytes to chain the references, so they need the same
 * writer and must run after WriteCODE. Strings and the debug file do not use the layout.
 */
#include "tools/DataWriter/CodeChunks.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>

namespace DataWriter {
namespace {

struct Mnemonic {
  const char* name;
  uint8_t opcode;
};
// The low five bits of an opcode tell the operations apart and index the table in ToOldOpcodes.
// Bit 0x40 means that an operand follows; Emit clears it for a form written without one.
constexpr Mnemonic kMnemonics[] = {
    {"push", 0xC0}, {"pushloc", 0xC1}, {"pushglb", 0xC2}, {"pushbltn", 0xC3}, {"pushi", 0x84},  {"pop", 0x45},
    {"popv", 0x05}, {"dup", 0x86},     {"conv", 0x07},    {"mul", 0x08},      {"div", 0x09},    {"rem", 0x0A},
    {"mod", 0x0B},  {"add", 0x0C},     {"sub", 0x0D},     {"and", 0x0E},      {"or", 0x0F},     {"xor", 0x10},
    {"neg", 0x11},  {"not", 0x12},     {"shl", 0x13},     {"shr", 0x14},      {"set", 0x15},    {"b", 0xB6},
    {"bt", 0xB7},   {"bf", 0xB8},      {"call", 0xD9},    {"pushenv", 0xBA},  {"popenv", 0xBB}, {"ret", 0x9C},
    {"exit", 0x9D}, {"popz", 0x9E},    {"break", 0xFF},
};

// Gives -1 for an unknown suffix, which Decode turns into an error.
int TypeCode(const std::string& suffix) {
  static const std::map<std::string, int> kTypes = {{"d", 0}, {"f", 1}, {"i", 2},  {"l", 3}, {"b", 4},
                                                    {"v", 5}, {"s", 6}, {"ds", 7}, {"e", 15}};
  const auto it = kTypes.find(suffix);
  return it == kTypes.end() ? -1 : it->second;
}
// Types 0 and 3 take two operand words, the others up to 7 take one, and anything else, such as
// 15, takes none. Emit checks operands against this and ToOldOpcodes uses it to step over them, so
// both must agree with it.
int OperandBytes(int type) { return type == 0 || type == 3 ? 8 : (type >= 1 && type <= 7 ? 4 : 0); }

constexpr int kTypeNone = 15;  // the "e" type: no operand, and the type a bare mnemonic takes
constexpr int kTypeDouble = 0, kTypeFloat = 1, kTypeLong = 3, kTypeVariable = 5, kTypeString = 6;
constexpr int64_t kSelectorGlobal = -5;

// Shifting puts the low byte first whatever the host's byte order: 0xC0020000 becomes 00 00 02 C0.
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
// The low word goes first, so the eight bytes are little-endian as a whole.
void PutU64(std::vector<uint8_t>& bytes, uint64_t value) {
  PutU32(bytes, static_cast<uint32_t>(value));
  PutU32(bytes, static_cast<uint32_t>(value >> 32));
}

// One instruction line, split: the mnemonic's dotted pieces, its operand words, and the
// immediate given with "imm=N" (which wins over any the operand would set).
struct Instruction {
  std::string name;
  uint32_t opcode = 0;
  int type1 = kTypeNone, type2 = 0;
  std::string argument;   // the first operand word, or ""
  std::string argument2;  // the second (call's argument count), or ""
  int immediate = 0;
  // Kept apart from the value because imm=0 is a valid override that the operand must not replace.
  bool immediateSet = false;
  std::vector<uint8_t> operand;  // the words after the instruction word
};

// Assembles one unit. Every failure throws WriterError naming the line and its text.
class CAssembler {
 public:
  explicit CAssembler(std::vector<std::string>* strings) : strings_(strings) {}
  AssembledCode Run(const std::string& source);

 private:
  // Reports the line being read, so it fits only while Run is going through the source;
  // ResolveBranches builds its own message.
  [[noreturn]] void Fail(const std::string& why) const {
    throw WriterError("assembly line " + std::to_string(number_) + ": " + why + ": " + text_);
  }
  int64_t Integer(const std::string& word, const char* what) const;
  double Real(const std::string& word) const;
  std::vector<std::string> Split(const std::string& text) const;
  uint32_t Intern(const std::string& quoted) const;
  void Line(std::vector<std::string> parts);
  Instruction Decode(std::vector<std::string> parts) const;
  void Operands(Instruction& in);
  void Constant(Instruction& in) const;
  void Variable(Instruction& in);
  void Emit(Instruction& in);
  void ResolveBranches();

  // Branches wait here because a label may be defined further down than the branch that names it.
  struct Fixup {
    size_t at;  // the branch's offset in the unit
    std::string label;
    int number;  // its line, for the message
  };
  std::vector<std::string>* strings_;  // the game's string table, for quoted strings; may be null
  AssembledCode out_;
  std::map<std::string, uint32_t> labels_;
  std::vector<Fixup> fixups_;
  int number_ = 0;
  std::string text_;
};

// A whole word as an integer, in decimal, hexadecimal ("0x") or octal (leading "0").
int64_t CAssembler::Integer(const std::string& word, const char* what) const {
  size_t used = 0;
  int64_t value = 0;
  try {
    // Base 0 picks the radix from the prefix, and used receives how many characters were read. A
    // value beyond 64 bits throws, which leaves used at 0 and so ends as "not a whole number".
    value = std::stoll(word, &used, 0);
  } catch (const std::exception&) {
    used = 0;
  }
  // An empty word has used and size both 0 and would pass the next check, so it is caught first.
  if (word.empty()) Fail(std::string(what) + " is missing");
  // Trailing characters are refused: "12x" stops after 2 of 3 characters.
  if (used != word.size()) Fail(std::string(what) + " is not a whole number: \"" + word + "\"");
  return value;
}

double CAssembler::Real(const std::string& word) const {
  size_t used = 0;
  double value = 0;
  try {
    value = std::stod(word, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (word.empty()) Fail("the value is missing");
  if (used != word.size()) Fail("the value is not a number: \"" + word + "\"");
  return value;
}

// Works through the source once. The offsets, labels and output build up in members, so one
// assembler serves one run.
AssembledCode CAssembler::Run(const std::string& source) {
  std::istringstream lines(source);
  while (std::getline(lines, text_)) {
    ++number_;
    std::vector<std::string> parts = Split(text_);
    // Split returns no empty words, so back() has a character to read. The quote test keeps a
    // string that begins a line from being taken for a label.
    if (!parts.empty() && parts[0].back() == ':' && parts[0][0] != '"') {
      const std::string label = parts[0].substr(0, parts[0].size() - 1);
      if (label.empty()) Fail("a label needs a name");
      if (labels_.count(label)) Fail("label " + label + " is defined twice");
      // The label takes the offset before its line's code is added, so it names the next
      // instruction, whether on this line or a later one. At the end of the source it equals the
      // unit's size.
      labels_[label] = static_cast<uint32_t>(out_.bytes.size());
      parts.erase(parts.begin());
    }
    if (parts.empty()) continue;
    const uint32_t at = static_cast<uint32_t>(out_.bytes.size());
    Line(std::move(parts));
    // Label-only and blank lines add no bytes and get no entry. A .word line with several values
    // gets one entry, at its first word.
    if (out_.bytes.size() > at) out_.lines.push_back({at, number_});
  }
  ResolveBranches();
  return std::move(out_);
}

// The line's words up to a ';' comment. A word that starts with '"' runs to the closing quote,
// spaces and ';' included, and keeps its quotes; "\"", "\\" and "\n" stand for a quote, a
// backslash and a new line.
std::vector<std::string> CAssembler::Split(const std::string& text) const {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (c == ';') break;
    // The '\r' case lets sources with CRLF line ends through, since getline removes only the '\n'.
    if (c == ' ' || c == '\t' || c == '\r') {
      ++at;
      continue;
    }
    std::string word;
    if (c == '"') {
      word += '"';
      for (++at;; ++at) {
        if (at >= text.size()) Fail("the string has no closing quote");
        if (text[at] == '"') break;
        if (text[at] == '\\') {
          if (++at >= text.size()) Fail("the string has no closing quote");
          if (text[at] != '"' && text[at] != '\\' && text[at] != 'n') Fail("unknown escape \\" + text.substr(at, 1));
          word += text[at] == 'n' ? '\n' : text[at];
        } else {
          word += text[at];
        }
      }
      word += '"';
      ++at;
    } else {
      // A quote in the middle of a word is an ordinary character here, and a ';' ends the word
      // even without a space before it.
      while (at < text.size() && text[at] != ' ' && text[at] != '\t' && text[at] != '\r' && text[at] != ';') {
        word += text[at++];
      }
    }
    words.push_back(std::move(word));
  }
  return words;
}

// A quoted string's index in the game's string table, added at the end when it is new.
uint32_t CAssembler::Intern(const std::string& quoted) const {
  if (!strings_) Fail("a quoted string needs the game's string table");
  const std::string text = quoted.substr(1, quoted.size() - 2);
  const auto found = std::find(strings_->begin(), strings_->end(), text);
  if (found != strings_->end()) return static_cast<uint32_t>(found - strings_->begin());
  strings_->push_back(text);
  return static_cast<uint32_t>(strings_->size() - 1);
}

void CAssembler::Line(std::vector<std::string> parts) {
  if (parts[0] == ".word") {
    if (parts.size() < 2) Fail(".word needs a value");
    for (size_t i = 1; i < parts.size(); ++i) {
      const int64_t word = Integer(parts[i], ".word");
      // The range spans signed and unsigned 32-bit values, so -1 and 0xFFFFFFFF are both accepted
      // and give the same bits.
      if (word < INT32_MIN || word > UINT32_MAX) Fail(".word does not fit in 32 bits");
      PutU32(out_.bytes, static_cast<uint32_t>(word));
    }
    return;
  }
  // Operands must run before Emit: it takes the current size of the output as this instruction's
  // offset when it records branches and references.
  Instruction in = Decode(std::move(parts));
  Operands(in);
  Emit(in);
}

// The mnemonic, its types and operand words; "imm=N" may end any instruction.
Instruction CAssembler::Decode(std::vector<std::string> parts) const {
  Instruction in;
  // Taken off first, so that it does not count as an operand in the checks below.
  if (parts.back().rfind("imm=", 0) == 0) {
    const int64_t immediate = Integer(parts.back().substr(4), "imm=");
    // Both signed and unsigned 16-bit values pass, from -32768 to 65535; Emit keeps the low 16
    // bits, so -1 and 65535 give the same field.
    if (immediate < INT16_MIN || immediate > UINT16_MAX) Fail("imm= does not fit in 16 bits");
    in.immediate = static_cast<int>(immediate);
    in.immediateSet = true;
    parts.pop_back();
    if (parts.empty()) Fail("imm= needs an instruction");
  }
  if (parts.size() > 3) Fail("too many operands");
  std::vector<std::string> pieces;
  std::istringstream dotted(parts[0]);
  for (std::string piece; std::getline(dotted, piece, '.');) pieces.push_back(piece);
  if (pieces.empty() || pieces.size() > 3) Fail("expected mnemonic[.type[.type]]");
  const auto mnemonic = std::find_if(std::begin(kMnemonics), std::end(kMnemonics),
                                     [&](const Mnemonic& m) { return pieces[0] == m.name; });
  if (mnemonic == std::end(kMnemonics)) Fail("unknown mnemonic");
  in.name = pieces[0];
  in.opcode = mnemonic->opcode;
  // With no type written, type1 is 15 and type2 is 0. In "set.i.v lt" they become 2 and 5.
  in.type1 = pieces.size() > 1 ? TypeCode(pieces[1]) : kTypeNone;
  in.type2 = pieces.size() > 2 ? TypeCode(pieces[2]) : 0;
  if (in.type1 < 0 || in.type2 < 0) Fail("unknown type (d f i l b v s ds e)");
  if (parts.size() > 1) in.argument = parts[1];
  if (parts.size() > 2) in.argument2 = parts[2];
  if (parts.size() > 2 && in.name != "call") Fail("too many operands");
  return in;
}

// Fills the operand words, the immediate and the references each form carries.
void CAssembler::Operands(Instruction& in) {
  const std::string& name = in.name;
  const size_t at = out_.bytes.size();
  if (name == "b" || name == "bt" || name == "bf" || name == "pushenv" || name == "popenv") {
    if (in.argument.empty()) Fail("a branch needs a label");
    // The instruction goes out with no distance yet; ResolveBranches finds it again by this
    // offset.
    fixups_.push_back({at, in.argument, number_});
    // pushenv.v: the object model's with over the value on the stack (bit 23 of the word).
    if (name == "pushenv" && in.type1 == kTypeVariable) in.type2 = 8;
    // Bits 16 to 22 belong to the branch distance, so the type must not appear there. It is
    // cleared only after the pushenv test above has read it.
    in.type1 = 0;
  } else if (name == "call" && in.type1 == kTypeVariable) {
    // call.v COUNT (callv): the function value on top, its this value below it, then the arguments.
    if (in.argument.empty()) Fail("call.v needs an argument count");
    if (!in.argument2.empty()) Fail("too many operands");
    const int64_t count = Integer(in.argument, "the argument count");
    if (count < 0 || count > UINT16_MAX) Fail("the argument count is out of range");
    if (!in.immediateSet) in.immediate = static_cast<int>(count);
  } else if (name == "set") {
    static const std::map<std::string, int> kKinds = {{"lt", 1}, {"le", 2}, {"eq", 3}, {"ne", 4}, {"ge", 5}, {"gt", 6}};
    const auto kind = kKinds.find(in.argument);
    if (kind == kKinds.end()) Fail("set needs lt, le, eq, ne, ge or gt");
    // The comparison kind sits in the second byte of the immediate: "ge" is 5 and gives 0x0500.
    // ToOldOpcodes reads it back from there.
    if (!in.immediateSet) in.immediate = kind->second << 8;
  } else if (name == "call") {
    if (in.argument2.empty()) Fail("call needs a function and an argument count");
    const int64_t count = Integer(in.argument2, "the argument count");
    if (count < 0 || count > UINT16_MAX) Fail("the argument count is out of range");
    if (!in.immediateSet) in.immediate = static_cast<int>(count);
    // A "#N" function keeps its number in the operand and is not recorded, so WriteFUNC leaves it
    // alone. A name is recorded with operand 0, to be filled when the chain is threaded.
    if (in.argument[0] == '#') {
      PutU32(in.operand, static_cast<uint32_t>(Integer(in.argument.substr(1), "a function id")));
    } else {
      out_.functions.push_back({in.argument, static_cast<uint32_t>(at)});
      PutU32(in.operand, 0);
    }
  } else if ((name == "push" || name == "pushi") && in.type1 == kTypeNone) {
    // The value travels in the instruction word itself, so no operand is added.
    if (!in.immediateSet) in.immediate = static_cast<int>(Integer(in.argument, "the value"));
  } else if (name == "push" && in.type1 != kTypeVariable) {
    if (in.argument.empty()) Fail("push needs a value");
    Constant(in);
  } else if (name == "push" || name == "pushloc" || name == "pushglb" || name == "pushbltn" || name == "pop") {
    // pop.e is the move form: its immediate only.
    if (!(name == "pop" && in.type1 == kTypeNone)) Variable(in);
  } else if (!in.argument.empty() && !in.immediateSet) {
    in.immediate = static_cast<int>(Integer(in.argument, "the immediate"));
  }
}

// push.d/f/l/i/b/s: the constant in the operand words (push.s takes an index or a quoted string).
void CAssembler::Constant(Instruction& in) const {
  if (in.argument[0] == '"' && in.type1 != kTypeString) Fail("only push.s takes a quoted string");
  if (in.type1 == kTypeString && in.argument[0] == '"') {
    PutU32(in.operand, Intern(in.argument));
  } else if (in.type1 == kTypeDouble) {
    const double value = Real(in.argument);
    uint64_t bits;
    // Copies the bit pattern without converting the value: 1.5 becomes 0x3FF8000000000000, written
    // with its zero low word first.
    std::memcpy(&bits, &value, 8);
    PutU64(in.operand, bits);
  } else if (in.type1 == kTypeLong) {
    PutU64(in.operand, static_cast<uint64_t>(Integer(in.argument, "the value")));
  } else if (in.type1 == kTypeFloat) {
    const float value = static_cast<float>(Real(in.argument));
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    PutU32(in.operand, bits);
  } else {
    PutU32(in.operand, static_cast<uint32_t>(Integer(in.argument, "the value")));
  }
}

// selector.name, stack.name, a trailing "[]" for an index from the stack, "#N" for a fixed id.
void CAssembler::Variable(Instruction& in) {
  static const std::map<std::string, int> kSelectors = {{"self", -1},   {"other", -2},   {"all", -3},   {"noone", -4},
                                                        {"global", -5}, {"builtin", -6}, {"local", -7}, {"arg", -8}};
  std::string target = in.argument;
  uint32_t word = 0;
  if (target.size() > 2 && target.compare(target.size() - 2, 2, "[]") == 0) {
    target.resize(target.size() - 2);
  } else {
    // Bit 31 marks a plain variable; with "[]" it stays clear.
    word |= 0x80000000u;
  }
  const size_t dot = target.find('.');
  if (dot == std::string::npos || dot + 1 == target.size()) Fail("a variable needs selector.name");
  const std::string selector = target.substr(0, dot), variable = target.substr(dot + 1);
  // pushglb refers to a global variable whatever its selector. This flag later decides which
  // "VARI" record gets the reference.
  bool global = in.name == "pushglb";
  if (selector != "stack") {
    // Bit 29 says the instance comes from the immediate and not from the stack.
    word |= 0x20000000u;
    const auto known = kSelectors.find(selector);
    // Selectors outside the table must be numbers; an empty one, as in ".x", fails in Integer.
    const int64_t value = known != kSelectors.end() ? known->second : Integer(selector, "the selector");
    if (!in.immediateSet) in.immediate = static_cast<int>(value);
    global = global || value == kSelectorGlobal;
  }
  if (variable[0] == '#') {
    // The mask keeps a fixed id out of the four top bits, where the flags are.
    word |= static_cast<uint32_t>(Integer(variable.substr(1), "a variable id")) & 0x0FFFFFFFu;
  } else {
    // Emit has not run yet, so the size is still the offset of the instruction itself, as
    // CodeReference expects.
    out_.variables.push_back({variable, static_cast<uint32_t>(out_.bytes.size()), global});
  }
  PutU32(in.operand, word);
}

// The instruction word: opcode, the two types and the 16-bit immediate; then its operand. The
// 0x40 bit of an opcode says an operand follows, so a form written without one loses it.
void CAssembler::Emit(Instruction& in) {
  // The second half covers push.e, which keeps the 0x40 bit though its value is in the immediate
  // and no operand follows.
  const bool hasOperand =
      !in.operand.empty() || ((in.opcode & 0x40) && OperandBytes(in.type1) == 0 && in.name == "push");
  // For example, call.v has no operand word, so its opcode goes from 0xD9 to 0x99.
  if (!hasOperand && in.name != "break") in.opcode &= ~0x40u;
  if (in.name == "push" && in.type1 == kTypeNone) in.opcode = 0xC0;
  // Catches a type that disagrees with the operand built for it: "pushloc.d self.x" has 4 bytes
  // where type d needs 8. Without this, anything stepping through the code by type would lose its
  // place.
  if (!in.operand.empty() && static_cast<int>(in.operand.size()) != OperandBytes(in.type1))
    Fail("operand does not match type");
  // "push.i 7" gives 0xC0020000, followed by the operand 7. Masking the immediate keeps a negative
  // one, such as -5 (0xFFFB), from spilling into the type bits.
  const uint32_t word = (in.opcode << 24) | (static_cast<uint32_t>(in.type2) << 20) |
                        (static_cast<uint32_t>(in.type1) << 16) | (static_cast<uint32_t>(in.immediate) & 0xFFFF);
  PutU32(out_.bytes, word);
  out_.bytes.insert(out_.bytes.end(), in.operand.begin(), in.operand.end());
}

// Branch distances count words from the branch itself, in the low 23 bits.
void CAssembler::ResolveBranches() {
  for (const Fixup& fixup : fixups_) {
    const auto it = labels_.find(fixup.label);
    if (it == labels_.end())
      throw WriterError("assembly line " + std::to_string(fixup.number) + ": unknown label " + fixup.label);
    // Code is emitted in whole words, so the division is exact. A branch at 8 to a label at 20
    // gives 3; back to 0 it gives -2, stored as 0x7FFFFE.
    const int32_t words = (static_cast<int32_t>(it->second) - static_cast<int32_t>(fixup.at)) / 4;
    const uint32_t word = GetU32(out_.bytes, fixup.at);
    // The upper nine bits are kept: the opcode and bit 23, which marks pushenv.v.
    SetU32(out_.bytes, fixup.at, (word & 0xFF800000u) | (static_cast<uint32_t>(words) & 0x007FFFFFu));
  }
}

}  // namespace

AssembledCode Assemble(const std::string& source, std::vector<std::string>* strings) {
  return CAssembler(strings).Run(source);
}

// Rewrites the code in place without changing its length, so recorded reference and branch offsets
// stay valid. Words from .word are walked as instructions too.
void ToOldOpcodes(std::vector<uint8_t>* code) {
  // Indexed by the low five bits of the newer opcode; 0xFF marks one with no older number. pushi
  // (0x84) has index 4 and therefore throws.
  static const uint8_t kBack[32] = {0,  0xFF, 0xFF, 0xFF, 0xFF, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10,   11,
                                    12, 13,   14,   15,   16,   17, 23, 24, 25, 26, 27, 28, 29, 30, 0xFF, 31};
  for (size_t at = 0; at + 4 <= code->size();) {
    uint32_t word = GetU32(*code, at);
    const uint32_t type1 = (word >> 16) & 0xF;
    // The operand is stepped over by its type's size; otherwise its bytes would be rewritten as an
    // opcode.
    const size_t length = 4 + ((word & 0x40000000u) ? OperandBytes(static_cast<int>(type1)) : 0);
    const uint32_t opcode = word >> 24;
    uint32_t old = kBack[opcode & 0x1F];
    if (old == 0xFF) throw WriterError("no older opcode for " + std::to_string(opcode));
    // Index 21 is set. The older numbering has one opcode per comparison, so the kind moves into
    // the opcode and its byte is cleared: "lt" becomes 17 and "gt" 22.
    if ((opcode & 0x1F) == 21) {
      old = 16 + ((word >> 8) & 0xFF);
      word &= 0xFFFF00FFu;
    }
    // The top three bits stay as they were, so the operand bit survives the renumbering.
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
    // The length leaves out the closing zero byte, which is written after the text.
    w.U32(static_cast<uint32_t>(strings[i].size()));
    w.Bytes(strings[i].data(), strings[i].size());
    w.U8(0);
  }
}

namespace {

// Writes each distinct name once and keeps its position in the layout. A name found both in
// moreNames and in the code, or used by several units, shares one text.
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

// The later chunks may only use names that went through WriteNames; any other one throws here.
uint32_t NameAt(const CodeLayout& layout, const std::string& name) {
  const auto it = layout.names.find(name);
  if (it == layout.names.end()) throw WriterError("name not written with the code: " + name);
  return it->second;
}

}  // namespace

// Fills the layout afresh, including a copy of the units, because the reference writers need each
// unit's reference lists later on.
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
      // Only the local copy is renumbered. The references in layout->units still match it, because
      // the offsets do not change.
      ToOldOpcodes(&code);
      w.U32(static_cast<uint32_t>(code.size()));
      layout->codeAt[i] = w.Position();
      w.Bytes(code.data(), code.size());
    }
    WriteNames(w, units, moreNames, layout);
    return;
  }
  // The code blocks come after all the entries, so each entry reserves a field that the second
  // loop fills in.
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
    // The distance counts from the field itself: a field at 100 and code at 160 give 60.
    w.Patch(relative[i], w.Position() - fieldAt[i]);
    w.Bytes(units[i].code.bytes.data(), units[i].code.bytes.size());
  }
  WriteNames(w, units, moreNames, layout);
}

namespace {

constexpr int32_t kKindGlobal = -5;

// Every reference of a name across the units, by container offset: of the variables, those of the
// global object's variable or those of the others, as global says.
std::vector<uint32_t> ReferencesOf(const CodeLayout& layout, const std::string& name, bool variables,
                                   bool global = false) {
  std::vector<uint32_t> found;
  for (size_t u = 0; u < layout.units.size(); ++u) {
    const auto& references = variables ? layout.units[u].code.variables : layout.units[u].code.functions;
    for (const CodeReference& reference : references) {
      if (reference.name == name && (!variables || reference.global == global))
        found.push_back(layout.codeAt[u] + reference.at);
    }
  }
  // Thread subtracts neighbours, so the list must be in ascending order.
  std::sort(found.begin(), found.end());
  return found;
}

// Threads the chain: each operand holds the distance to the next reference (0 for the last).
void Thread(CDataWriter& w, const std::vector<uint32_t>& references, uint32_t keepMask) {
  for (size_t i = 0; i < references.size(); ++i) {
    const int64_t distance = i + 1 < references.size() ? static_cast<int64_t>(references[i + 1]) - references[i] : 0;
    // The operand starts right after the 4-byte instruction word.
    const uint32_t at = references[i] + 4;
    const uint32_t old = GetU32(w.Bytes(), at);
    // The bits in keepMask stay as the assembler set them; the distance fills the others.
    SetU32(w.Bytes(), at, (old & keepMask) | (static_cast<uint32_t>(distance) & ~keepMask));
  }
}

}  // namespace

// Writes the records and, on the way, patches the operands in the code that WriteCODE has already
// put into this writer.
void WriteVARI(CDataWriter& w, const CodeLayout& layout, const std::vector<VariableRecord>& variables,
               const VariableCounts& counts) {
  if (layout.newer) {
    w.U32(counts.globals);
    w.U32(counts.instances);
    w.U32(counts.maxLocals);
  }
  for (const VariableRecord& variable : variables) {
    const std::vector<uint32_t> references = ReferencesOf(layout, variable.name, true, variable.kind == kKindGlobal);
    w.U32(NameAt(layout, variable.name));
    if (layout.newer) {
      w.I32(variable.kind);
      w.I32(variable.index);
    }
    w.U32(static_cast<uint32_t>(references.size()));
    // The entry holds the offset of the first referring instruction, where a reader enters the
    // chain; 0 when nothing refers to the variable.
    w.U32(references.empty() ? 0 : references[0]);
    // The flags set by Variable lie within the kept bits: the top four in the newer layout, the
    // top three in the older.
    Thread(w, references, layout.newer ? 0xF0000000u : 0xE0000000u);
  }
}

// Patches the call operands as WriteVARI does for variables. The entry count and the local-name
// tables exist only in the newer layout.
void WriteFUNC(CDataWriter& w, const CodeLayout& layout, const std::vector<std::string>& functions,
               const std::vector<LocalNames>& locals) {
  if (layout.newer) w.U32(static_cast<uint32_t>(functions.size()));
  for (const std::string& name : functions) {
    const std::vector<uint32_t> references = ReferencesOf(layout, name, false);
    w.U32(NameAt(layout, name));
    w.U32(static_cast<uint32_t>(references.size()));
    w.U32(references.empty() ? 0 : references[0]);
    // A call operand carries no flags, so the distance takes the whole word.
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
      // The slot is left unpatched, and the units after it keep their numbers.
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
        // A unit without text still takes up an entry, so that entry n stays with unit n.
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
