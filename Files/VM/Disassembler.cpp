// The disassembler and the code units' debug information: each unit's line table and source
// text from the debug side file, and the line services over them.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Files/Code/Code.h"
#include "Files/Code/Console.h"
#include "Files/Code/Function.h"
#include "Files/Code/Variable.h"
#include "Files/VM/VM.h"
#include "Files/VM/VMState.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr VMDisassemblyState& g_disassembly = g_vmModule.disassembly;

// Copies the bytes because p need not be aligned for a 32-bit read.
uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Characters (UTF-8 code points) of a text: every byte that is not a continuation byte.
int32_t CountCharacters(const char* text, size_t bytes) {
  int32_t n = 0;
  for (size_t i = 0; i < bytes; ++i)
    if ((static_cast<uint8_t>(text[i]) & 0xC0) != 0x80) ++n;
  return n;
}

// Byte length of the UTF-8 character starting with lead byte c (1 for a stray byte).
int CharacterBytes(uint8_t c) {
  // Bytes from 0xF8 up fail this test and get 1 from the next one, as continuation bytes do from
  // the last line, so a walk advances by at least one byte even over malformed text.
  if (c >= 0xF0 && c < 0xF8) return 4;
  if (c >= 0xE0) return c < 0xF0 ? 3 : 1;
  if (c >= 0xC0) return 2;
  return 1;
}

// The whole instruction's bytes, printed, and the column reached.
int Column(int printed) { return printed > 0 ? printed : 0; }

}  // namespace

// The key is the word's whole top byte, flag bits included, so one operation can have two cases:
// 0xD9 is 0x99 with the 0x40 operand bit set, and both are "call".
const char* VM_OpcodeName(uint32_t opcode) {
  switch (opcode & 0xFF) {
    case 0x05:
      return "popv";
    case 0x07:
      return "conv";
    case 0x08:
      return "mul";
    case 0x09:
      return "div";
    case 0x0A:
      return "rem";
    case 0x0B:
      return "mod";
    case 0x0C:
      return "add";
    case 0x0D:
      return "sub";
    case 0x0E:
      return "and";
    case 0x0F:
      return "or";
    case 0x10:
      return "xor";
    case 0x11:
      return "neg";
    case 0x12:
      return "not";
    case 0x13:
      return "shl";
    case 0x14:
      return "shr";
    case 0x15:
      return "set";
    case 0x45:
      return "pop";
    case 0x80:
      return "pushv";
    case 0x84:
      return "push.i";
    case 0x86:
      return "dup";
    case 0x99:
    case 0xD9:
      return "call";
    case 0x9C:
      return "ret";
    case 0x9D:
      return "exit";
    case 0x9E:
      return "popz";
    case 0xB6:
      return "b";
    case 0xB7:
      return "bt";
    case 0xB8:
      return "bf";
    case 0xBA:
      return "pushenv";
    case 0xBB:
      return "popenv";
    case 0xC0:
      return "push";
    case 0xC1:
      return "push.l";
    case 0xC2:
      return "push.g";
    case 0xC3:
      return "push.b";
    case 0xFF:
      return "break";
    default:
      return "unknown";
  }
}

// The mask keeps the index inside the sixteen entries; type numbers without a suffix give an empty
// string, never null.
const char* VM_TypeSuffix(uint32_t type) {
  static const char* const kSuffixes[16] = {".d", ".f", ".i", ".l", ".b", ".v", ".s", ".ds",
                                            "",   "",   "",   "",   "",   "",   "",   ".e"};
  return kSuffixes[type & 0xF];
}

// Keeps the caller's pointer, so the table must outlive its use here. A null table or a count
// below one leaves a count of 0, and VM_DebugStringAt then returns null for each index.
void VM_SetDebugStrings(const char* const* table, int count) {
  g_disassembly.debugStringTable = table ? table : kVMNoDebugStrings;
  g_disassembly.debugStringCount = table && count > 0 ? count : 0;
}

const char* VM_DebugStringAt(uint32_t index) {
  return index < static_cast<uint32_t>(g_disassembly.debugStringCount) ? g_disassembly.debugStringTable[index]
                                                                       : nullptr;
}

