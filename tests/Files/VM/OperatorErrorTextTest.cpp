// The classic operators' run-time errors, each handler's own texts: an operand of a kind the
// operator cannot take (array, pointer, undefined, any other) on either side, string operands
// as values or as typed entries on either side, a pair no rule handles and a zero divisor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/Array.h"
#include "Files/Code/Code.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/ScriptObject.h"
#include "Files/VM/VM.h"
#include "Support/BytecodeUnitRun.h"
#include "tools/DataWriter/CodeChunks.h"

namespace {

// Assembles a tiny bytecode unit for each operand pair, executes it on the VM and compares the
// reported error text with a table. The operand constants hold source fragments, ErrorOf joins two
// of them with an instruction, and Run assembles and executes the result. Errors come back through
// the string below, which the installed handler fills and Run clears before every execution. The
// four locals built in SetUp are shared by the runs of one test, so their slot order must match
// the operand constants.
std::string g_errors;
// The handler receives only the text, so it collects into a file-level string. The newline ends
// each error and keeps several apart; Run strips the last one.
void CaptureError(const char* text) { g_errors += std::string(text) + "\n"; }

// Operand pieces: what pushes it, and its type suffix.
struct Operand {
  const char* code;
  const char* type;
};
// The numbers in the operands are the slot plus 100000, so #100000 reads slot 0 and #100003 reads
// slot 3 of the locals that SetUp fills.
const Operand kArray = {"pushloc.v local.#100000", "v"};
const Operand kPointer = {"pushloc.v local.#100001", "v"};
const Operand kUndefined = {"pushloc.v local.#100002", "v"};
const Operand kOtherKind = {"pushloc.v local.#100003", "v"};
// The conversion turns the typed string entry into a whole value, so the instruction sees suffix v
// here and s for the plain push below.
const Operand kVarString = {"push.s 0\nconv.s.v", "v"};
const Operand kTypedString = {"push.s 0", "s"};
const Operand kNumber = {"push.d 1", "d"};
const Operand kBool = {"push.b 1", "b"};
const Operand kInt = {"push.i 2", "i"};
const Operand kZero = {"push.i 0", "i"};

class OperatorErrorTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VM_InstallCodeHooks();
    g_errors.clear();
    m_previous = VM_SetRuntimeErrorHandler(CaptureError);
    // The string pushes refer to string 0, so the string table has to be registered before a unit
    // runs.
    VM_SetGameCode(m_strings.data.data(), static_cast<uint32_t>(m_strings.data.size()), nullptr, 0,
                   reinterpret_cast<const uint8_t*>(m_strings.offsets.data()), 5, 15);
    // Locals 0 to 3: an array, a pointer, undefined and a kind no operator reads (a vector).
    m_locals = QXObjectBase::Acquire(4, VALUE_UNSET, true);
    ScriptValue one;
    one.real = 1;
    one.flags = 0;
    one.kind = VALUE_REAL;
    // The slot goes from unset to undefined first, and the indexed write of the real 1 at index 0
    // then makes it an array.
    ScriptValue* const array = m_locals->GetSlotDirect(0);
    array->i64 = 0;
    array->flags = 0;
    array->kind = VALUE_UNDEFINED;
    Variable_WriteIndexed(array, &one, 0);
    const uint32_t kinds[3] = {VALUE_PTR, VALUE_UNDEFINED, VALUE_VEC3};
    // Entry i goes to slot i + 1, because slot 0 holds the array: the pointer lands in slot 1,
    // undefined in 2 and the vector in 3. The payloads stay zero, since these tests depend on the
    // kind alone.
    for (int i = 0; i < 3; ++i) {
      ScriptValue* const slot = m_locals->GetSlotDirect(i + 1);
      slot->i64 = 0;
      slot->flags = 0;
      slot->kind = kinds[i];
    }
  }
  void TearDown() override {
    QXObjectBase::Recycle(m_locals);
    VM_SetGameCode(nullptr, 0, nullptr, 0, nullptr, 0, 0);
    VM_SetRuntimeErrorHandler(m_previous);
  }

  // The error an instruction reports on the left and right operand ("" for none).
  std::string ErrorOf(const Operand& left, const Operand& right, const std::string& op) {
    // The left operand is pushed first, so the right one ends on top of the stack and its type
    // comes first in the suffix. An array on the left and the real on the right with add give
    // "add.d.v". The compare instruction also needs its kind after the types, hence " eq" for set.
    const std::string source = std::string(left.code) + "\n" + right.code + "\n" + op + "." + right.type + "." +
                               left.type + (op == "set" ? " eq" : "") + "\nexit.i";
    return Run(source);
  }
  std::string Run(const std::string& source) {
    // The assembled code is declared before the unit, so its bytes outlive the unit that is built
    // over them.
    const DataWriter::AssembledCode code = DataWriter::Assemble(source);
    CCode unit(-1, 0);
    unit.m_bytecode = new VMBuffer(code.bytes.data(), static_cast<int32_t>(code.bytes.size()), 4, 0, 0);
    unit.m_name = "gml_Test";
    // This has to agree with the four slots of m_locals and with the count given to the buffer
    // above.
    unit.m_localCount = 4;
    g_errors.clear();
    VM_Exec(&unit, nullptr, nullptr, nullptr, m_locals, 0, nullptr, 0, nullptr);
    // Only the final newline is cut. A run that reports two errors returns both with a newline
    // between them, so it fails a comparison with a single text.
    return g_errors.empty() ? "" : g_errors.substr(0, g_errors.size() - 1);
  }

  bytecode_unit_run::StringTable m_strings;
  QXObjectBase* m_locals = nullptr;
  RuntimeErrorHandler m_previous = nullptr;
};

