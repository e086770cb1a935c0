// The assembler: the words each instruction form makes, and errors that name their line.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/DataWriter/CodeChunks.h"

namespace {

// Feeds assembly text to DataWriter::Assemble and compares what comes back: the code bytes, the
// names the code refers to, the string table and the error messages. Words joins the bytes, lowest
// first, into 32-bit words, so that expected code can be written as numbers. Two tables of cases
// carry most of the checks, one of source with its words and one of bad source with part of its
// message. Errors arrive as WriterError exceptions.
std::vector<uint32_t> Words(const DataWriter::AssembledCode& code) {
  std::vector<uint32_t> words;
  for (size_t at = 0; at + 4 <= code.bytes.size(); at += 4) {
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i) word |= static_cast<uint32_t>(code.bytes[at + i]) << (8 * i);
    words.push_back(word);
  }
  return words;
}

struct FormCase {
  const char* source;
  std::vector<uint32_t> words;
};

// The operation is in the top byte and a small operand in the low 16 bits: push.e 5 makes
// 0xC00F0005. A wide value follows in words of its own, low word first, so push.d 1.5 ends with
// 0x00000000, 0x3FF80000.
TEST(AssemblerTest, EachFormMakesItsWords) {
  // Branches count in words from the branch itself, in the low 23 bits. In the "b end" case the
  // label is at word 2, so b at word 0 holds 2, pushenv at word 1 holds 1 and popenv at word 2
  // holds 0. A step back of one word is 0x7FFFFF. Bit 23 is what sets pushenv.v apart from
  // pushenv.
  const FormCase cases[] = {
      {"pushi.e -3", {0x840FFFFDu}},
      {"push.e 5", {0xC00F0005u}},
      {"push.i 0x10", {0xC0020000u, 0x10u}},
      {"push.l -2", {0xC0030000u, 0xFFFFFFFEu, 0xFFFFFFFFu}},
      {"push.d 1.5", {0xC0000000u, 0x00000000u, 0x3FF80000u}},
      {"push.f 0.5", {0xC0010000u, 0x3F000000u}},
      {"push.v self.#4", {0xC005FFFFu, 0xA0000004u}},
      {"push.v stack.#4[]", {0xC0050000u, 0x00000004u}},
      {"pop.v.i 7.#2 imm=9", {0x45250009u, 0xA0000002u}},
      {"pop.e imm=3", {0x050F0003u}},
      {"set.d.d ge", {0x15000500u}},
      {"call.i #77 2", {0xD9020002u, 77u}},
      {"dup.v 1", {0x86050001u}},
      {"top: push.e 1 ; a comment\nbt top", {0xC00F0001u, 0xB70000FFu | 0x7FFF00u}},
      {"b end\npushenv end\nend:\npopenv end", {0xB6000002u, 0xBA000001u, 0xBB000000u}},
      // The object model's forms: callv with its count, and the with over an object value.
      {"call.v 2", {0x99050002u}},
      {"pushenv.v over\nbody: popz.v\nover: popenv body", {0xBA800002u, 0x9E050000u, 0xBB7FFFFFu}},
      {".word 0xBBF00000 12", {0xBBF00000u, 12u}},
      {"break.e -1", {0xFF0FFFFFu}},
  };
  for (const FormCase& c : cases) {
    EXPECT_EQ(Words(DataWriter::Assemble(c.source)), c.words) << c.source;
  }
}

// The place recorded is the byte offset of the instruction, not of its operand word. push.i takes
// 8 bytes, so the pop is at 8; the pop takes 8 more, so the call is at 16.
TEST(AssemblerTest, NamesAreReferencedAtTheirInstruction) {
  const DataWriter::AssembledCode code = DataWriter::Assemble("push.i 1\npop.v.i self.x\ncall.i f 0\npopz.v");
  ASSERT_EQ(code.variables.size(), 1u);
  EXPECT_EQ(code.variables[0].name, "x");
  EXPECT_EQ(code.variables[0].at, 8u);
  ASSERT_EQ(code.functions.size(), 1u);
  EXPECT_EQ(code.functions[0].name, "f");
  EXPECT_EQ(code.functions[0].at, 16u);
}