// Prints one instruction and returns the byte offset of the next. The caller must make sure that
// the whole instruction lies inside the code, as VM_Disassemble does; nothing here checks it. A
// null console suppresses the output but not the advance.
int VM_DisassembleOne(const char* codeName, const uint32_t* words, int32_t offset, tagIConsole* console) {
  const uint32_t word = words[offset / 4];
  const int length = VM_InstructionLength(word);
  const auto* bytes = reinterpret_cast<const uint8_t*>(words) + offset;
  char line[512];
  int column = 0;
  column += Column(std::snprintf(line, sizeof line, "%08x : ", static_cast<unsigned>(offset)));
  // The offset takes 11 columns and each byte two more: a 4-byte instruction reaches column 19 and
  // is padded to 36, while a 12-byte one reaches 35 and gets a single space.
  for (int i = 0; i < length; ++i) column += std::snprintf(line + column, sizeof line - column, "%02x", bytes[i]);
  while (column < 36) line[column++] = ' ';
  const uint32_t opcode = word >> 24;
  const uint32_t type1 = (word >> 16) & 0xF, type2 = (word >> 20) & 0xF;
  int written = std::snprintf(line + column, sizeof line - column, "%s", VM_OpcodeName(opcode));
  column += written;
  // A suffix counts as two columns whatever its length.
  int counted = column;
  const auto suffix = [&](uint32_t type) {
    column += std::snprintf(line + column, sizeof line - column, "%s", VM_TypeSuffix(type));
    counted += 2;
  };
  // These two bits choose how many types are shown. 0xC0 (push) masks to 0x80 and shows one, 0x07
  // (conv) masks to 0 and shows two, and 0xB7 (bt) masks to 0xA0 and shows none.
  if ((opcode & 0xA0) == 0x80) {
    suffix(type1);
  } else if ((opcode & 0xA0) == 0) {
    suffix(type1);
    suffix(type2);
  }
  // Padding follows the counted column, not the real one, so an empty suffix puts the operand text
  // two columns further left and ".ds" one further right.
  for (; counted < 46; ++counted) line[column++] = ' ';
  line[column] = '\0';
  std::string text = line;
  char operand[512] = "";
  const uint8_t* const at = bytes + 4;
  // The low half of the word is signed: 0xFFF9 reads as -7.
  const auto sext16 = [&] { return static_cast<int32_t>(static_cast<int16_t>(word & 0xFFFF)); };
  // The operand bit is tested before the branch bit, so a word with both set is shown with its
  // operand and not with a branch target.
  if (word & 0x40000000u) {
    switch (type1) {
      case VM_REAL: {
        double d;
        std::memcpy(&d, at, 8);
        std::snprintf(operand, sizeof operand, "%f", d);
        break;
      }
      case VM_FLOAT: {
        float f;
        std::memcpy(&f, at, 4);
        std::snprintf(operand, sizeof operand, "%f", static_cast<double>(f));
        break;
      }
      case VM_INT32: {
        int32_t v;
        std::memcpy(&v, at, 4);
        const char* name = nullptr;
        // Only the call form with an operand turns its number into a function name. An id below
        // 100000 but past the function table prints as empty text; a negative or larger one prints
        // as a plain number.
        if (opcode == 0xD9 && v >= 0 && v < 100000) {
          if (v < Code_Function_Count()) Code_Function_GetInfo(v, &name, nullptr, nullptr);
          std::snprintf(operand, sizeof operand, "%s", name ? name : "");
        } else {
          std::snprintf(operand, sizeof operand, "%d", v);
        }
        break;
      }
      case VM_INT64: {
        int64_t v;
        std::memcpy(&v, at, 8);
        std::snprintf(operand, sizeof operand, "%lld", static_cast<long long>(v));
        break;
      }
      case VM_BOOL:
        std::snprintf(operand, sizeof operand, "%s", ReadU32(at) == 1 ? "true" : "false");
        break;
      case VM_VAR: {
        const uint32_t v = ReadU32(at);
        if (v & 0x20000000u) {
          // The selector in the word's low half becomes the kind passed to the name lookup, raised
          // by 100000 when bit 0x40000000 is set: a low half of 5 gives 100005. The low 28 bits of
          // the operand are the variable's id.
          const int kind = sext16() + ((v & 0x40000000u) ? 100000 : 0);
          std::snprintf(operand, sizeof operand, "$%s$",
                        Code_Variable_Name(codeName, kind, static_cast<int>(v & 0x0FFFFFFF)));
        } else {
          std::snprintf(operand, sizeof operand, "$unknown$");
        }
        break;
      }
      case VM_STRING: {
        const char* s = VM_StringAt(ReadU32(at));
        std::snprintf(operand, sizeof operand, "\"%s\"", s ? s : "");
        break;
      }
      case VM_DEBUGSTRING: {
        const char* s = VM_DebugStringAt(ReadU32(at));
        std::snprintf(operand, sizeof operand, "\"%s\"", s ? s : "");
        break;
      }
      // The value sits in the instruction word itself, so nothing is read from the bytes after it.
      case VM_IMMEDIATE:
        std::snprintf(operand, sizeof operand, "%d", sext16());
        break;
      default:
        break;
    }
  } else if (word & 0x20000000u) {
    // Branch distances count from the start of the branch itself: at offset 0x10 a distance of -8
    // prints 0x00000008.
    std::snprintf(operand, sizeof operand, "0x%08x", static_cast<unsigned>(offset + VM_BranchOffset(word)));
  }
  text += operand;
  if (console) console->Output("%s\n", text.c_str());
  return offset + length;
}