TEST_F(OperatorErrorTextTest, EveryTwoOperandHandlerHasItsOwnTexts) {
  const std::string four[4] = {"illegal array use", "illegal pointer use", "undefined value", "Malformed variable"};
  const std::string string = "Execution Engine - Cannot operate on string type";
  struct Row {
    std::string op, name;
    // The order is that of the kinds array further down, which the checks index with the same k.
    std::string side1[4], side2[4];  // array, pointer, undefined, other kinds
    // A string operand: a value on side 1, a typed entry on side 1, a value on side 2, a typed
    // entry on side 2 (the other operand a real).
    std::string strings[4];
    std::string unhandled, zero;
  };
  // Builds the regular four texts for one side, for example "DoAdd :1: illegal array use".
  // Handlers that depart from this pattern, such as DoMul, spell their texts out in the table.
  const auto sided = [&](const std::string& name, const std::string& side) {
    return std::vector<std::string>{name + " :" + side + ": " + four[0], name + " :" + side + ": " + four[1],
                                    name + " :" + side + ": " + four[2], name + " :" + side + ": " + four[3]};
  };
  const auto row = [&](const std::string& op, const std::string& name, std::vector<std::string> side1,
                       std::vector<std::string> side2, std::vector<std::string> strings, const std::string& unhandled,
                       const std::string& zero) {
    Row r{op, name, {}, {}, {}, unhandled, zero};
    // Reads four entries from each vector, so every list passed in must hold at least four.
    for (int i = 0; i < 4; ++i) {
      r.side1[i] = side1[i];
      r.side2[i] = side2[i];
      r.strings[i] = strings[i];
    }
    return r;
  };
  // The four arguments are the side labels in the order of Row::strings. An empty label gives
  // "DoSub :: " and "1" gives "DoDiv :1: ", because the handlers differ in whether they name the
  // side.
  const auto texts = [&](const std::string& name, const char* a, const char* b, const char* c, const char* d) {
    const auto one = [&](const char* side) { return name + " :" + side + ": " + string; };
    return std::vector<std::string>{one(a), one(b), one(c), one(d)};
  };
  // The irregular wording is expected as it stands: "DoSub::" has no space, DoShl leaves its first
  // side unnumbered, and DoMul reports an array on side 2 as malformed. An empty text means that
  // no error may be reported, as for mul with a string on side 1.
  const std::vector<Row> rows = {
      row("add", "DoAdd", sided("DoAdd", "1"), sided("DoAdd", "2"),
          {"DoAdd :: Execution Error", "DoAdd :: Execution Error", "DoAdd :: Execution Error",
           "DoAdd :: Execution Error"},
          "DoAdd :: Execution Error", ""),
      row("sub", "DoSub", sided("DoSub", "1"), sided("DoSub", "2"), texts("DoSub", "", "", "", ""),
          "DoSub:: Execution Error", ""),
      row("mul", "DoMul",
          {"DoMul :1: illegal array use", "DoMul :1: illegal pointer use", "DoMul :1: undefined value",
           "DoMul :1: Variable is malformed"},
          {"DoMul :2: Variable is malformed", "DoMul :2: illegal pointer use", "DoMul :2: undefined value",
           "DoMul :2: Variable is malformed"},
          {"", "", "DoMul :: Execution Error", "DoMul :: Execution Error"}, "DoMul :: Execution Error", ""),
      row("div", "DoDiv", sided("DoDiv", "1"), sided("DoDiv", "2"), texts("DoDiv", "1", "", "", ""),
          "DoDiv :: Execution Error", "DoDiv :: Divide by zero"),
      row("rem", "DoRem", sided("DoRem", "1"), sided("DoRem", "2"), texts("DoRem", "1", "", "", ""),
          "DoRem :: Execution Error", "DoRem :: Divide by zero"),
      row("mod", "DoMod", sided("DoMod", "1"), sided("DoMod", "2"), texts("DoMod", "1", "", "", ""),
          "DoMod :: Execution Error", "DoMod :: Divide by zero"),
      row("and", "DoAnd", sided("DoAnd", "1"), sided("DoAnd", "2"), texts("DoAnd", "1", "", "2", ""),
          "DoAnd :: Execution Error", ""),
      row("or", "DoOr", sided("DoOr", "1"), sided("DoOr", "2"), texts("DoOr", "1", "", "2", "2"),
          "DoOr :: Execution Error", ""),
      row("xor", "DoXor", sided("DoXor", "1"), sided("DoXor", "2"), texts("DoXor", "1", "1", "2", "2"),
          "DoXor :: Execution Error", ""),
      row("shl", "DoShl", sided("DoShl", ""), sided("DoShl", "2"), texts("DoShl", "", "", "2", "2"),
          "DoShl :: Execution Error", ""),
      row("shr", "DoShr", sided("DoShr", "1"), sided("DoShr", "2"), texts("DoShr", "1", "1", "2", "2"),
          "DoShr :: Execution Error", ""),
  };
  const Operand kinds[4] = {kArray, kPointer, kUndefined, kOtherKind};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    for (int k = 0; k < 4; ++k) {
      // Side 1 in the texts is the right operand, the top of the stack, so the kind under test is
      // passed second here and first for side 2.
      EXPECT_EQ(ErrorOf(kNumber, kinds[k], r.op), r.side1[k]) << "side 1, kind " << k;
      EXPECT_EQ(ErrorOf(kinds[k], kNumber, r.op), r.side2[k]) << "side 2, kind " << k;
    }
    EXPECT_EQ(ErrorOf(kNumber, kVarString, r.op), r.strings[0]) << "a string value on side 1";
    EXPECT_EQ(ErrorOf(kNumber, kTypedString, r.op), r.strings[1]) << "a typed string on side 1";
    EXPECT_EQ(ErrorOf(kVarString, kNumber, r.op), r.strings[2]) << "a string value on side 2";
    EXPECT_EQ(ErrorOf(kTypedString, kNumber, r.op), r.strings[3]) << "a typed string on side 2";
    // Gives suffixes such as "add.i.b", a pairing that reaches each handler's fallback text.
    EXPECT_EQ(ErrorOf(kBool, kInt, r.op), r.unhandled) << "a bool with an integer";
    // Runs for every operator, not just the dividing ones: 2 with 0 must stay silent for add or
    // shl, whose zero text is empty.
    EXPECT_EQ(ErrorOf(kInt, kZero, r.op), r.zero) << "a zero divisor";
  }
}

