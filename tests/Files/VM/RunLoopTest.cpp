// The run loop's decoded steps against the handlers: each unit run from the same locals and
// arguments once through its decoded steps (the fused runs of loops among them) and once through
// the handlers alone must leave the same result, locals, errors and branch count, for locals of
// every kind, so that a step's common case and its way back to the handler both hold.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/Function.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/ScriptObject.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Function/Function_Math.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Script/Script.h"
#include "Files/VM/VM.h"
#include "Files/Variable/BuiltinVariable.h"
#include "Files/Variable/BuiltinVariableLists.h"
#include "Support/GameDataTestSupport.h"
#include "tools/DataWriter/CodeChunks.h"
#include "tools/DataWriter/DataWriter.h"

namespace {

std::string g_runErrors;
void CollectError(const char* text) { g_runErrors += std::string(text) + "\n"; }

const std::vector<std::string> kRunStrings = {"ab", "cd"};

// A value of the local kinds the steps tell apart; flags bits ride along to show they are kept.
struct LocalKind {
  const char* name;
  std::function<void(ScriptValue*)> make;
};

void SetValue(ScriptValue* v, uint32_t kind, uint32_t flags, int64_t payload) {
  v->i64 = payload;
  v->flags = flags;
  v->kind = kind;
}

// Sets a local or an argument that holds nothing yet (a plain store: the counted assignment
// drops the flag of an uncounted copy).
void SetReal(ScriptValue* v, double d, uint32_t flags = 0) {
  v->real = d;
  v->flags = flags;
  v->kind = VALUE_REAL;
}

const std::vector<LocalKind>& Kinds() {
  static const std::vector<LocalKind> kinds = {
      {"real", [](ScriptValue* v) { SetReal(v, 2.5); }},
      {"flagged real", [](ScriptValue* v) { SetReal(v, -1, kValueFlagUncountedCopy | 2); }},
      {"bool",
       [](ScriptValue* v) {
         SetValue(v, VALUE_BOOL, 0, 0);
         v->real = 1;
       }},
      {"int32", [](ScriptValue* v) { SetValue(v, VALUE_INT32, 0, 3); }},
      {"int64", [](ScriptValue* v) { SetValue(v, VALUE_INT64, 0, 4); }},
      {"string", [](ScriptValue* v) { ScriptValue_SetString(v, "ab"); }},
      {"undefined", [](ScriptValue* v) { SetValue(v, VALUE_UNDEFINED, 0, 0); }},
      {"unset", [](ScriptValue* v) { SetValue(v, VALUE_UNSET, 0, 0); }},
  };
  return kinds;
}

std::string Describe(const ScriptValue& v) {
  char text[96];
  std::snprintf(text, sizeof text, "kind %u flags %08x payload %016llx", v.kind, v.flags,
                static_cast<unsigned long long>(v.i64));
  if (v.Kind() == VALUE_STRING) {
    return std::string("kind 1 flags ") + std::to_string(v.flags) + " text \"" +
           (v.str && v.str->text ? v.str->text : "(null)") + "\" count " + std::to_string(v.str ? v.str->refCount : 0);
  }
  return text;
}

class RunLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VM_InstallCodeHooks();
    if (Variable_BuiltIn_Find("argument0") < 0) Variable_BuiltIn_Init();
    m_previous = VM_SetRuntimeErrorHandler(CollectError);
    DataWriter::CDataWriter w;
    w.Chunk("STRG", [](DataWriter::CDataWriter& c) { DataWriter::WriteSTRG(c, kRunStrings); });
    m_strings = w.Finish();
    const CGameChunk chunk = ChunkOf(m_strings, "STRG");
    VM_SetGameCode(m_strings.data(), static_cast<uint32_t>(m_strings.size()), nullptr, 0, chunk.Payload() + 4,
                   static_cast<uint32_t>(kRunStrings.size()), 15);
  }
  void TearDown() override {
    VM_SetDecodedRun(true);
    VM_SetBranchBudget(0);
    VM_SetRuntimeErrorHandler(m_previous);
    VM_SetGameCode(nullptr, 0, nullptr, 0, nullptr, 0, 0);
  }

  // Runs the unit with locals 0 and 1 (and arguments 0 and 1) of the two kinds, local 2 a real 0
  // and local 3 a string; returns everything the run left behind, in words.
  std::string RunOnce(const std::string& source, bool decoded, const LocalKind& first, const LocalKind& second,
                      uint64_t budget) {
    const DataWriter::AssembledCode code = DataWriter::Assemble(source);
    CCode unit(-1, 0);
    unit.m_bytecode = new VMBuffer(code.bytes.data(), static_cast<int32_t>(code.bytes.size()), 4, 0, 0);
    unit.m_name = "ozl_Script_run_loop";
    unit.m_localCount = 4;
    QXObjectBase* const locals = QXObjectBase::Acquire(4, VALUE_UNSET, true);
    first.make(locals->GetSlotDirect(0));
    second.make(locals->GetSlotDirect(1));
    SetReal(locals->GetSlotDirect(2), 0);
    ScriptValue_SetString(locals->GetSlotDirect(3), "cd");
    ScriptValue args[2];
    SetValue(&args[0], VALUE_UNDEFINED, 0, 0);
    SetValue(&args[1], VALUE_UNDEFINED, 0, 0);
    first.make(&args[0]);
    second.make(&args[1]);
    ScriptValue result;
    SetValue(&result, VALUE_UNDEFINED, 0, 0);
    g_runErrors.clear();
    VM_SetDecodedRun(decoded);
    VM_SetBranchCount(0);
    VM_SetBranchBudget(budget);
    VM_Exec(&unit, nullptr, nullptr, &result, locals, 2, args, 0, nullptr);
    VM_SetBranchBudget(0);
    std::string out = "result " + Describe(result) + "\n";
    for (int i = 0; i < 4; ++i) out += "local " + std::to_string(i) + " " + Describe(*locals->GetSlotDirect(i)) + "\n";
    for (int i = 0; i < 2; ++i) out += "argument " + std::to_string(i) + " " + Describe(args[i]) + "\n";
    out += "branches " + std::to_string(VM_BranchCount()) + "\n" + g_runErrors;
    ScriptValue_Free(&result);
    ScriptValue_Free(&args[0]);
    ScriptValue_Free(&args[1]);
    QXObjectBase::Recycle(locals);
    return out;
  }

  // Every pair of kinds for locals 0 and 1: the decoded run must match the handlers' run.
  void ExpectSameRuns(const std::string& source, uint64_t budget = 0) {
    for (const LocalKind& first : Kinds()) {
      for (const LocalKind& second : Kinds()) {
        const std::string handlers = RunOnce(source, false, first, second, budget);
        const std::string decoded = RunOnce(source, true, first, second, budget);
        EXPECT_EQ(decoded, handlers) << "locals " << first.name << ", " << second.name << "\n" << source;
      }
    }
  }

  std::vector<uint8_t> m_strings;
  RuntimeErrorHandler m_previous = nullptr;
};