// A quoted string is one word, spaces and ';' within it, found in the table or added at its end.
TEST(AssemblerTest, QuotedStringsTakeTheirPlaceInTheStringTable) {
  // The table is passed by pointer because Assemble may add to it; a string already there keeps
  // its index.
  std::vector<std::string> strings = {"first", "say \"hi\"; now"};
  const DataWriter::AssembledCode code = DataWriter::Assemble(
      "push.s \"say \\\"hi\\\"; now\" ; a comment\npush.s \"two\\nlines\"\npush.s \"first\"\npush.s 5", &strings);
  // Escapes are decoded before the lookup, so the first push finds entry 1. The string with a line
  // break is new and becomes entry 2, and "first" is entry 0. A plain number such as 5 is kept as
  // it is, even past the table's end.
  EXPECT_EQ(Words(code), (std::vector<uint32_t>{0xC0060000u, 1u, 0xC0060000u, 2u, 0xC0060000u, 0u, 0xC0060000u, 5u}));
  EXPECT_EQ(strings, (std::vector<std::string>{"first", "say \"hi\"; now", "two\nlines"}));
  try {
    DataWriter::Assemble("push.s \"x\"");
    ADD_FAILURE() << "assembled a quoted string with no table";
  } catch (const DataWriter::WriterError& e) {
    EXPECT_NE(std::string(e.what()).find("a quoted string needs the game's string table"), std::string::npos);
  }
}

// The message is a part of the expected text, not the whole of it.
struct ErrorCase {
  const char* source;
  const char* message;
};

TEST(AssemblerTest, ErrorsNameTheLineAndWhy) {
  const ErrorCase cases[] = {
      {"push.i 1\nfoo.i", "assembly line 2: unknown mnemonic: foo.i"},
      {"push.i 12x", "assembly line 1: the value is not a whole number: \"12x\": push.i 12x"},
      {"push.q 1", "assembly line 1: unknown type"},
      {"pushi.e", "assembly line 1: the value is missing: pushi.e"},
      {"push.d one", "assembly line 1: the value is not a number: \"one\""},
      {"push.i 1 2", "assembly line 1: too many operands"},
      {"call.i f", "assembly line 1: call needs a function and an argument count"},
      {"call.v", "assembly line 1: call.v needs an argument count"},
      {"call.v f 1", "assembly line 1: too many operands"},
      {"call.v f", "assembly line 1: the argument count is not a whole number"},
      {"set.i.i xx", "assembly line 1: set needs lt, le, eq, ne, ge or gt"},
      {"push.v self.", "assembly line 1: a variable needs selector.name"},
      {"pop.v.v selfx", "assembly line 1: a variable needs selector.name"},
      {"push.v one.x", "assembly line 1: the selector is not a whole number: \"one\""},
      {"x:\n\nx: push.e 1", "assembly line 3: label x is defined twice"},
      {"push.e 1\n\nbt missing\npush.e 2", "assembly line 3: unknown label missing"},
      {"imm=4", "assembly line 1: imm= needs an instruction"},
      {"push.e 1 imm=70000", "assembly line 1: imm= does not fit in 16 bits"},
      {".word 0x100000000", "assembly line 1: .word does not fit in 32 bits"},
      {"push.b 1 imm=x", "assembly line 1: imm= is not a whole number"},
      {"push.s \"open", "assembly line 1: the string has no closing quote"},
      {"push.s \"a\\tb\"", "assembly line 1: unknown escape \\t"},
      {"push.i \"7\"", "assembly line 1: only push.s takes a quoted string"},
  };
  for (const ErrorCase& c : cases) {
    try {
      // A table is given to every case so that a quoted string is not refused merely for want of
      // one.
      std::vector<std::string> strings;
      DataWriter::Assemble(c.source, &strings);
      // This failure does not stop the loop, so one run reports each case that assembled when it
      // should not have.
      ADD_FAILURE() << "assembled: " << c.source;
    } catch (const DataWriter::WriterError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << "source: " << c.source << "\nmessage: " << e.what();
    }
  }
}

}  // namespace