void VM_Disassemble(const char* codeName, const VMBuffer* code, tagIConsole* console) {
  if (!code) return;
  // A buffer without its own words is read through its source bytes instead.
  const uint32_t* words = code->words ? code->words : reinterpret_cast<const uint32_t*>(code->source);
  if (!words) return;
  for (int32_t at = 0; at + 4 <= code->size;) {
    // Stops before an instruction whose operand would run past the end, which VM_DisassembleOne
    // would otherwise read.
    if (at + VM_InstructionLength(words[at / 4]) > code->size) break;
    at = VM_DisassembleOne(codeName, words, at, console);
  }
}

// ---- Debug information ----

const VMDebugPair* Code_FindDebugPosition(const VMBuffer* lines, int32_t offset) {
  if (!lines || !lines->words) return nullptr;
  const auto* pairs = reinterpret_cast<const VMDebugPair*>(lines->words);
  const int32_t count = lines->size / 8;
  const VMDebugPair* found = nullptr;
  // Takes the last pair at or before the offset: with pairs at 0, 8 and 20, offset 12 gives the
  // one at 8. The early stop relies on ascending offsets, which VM_UnitDebugInfo checks. The
  // result is null when the first pair lies beyond the offset.
  for (int32_t i = 0; i < count && pairs[i].offset <= offset; ++i) found = &pairs[i];
  return found;
}

// The text returned for a known line lies in a shared buffer that the next call overwrites, so a
// caller that keeps it must copy it, as VM_DescribeSourceLine does.
const char* Code_GetSourceLineText(const VMDebugPair* pair, const char* source) {
  if (!pair || !source) return "<unknown source line>";
  const size_t bytes = std::strlen(source);
  const int32_t n = CountCharacters(source, bytes);
  // A position past the text is pulled back to the last character. For an empty text this gives
  // -1, the walk does not run and the result is an empty line.
  int32_t steps = pair->position < n - 1 ? pair->position : n - 1;
  size_t at = 0, lineStart = 0;
  for (; steps > 0 && at < bytes; --steps) {
    // Only line feeds before the position move the start, so a position on a line feed belongs to
    // the line it ends. In "ab\ncd" position 2 gives "ab" and position 4 gives "cd".
    if (source[at] == '\n') lineStart = at + 1;
    at += CharacterBytes(static_cast<uint8_t>(source[at]));
  }
  // Copy whole characters until a carriage return or line feed, the end of the text or 255 bytes.
  size_t out = 0;
  for (size_t i = lineStart < bytes ? lineStart : bytes; i < bytes;) {
    const char c = source[i];
    if (c == '\r' || c == '\n') break;
    const size_t len = CharacterBytes(static_cast<uint8_t>(c));
    if (out + len > 255 || i + len > bytes) break;
    std::memcpy(g_disassembly.lineText + out, source + i, len);
    out += len;
    i += len;
  }
  g_disassembly.lineText[out] = '\0';
  return g_disassembly.lineText;
}

