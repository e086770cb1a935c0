#pragma once
// Bytecode for test games: a small assembler, and the writers of the "STRG", "CODE", "VARI" and
// "FUNC" chunks. The assembler knows the instruction format on its own (it shares nothing with
// the interpreter), so a round trip through the readers checks both.
//
// The assembler's text (docs/making-a-game.md shows it at length): one instruction per line; ';'
// starts a comment that runs to the end of the line; "name:" at the start of a line defines a
// label there (an instruction may follow it on the same line; a name is defined once).
//   mnemonic[.type1[.type2]] [operand [count]] [imm=N]
// Types: d (double) f (float) i (32-bit) l (64-bit) b (bool) v (variable) s (string) ds e
// (none; a mnemonic without a type has it). Mnemonics: push pushloc pushglb pushbltn pushi pop
// popv popz dup conv mul div rem mod add sub and or xor neg not shl shr set b bt bf call pushenv
// popenv ret exit break, and ".word W..." for raw 32-bit words.
// Numbers are whole words in decimal, "0x" hexadecimal or leading-0 octal; push.d and push.f
// take a decimal fraction.
// Operands: push.d 1.5, push.f 0.5, push.i 7, push.l 9, push.b 1, push.s 3 (a string-table index)
// or push.s "text" (with a string table: the text's index, "\"" "\\" "\n" escaped),
// push.e 5 and pushi.e 5 (the 16-bit immediate); variables (push.v pushloc pushglb pushbltn pop)
// as selector.name (selector self other all noone global builtin local arg, or a number),
// "stack.name" taking the instance from the stack, a trailing "[]" taking an array index from the
// stack, and "#N" in place of a name for a fixed id (no reference); pop.e imm=N is the move form;
// call.i name argc or call.i #id argc; call.v argc calls the function value on the stack (the
// object model's callv: the function on top, its this value below it, then the arguments);
// set.T.T lt|le|eq|ne|ge|gt; b/bt/bf/pushenv/popenv label (pushenv.v label: the object model's
// with over the object value on the stack; the break-out popenv is ".word 0xBBF00000"); dup,
// break and the rest take an optional
// immediate; "imm=N" at the end of any instruction sets its 16-bit immediate over the operand's.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tools/DataWriter/DataWriter.h"

namespace DataWriter {

struct CodeReference {
  std::string name;
  uint32_t at = 0;      // byte offset of the referring instruction in its unit
  bool global = false;  // a variable of the global object (global.NAME, pushglb): a "VARI" entry of kind -5
};

// Where an instruction came from: the byte offset of the first instruction a source line made,
// and that line's number (from 1).
struct SourceLine {
  uint32_t at = 0;
  int line = 0;
};

struct AssembledCode {
  std::vector<uint8_t> bytes;
  std::vector<CodeReference> variables;
  std::vector<CodeReference> functions;
  std::vector<SourceLine> lines;  // in increasing offset, one for each line that made code
};

// Throws WriterError "assembly line N: why: text" for anything it does not understand (an
// unknown label names the line that branches to it). With a string table, push.s also takes a
// quoted string ("push.s \"a b\""): its index in the table, the text added when it is new.
AssembledCode Assemble(const std::string& source, std::vector<std::string>* strings = nullptr);

// The remapping back to the older opcode numbering (for older-layout containers): the new set
// with kind k becomes the old compare 16 + k.
void ToOldOpcodes(std::vector<uint8_t>* code);

// "STRG": {count, offsets of each string's length word}, then the strings.
void WriteSTRG(CDataWriter& w, const std::vector<std::string>& strings);

struct CodeUnit {
  std::string name;
  AssembledCode code;
  uint16_t localCount = 0;
  uint16_t argCount = 0;
};

// Where each unit's code landed in the container (filled by WriteCODE, read by the reference
// writers of "VARI" and "FUNC").
struct CodeLayout {
  std::vector<uint32_t> codeAt;
  std::vector<CodeUnit> units;
  bool newer = true;
  // The names of "VARI" and "FUNC" entries, written at the end of "CODE": the variable and
  // function chunks run to their end (or to their local-name tables) and hold no strings.
  std::map<std::string, uint32_t> names;
};
// "CODE": the newer layout (bytecode version above 14) puts the entries first and the code
// after them; the older one writes each unit's code inside its entry, in the older numbering.
// moreNames: names of variables or functions that no unit refers to.
void WriteCODE(CDataWriter& w, const std::vector<CodeUnit>& units, bool newer, CodeLayout* layout,
               const std::vector<std::string>& moreNames = {});

struct VariableRecord {
  std::string name;
  int32_t kind = -1;  // -1 instance, -5 global, -7 local, ...
  int32_t index = 0;  // -6: a built-in variable
};
struct VariableCounts {
  uint32_t globals = 0, instances = 0, maxLocals = 0;
};
// "VARI": every variable with its references threaded through the operands as a chain. A variable
// of kind -5 takes the references to global.NAME, any other kind the rest of that name's.
void WriteVARI(CDataWriter& w, const CodeLayout& layout, const std::vector<VariableRecord>& variables,
               const VariableCounts& counts);
// A unit's local variable names, by slot, for messages.
struct LocalNames {
  std::string unitName;
  std::vector<std::string> names;
};
// "FUNC": every called name with its chain; the newer layout adds the local-name tables (their
// texts must have been written with the code: pass them to WriteCODE as moreNames).
void WriteFUNC(CDataWriter& w, const CodeLayout& layout, const std::vector<std::string>& functions,
               const std::vector<LocalNames>& locals = {});

// The debug side file ("<game>.qxdebug"), a container of its own, one entry per code entry of
// the game (entry n belongs to code entry n):
//   "DBGI": an offset list; entry n points at {u32 pair count, then that many {i32 code offset,
//           i32 source position}} in increasing code offset (a position counts the characters of
//           the unit's source text); 0 for a unit without a table.
//   "SCPT": u32 count, then per unit a string reference (the offset of the text's first
//           character, in the container's string form), 0 for a unit without text.
//   "INST": u32 count, then a string reference per instance name.
struct UnitDebugInfo {
  std::vector<std::pair<int32_t, int32_t>> lines;  // {code offset, source position}
  std::string source;
  bool present = true;  // false: the unit has neither table nor text
};
std::vector<uint8_t> WriteDebugFile(const std::vector<UnitDebugInfo>& units,
                                    const std::vector<std::string>& instanceNames = {});

}  // namespace DataWriter