// Neg and not take one operand, so their sources are written out instead of going through ErrorOf.
// Neg has a text for pointers and undefined, while not reports both as malformed; neg also names
// side 1 for a string value but not for a typed string.
TEST_F(OperatorErrorTextTest, NegNotSetAndConvHaveTheirOwnTexts) {
  const struct {
    std::string source;
    std::string error;
  } cases[] = {
      {std::string(kArray.code) + "\nneg.v", "DoNeg :1: illegal array use"},
      {std::string(kPointer.code) + "\nneg.v", "DoNeg :1: illegal pointer use"},
      {std::string(kUndefined.code) + "\nneg.v", "DoNeg :1: undefined value"},
      {std::string(kOtherKind.code) + "\nneg.v", "DoNeg :1: Malformed variable"},
      {std::string(kVarString.code) + "\nneg.v", "DoNeg :1: Execution Engine - Cannot operate on string type"},
      {std::string(kTypedString.code) + "\nneg.s", "DoNeg :: Execution Engine - Cannot operate on string type"},
      {std::string(kArray.code) + "\nnot.v", "DoNot :: illegal array use"},
      {std::string(kPointer.code) + "\nnot.v", "DoNot :: Malformed variable"},
      {std::string(kUndefined.code) + "\nnot.v", "DoNot :: Malformed variable"},
      {std::string(kOtherKind.code) + "\nnot.v", "DoNot :: Malformed variable"},
      {std::string(kVarString.code) + "\nnot.v", "DoNot :: Execution Engine - Cannot operate on string type"},
      {std::string(kTypedString.code) + "\nnot.s", "DoNot :: Execution Engine - Cannot operate on string type"},
      {"push.d 1\nconv.d.v\nconv.v.v", "DoConv :: Execution Error"},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.source + "\nexit.i"), c.error) << c.source;
  EXPECT_EQ(ErrorOf(kNumber, kOtherKind, "set"), "DoSet :1: Malformed variable");
  EXPECT_EQ(ErrorOf(kOtherKind, kNumber, "set"), "DoSet :2: Malformed variable");
  // This checks only that no error is reported; Run passes no result pointer, so the outcome of
  // the compare is not seen here.
  EXPECT_EQ(ErrorOf(kNumber, kTypedString, "set"), "") << "treated as not equal";
}

}  // namespace