// Returns a line number counted from 1, or -1 without a pair, a source or a usable position. A
// file name is stored only when a "#line" directive is found, in memory the caller must free;
// otherwise *fileName is left untouched, so the caller sets it to null first.
int Code_GetLineNumber(const VMDebugPair* pair, const char* source, char** fileName) {
  if (!pair || !source) return -1;
  if (pair->position < 0) return -1;
  // Positions count characters, as the line text's do: the walk starts at that character's
  // first byte, so text before it in several-byte characters does not shift the line.
  const int64_t length = static_cast<int64_t>(std::strlen(source));
  int64_t p = 0;
  for (int32_t n = pair->position; n > 0 && p < length; --n) p += CharacterBytes(static_cast<uint8_t>(source[p]));
  if (p > length) p = length;
  // A position at the end counts from the last byte. An empty source leaves -1 here, which the
  // next test turns into a failure.
  if (length <= p) p = length - 1;
  if (p < 0) return -1;
  int count = 0;
  while (p > 0) {
    // Stepping back before looking keeps a line feed at the position itself out of the count.
    --p;
    while (p > 0 && (static_cast<uint8_t>(source[p]) & 0xC0) == 0x80) --p;
    if (source[p] == '\n') {
      // The nearest directive above the position wins, since the walk goes backwards and returns
      // at the first match. The name is read up to the next blank, then the number.
      if (std::strncmp(source + p + 1, "#line ", 6) == 0) {
        const char* s = source + p + 7;
        const char* nameStart = s;
        while (*s && *s != ' ' && *s != '\t' && *s != '\r' && *s != '\n') ++s;
        const char* nameEnd = s;
        while (*s == ' ' || *s == '\t') ++s;
        const int number = std::atoi(s);
        if (fileName) {
          const size_t n = static_cast<size_t>(nameEnd - nameStart);
          *fileName = static_cast<char*>(std::malloc(n + 1));
          if (*fileName) {
            std::memcpy(*fileName, nameStart, n);
            (*fileName)[n] = '\0';
          }
        }
        return number + count - 1;
      }
      ++count;
    }
  }
  return count + 1;
}

// Without a pair or source the result still has its full shape, with line -1 and the placeholder
// text. The closing newline is part of the contract: RefuseUnit cuts off the last character.
std::string VM_DescribeSourceLine(const char* unitName, const VMBuffer* lines, const char* source, int32_t offset) {
  const VMDebugPair* const pair = Code_FindDebugPosition(lines, offset);
  char* file = nullptr;
  const int line = Code_GetLineNumber(pair, source, &file);
  char where[512];
  if (file && *file) {
    std::snprintf(where, sizeof where, " at %s (%s, line %d) - ", unitName ? unitName : "", file, line);
  } else {
    std::snprintf(where, sizeof where, " at %s (line %d) - ", unitName ? unitName : "", line);
  }
  std::free(file);
  return std::string(where) + Code_GetSourceLineText(pair, source) + "\n";
}

// ---- The side file's tables ----

void VM_SetDebugTables(const uint8_t* data, uint32_t size, const VMDebugTable& info, const VMDebugTable& source) {
  // The reset also drops the instance names, so VM_SetDebugInstanceNames must be called after this
  // function; without data it does nothing. The data is kept by pointer and must stay in memory
  // while the tables are in use.
  g_disassembly.tables = VMDebugTables();
  if (!data) return;
  g_disassembly.tables.data = data;
  g_disassembly.tables.size = size;
  g_disassembly.tables.info = info;
  g_disassembly.tables.source = source;
}

void VM_SetDebugInstanceNames(const VMDebugTable& names) {
  if (g_disassembly.tables.data) g_disassembly.tables.instances = names;
}

namespace {

// The entry's word, or 0 when the list does not reach the index.
uint32_t EntryAt(const VMDebugTable& table, int index) {
  // Since 0 also means "no entry", callers treat a stored zero and an index out of range alike.
  if (!table.list || index < 0 || static_cast<uint32_t>(index) >= table.count) return 0;
  return ReadU32(table.list + 4 * static_cast<size_t>(index));
}

bool Fail(int codeIndex, const char* why) {
  g_RunnerLog->Output("Debug information of code entry %d ignored: %s\n", codeIndex, why);
  return false;
}

}  // namespace