// The loop of the benchmarks: a counter compared with a constant, a real accumulator.
const char* const kCountedLoop =
    "top: pushloc.v local.#100000\npush.i 5\nset.i.v lt\nbf done\n"
    "pushloc.v local.#100001\npush.d 0.5\nadd.d.v\npop.v.v local.#100001\n"
    "pushloc.v local.#100000\npush.i 1\nadd.i.v\npop.v.v local.#100000\n"
    "b top\n"
    "done: pushloc.v local.#100001\nret.v";

TEST_F(RunLoopTest, LoopsOfLocalsAndConstants) {
  ExpectSameRuns(kCountedLoop);
  // Two locals compared, a third summing one of them, the counter stepped by a real.
  ExpectSameRuns(
      "top: pushloc.v local.#100000\npushloc.v local.#100001\nset.v.v lt\nbt body\nb done\n"
      "body: pushloc.v local.#100002\npushloc.v local.#100000\nadd.v.v\npop.v.v local.#100002\n"
      "pushloc.v local.#100000\npush.d 1.5\nadd.d.v\npop.v.v local.#100000\n"
      "b top\n"
      "done: pushloc.v local.#100002\nret.v");
}

TEST_F(RunLoopTest, EveryCompareKindAndBranchSense) {
  // Each compare, against a .d and an .i constant and against a local, followed by bt and by bf;
  // each branch not taken adds its own power of two to local 2.
  const char* const kinds[] = {"lt", "le", "eq", "ne", "ge", "gt"};
  const char* const rights[] = {"push.d 2.5", "push.i 3", "pushloc.v local.#100001"};
  const char* const types[] = {"d", "i", "v"};
  std::string source;
  int bit = 0;
  for (const char* kind : kinds) {
    for (int r = 0; r < 3; ++r) {
      for (const char* sense : {"bt", "bf"}) {
        const std::string label = "l" + std::to_string(bit);
        source += "pushloc.v local.#100000\n" + std::string(rights[r]) + "\nset." + types[r] + ".v " + kind + "\n" +
                  sense + " " + label + "\npushloc.v local.#100002\npush.d " + std::to_string(double(1LL << bit)) +
                  "\nadd.d.v\npop.v.v local.#100002\n" + label + ": ";
        ++bit;
      }
    }
  }
  ExpectSameRuns(source + "pushloc.v local.#100002\nret.v");
}

TEST_F(RunLoopTest, ArithmeticIntoLocalsOfEveryKind) {
  // Into local 2 (a real) and local 3 (a string, which the pop lets go); sub and mul of
  // constants and locals, and an operator whose result is not popped into a local.
  ExpectSameRuns(
      "pushloc.v local.#100000\npush.d 1.25\nsub.d.v\npop.v.v local.#100002\n"
      "pushloc.v local.#100001\npush.i 3\nmul.i.v\npop.v.v local.#100003\n"
      "pushloc.v local.#100000\npushloc.v local.#100001\nmul.v.v\npop.v.v local.#100001\n"
      "pushloc.v local.#100002\npushloc.v local.#100003\nsub.v.v\npop.v.v local.#100000\n"
      "pushloc.v local.#100001\npush.d 2\nadd.d.v\nret.v");
}

TEST_F(RunLoopTest, PushesPopsConversionsAndArguments) {
  const std::string a0 = std::to_string(Variable_BuiltIn_Find("argument0"));
  const std::string a1 = std::to_string(Variable_BuiltIn_Find("argument1"));
  const std::string a2 = std::to_string(Variable_BuiltIn_Find("argument2"));
  ASSERT_GE(Variable_BuiltIn_Find("argument0"), 0);
  ExpectSameRuns(
      "pushloc.v local.#100000\npopz.v\npush.d 2\npopz.d\npush.i 1\npopz.i\n"
      "pushloc.v local.#100001\npushloc.v local.#100000\npop.v.v local.#100003\npop.v.v local.#100002\n"
      "push.d 3.5\nconv.d.v\npop.v.v local.#100000\n"
      "push.i 4\nconv.i.v\npushloc.v local.#100002\nadd.v.v\npop.v.v local.#100001\n"
      "push.v builtin.#" +
      a0 + "\npush.v builtin.#" + a1 + "\nadd.v.v\npopz.v\npush.v builtin.#" + a2 +
      "\npop.v.v local.#100003\npush.v builtin.#" + a1 + "\nret.v");
}

TEST_F(RunLoopTest, ABranchIntoTheMiddleOfAFusedRun) {
  // The first turn stores local 0 + 0.5 into local 2 through the whole run; the later turns
  // branch to its pop with a constant instead.
  ExpectSameRuns(
      "push.i 0\npop.v.i local.#100003\n"
      "top: pushloc.v local.#100003\npush.i 1\nset.i.v ge\nbt jump\n"
      "pushloc.v local.#100000\npush.d 0.5\nadd.d.v\n"
      "store: pop.v.v local.#100002\n"
      "pushloc.v local.#100003\npush.i 1\nadd.i.v\npop.v.v local.#100003\n"
      "pushloc.v local.#100003\npush.i 3\nset.i.v lt\nbt top\n"
      "pushloc.v local.#100002\nret.v\n"
      "jump: push.d 9\nconv.d.v\nb store");
}

TEST_F(RunLoopTest, TheMessageBranchAndTheBranchBoundFallOnTheSameInstruction) {
  // 10,000 turns with a bound of 5,000 branches: the bound is checked on every 4096th branch,
  // which the handler takes, so both runs end with the error on the same branch.
  std::string loop = kCountedLoop;
  loop.replace(loop.find("push.i 5"), 8, "push.i 10000");
  const std::string handlers = RunOnce(loop, false, Kinds()[0], Kinds()[0], 5000);
  EXPECT_NE(handlers.find("too many branches"), std::string::npos) << handlers;
  EXPECT_EQ(RunOnce(loop, true, Kinds()[0], Kinds()[0], 5000), handlers);
  ExpectSameRuns(loop);
}

TEST_F(RunLoopTest, EachScriptCallStartsWithUnsetLocalsAndItsLocalsLetGoAtItsReturn) {
  // Script 0 keeps a counted copy of its argument in its local 0; script 1 reads its local 0.
  // A "SCPT" payload of two records {name offset, code index}, the names after them.
  const std::vector<uint8_t> records = {2,   0,   0, 0, 12,  0,   0, 0, 20, 0, 0, 0,  // count, the records
                                        28,  0,   0, 0, 0,   0,   0, 0,               // "sa", code 0
                                        32,  0,   0, 0, 1,   0,   0, 0,               // "sb", code 1
                                        's', 'a', 0, 0, 's', 'b', 0, 0};
  ASSERT_TRUE(Script_ReadChunk(records.data(), 12, records.data(), static_cast<int64_t>(records.size())));
  const std::string a0 = std::to_string(Variable_BuiltIn_Find("argument0"));
  const auto unit = [](const std::string& source, const char* name) {
    const DataWriter::AssembledCode code = DataWriter::Assemble(source);
    auto* made = new CCode(-1, 0);
    made->m_bytecode = new VMBuffer(code.bytes.data(), static_cast<int32_t>(code.bytes.size()), 2, 0, 0);
    made->m_name = name;
    made->m_localCount = 2;
    made->m_bytecode->Prepare();  // takes its copy of the words, which go with `code`
    return made;
  };
  Script_At(0)->m_code =
      unit("push.v builtin.#" + a0 + "\npop.v.v local.#100000\npush.i 1\nconv.i.v\nret.v", "ozl_Script_sa");
  Script_At(1)->m_code = unit("pushloc.v local.#100000\nret.v", "ozl_Script_sb");
  const std::string main =
      "pushloc.v local.#100003\ncall.i #100000 1\npopz.v\n"
      "pushloc.v local.#100003\ncall.i #100000 1\npopz.v\n"
      "call.i #100001 0\npopz.v";
  for (const bool decoded : {true, false}) {
    const std::string run = RunOnce(main, decoded, Kinds()[0], Kinds()[0], 0);
    // The caller's string is back to its one reference, and the second script's local is unset
    // although the first script's local held the string in the same call depth.
    EXPECT_NE(run.find("local 3 kind 1 flags 0 text \"cd\" count 1"), std::string::npos) << run;
    EXPECT_NE(run.find("local variable"), std::string::npos) << run;
    EXPECT_NE(run.find("not set before reading it"), std::string::npos) << run;
  }
  Script_DeleteTable();
}