const char* VM_DebugInstanceName(int index) {
  const VMDebugTable& names = g_disassembly.tables.instances;
  const uint32_t at = EntryAt(names, index);
  // The text's length word lies in the four bytes before it, so an offset closer than that to the
  // chunk's start is refused before the word is read.
  if (!g_disassembly.tables.data || at == 0 || at < names.chunkAt + 4 || at >= names.chunkEnd) return nullptr;
  const uint32_t bytes = ReadU32(g_disassembly.tables.data + at - 4);
  // The length must leave room for the terminating zero inside the chunk. Comparing with the space
  // left, instead of adding to the offset, keeps a huge length from wrapping round.
  if (bytes >= names.chunkEnd - at || g_disassembly.tables.data[at + bytes] != 0) return nullptr;
  return reinterpret_cast<const char*>(g_disassembly.tables.data + at);
}

// On success the caller owns *lines and must delete it, while *sourceText points into the side
// file's data. On failure *lines is null and *sourceText is not written.
bool VM_UnitDebugInfo(int codeIndex, const VMBuffer* code, VMBuffer** lines, const char** sourceText) {
  const int32_t codeSize = code ? code->size : 0;
  *lines = nullptr;
  const uint32_t infoAt = EntryAt(g_disassembly.tables.info, codeIndex);
  const uint32_t textAt = EntryAt(g_disassembly.tables.source, codeIndex);
  // An entry without debug information is an ordinary case and returns quietly; only malformed
  // information is logged through Fail.
  if (!g_disassembly.tables.data || infoAt == 0 || textAt == 0) return false;
  const VMDebugTable& info = g_disassembly.tables.info;
  const VMDebugTable& src = g_disassembly.tables.source;
  if (infoAt < info.chunkAt || info.chunkEnd - infoAt < 4)
    return Fail(codeIndex, "its line table lies outside its chunk");
  const uint32_t pairs = ReadU32(g_disassembly.tables.data + infoAt);
  // Dividing the space avoids the overflow that multiplying a huge count by 8 could cause. With 28
  // bytes from the table's start, (28 - 4) / 8 allows three pairs.
  if (pairs > (info.chunkEnd - infoAt - 4) / 8) return Fail(codeIndex, "its line table runs past its chunk");
  if (textAt < src.chunkAt + 4 || textAt >= src.chunkEnd)
    return Fail(codeIndex, "its source text lies outside its chunk");
  const uint32_t textBytes = ReadU32(g_disassembly.tables.data + textAt - 4);
  if (textBytes >= src.chunkEnd - textAt || g_disassembly.tables.data[textAt + textBytes] != 0)
    return Fail(codeIndex, "its source text runs past its chunk");
  const char* const text = reinterpret_cast<const char*>(g_disassembly.tables.data + textAt);
  // The line readers measure the source with strlen, so a zero byte inside it would make them see
  // a shorter text than the positions below are checked against.
  if (std::strlen(text) != textBytes) return Fail(codeIndex, "its source text holds a zero byte");
  const int32_t characters = CountCharacters(text, textBytes);
  const uint8_t* const at = g_disassembly.tables.data + infoAt + 4;
  int32_t last = -1;
  for (uint32_t i = 0; i < pairs; ++i) {
    const auto offset = static_cast<int32_t>(ReadU32(at + 8 * i));
    const auto position = static_cast<int32_t>(ReadU32(at + 8 * i + 4));
    // Equal offsets are accepted; Code_FindDebugPosition then picks the last of them.
    if (offset < last) return Fail(codeIndex, "its line table is out of order");
    if (offset < 0 || offset > codeSize) return Fail(codeIndex, "its line table runs past the code");
    // A position equal to the character count is allowed, as the line readers pull it back to the
    // last character.
    if (position < 0 || position > characters) return Fail(codeIndex, "a source position lies past the text");
    last = offset;
  }
  // The size is in bytes, from which Code_FindDebugPosition gets the number of pairs back by
  // dividing by 8.
  auto* table = new VMBuffer(nullptr, static_cast<int32_t>(8 * pairs), 0, 0, 0);
  // The 8 extra bytes keep the request above zero for a table without pairs; they are not counted
  // in the buffer's size.
  table->words = static_cast<uint32_t*>(MemoryManager::Allocate(8 * pairs + 8, __FILE__, __LINE__, true));
  std::memcpy(table->words, at, 8 * static_cast<size_t>(pairs));
  *lines = table;
  *sourceText = text;
  return true;
}