// The compares read the epsilon that math_set_epsilon sets, in both loops and in every form a
// compare runs as: a local against a constant or a local with the branch fused, the compare
// step alone, and the handler of typed operands.
TEST_F(RunLoopTest, ComparesUseTheEpsilonMathSetEpsilonSets) {
  int setEpsilon = -1;
  if (!Code_Function_Find("math_set_epsilon", &setEpsilon)) {
    InitMathFunctions();
    ASSERT_TRUE(Code_Function_Find("math_set_epsilon", &setEpsilon));
  }
  const double start = g_MathEpsilon;
  const char* const kinds[6] = {"lt", "le", "eq", "ne", "ge", "gt"};
  const struct {
    const char* epsilon;  // as math_set_epsilon takes it
    const char* left;
    const char* right;
    const char* expected;  // lt le eq ne ge gt
  } cases[] = {
      {"0.5", "1", "1.3", "011010"},
      {"0.5", "1.3", "1", "011010"},
      {"0.5", "1", "1.6", "110100"},
      {"1e-12", "1", "1.00000000005", "110100"},
      {"1e-12", "1.00000000005", "1", "000111"},
      {"0", "1", "1.00000000005", "110100"},
      {"0", "1", "1.000000000005", "011010"},
      {"0.00000000009", "1", "1.00000000005", "011010"},
  };
  for (const auto& c : cases) {
    const std::string set =
        "push.d " + std::string(c.epsilon) + "\nconv.d.v\ncall.i #" + std::to_string(setEpsilon) + " 1\npopz.v\n";
    const std::string locals = "push.d " + std::string(c.left) + "\nconv.d.v\npop.v.v local.#100000\npush.d " +
                               c.right + "\nconv.d.v\npop.v.v local.#100001\n";
    const std::string answer = "push.i 0\nconv.i.v\nret.v\nyes: push.i 1\nconv.i.v\nret.v";
    for (int k = 0; k < 6; ++k) {
      const std::string kind = kinds[k];
      const std::string forms[4] = {
          "pushloc.v local.#100000\npush.d " + std::string(c.right) + "\nset.d.v " + kind + "\nbt yes\n" + answer,
          "pushloc.v local.#100000\npushloc.v local.#100001\nset.v.v " + kind + "\nbt yes\n" + answer,
          "pushloc.v local.#100000\npush.d " + std::string(c.right) + "\nset.d.v " + kind + "\nconv.b.v\nret.v",
          "push.d " + std::string(c.left) + "\npush.d " + c.right + "\nset.d.d " + kind + "\nconv.b.v\nret.v",
      };
      const char* const formNames[4] = {"fused with a constant", "fused with a local", "the compare alone",
                                        "typed operands"};
      for (int f = 0; f < 4; ++f) {
        for (const bool decoded : {false, true}) {
          const std::string run = RunOnce(set + locals + forms[f], decoded, Kinds()[0], Kinds()[0], 0);
          const bool truth = run.find("result kind 13 flags 00000000 payload 3ff0000000000000") == 0 ||
                             run.find("result kind 0 flags 00000000 payload 3ff0000000000000") == 0;
          const size_t errors = run.find('\n', run.find("branches ")) + 1;
          EXPECT_EQ(run.substr(errors), "") << run;
          EXPECT_EQ(truth, c.expected[k] == '1')
              << "epsilon " << c.epsilon << ": " << c.left << " " << kind << " " << c.right << ", " << formNames[f]
              << (decoded ? ", decoded steps" : ", handlers") << "\n"
              << run;
        }
      }
    }
  }
  g_MathEpsilon = start;
}

}  // namespace
