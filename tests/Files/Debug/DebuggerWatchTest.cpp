// The remote debugger's watches (command 10): code assembled here, patched by the game with its
// variable and function ids and the watch's strings, and run with errors collected, as the
// paused execution's instance or as the dummy instance between frames.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code.h"
#include "Files/Code/Function.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/ScriptObject.h"
#include "Files/Code/Variable.h"
#include "Files/Debug/DebugModule.h"
#include "Files/Debug/DebugState.h"
#include "Files/Debug/Debugger.h"
#include "Files/Function/Function_Math.h"
#include "Files/Run/RunState.h"
#include "Files/VM/VM.h"
#include "Files/Variable/BuiltinVariable.h"
#include "Files/Variable/BuiltinVariableLists.h"
#include "Files/javascript/Exceptions.h"
#include "Files/javascript/ObjectModel.h"
#include "Files/javascript/ObjectModelBuiltins.h"
#include "Support/DebuggerClient.h"
#include "Support/LogCapture.h"
#include "tools/DataWriter/CodeChunks.h"

namespace {

using debugger_client::Client;
using debugger_client::Packet;
using debugger_client::Reader;
using debugger_client::Watch;

// A watch of assembled code; every named variable and function reference becomes a group.
Watch Compile(uint32_t id, const std::string& source) {
  const DataWriter::AssembledCode code = DataWriter::Assemble(source);
  Watch w;
  w.id = id;
  w.text = "watch " + std::to_string(id);
  w.code = code.bytes;
  std::map<std::string, std::vector<uint32_t>> variables, functions;
  for (const DataWriter::CodeReference& r : code.variables) variables[r.name].push_back(r.at);
  for (const DataWriter::CodeReference& r : code.functions) functions[r.name].push_back(r.at);
  w.variables.assign(variables.begin(), variables.end());
  w.functions.assign(functions.begin(), functions.end());
  return w;
}

// A watch that returns its string 0: the push's word (filled in by the game) and its index, then
// the conversion of the .ds entry to a value.
Watch StringWatch(uint32_t id, const std::string& text) {
  Watch w = Compile(id, ".word 0\n.word 0\n.word 0x07570000\nret.v");
  w.strings = {text};
  w.stringReferences = {4};
  return w;
}

// One watch's answer: its id and its value, as text ("real:5", "string:abc").
struct Answer {
  uint32_t id;
  std::string value;
};
std::vector<Answer> Answers(const std::vector<uint8_t>& reply, size_t at) {
  Reader r{reply};
  r.at = at;
  const uint32_t count = r.U32();
  std::vector<Answer> answers;
  for (uint32_t i = 0; i < count && r.Left() >= 8; ++i) {
    Answer a{r.U32(), ""};
    const uint32_t kind = r.U32();
    if (kind == VALUE_REAL) {
      const uint64_t bits = r.U64();
      double d;
      std::memcpy(&d, &bits, 8);
      a.value = "real:" + std::to_string(static_cast<long long>(d));
    } else if (kind == VALUE_STRING) {
      a.value = "string:" + r.Text();
    } else {
      a.value = "kind:" + std::to_string(kind);
    }
    answers.push_back(a);
  }
  EXPECT_EQ(r.Left(), 0u);
  return answers;
}

// Command 10 served on this thread without a connection: the payload of its reply.
std::vector<uint8_t> ReadDirect(const Packet& packet) {
  const std::vector<uint8_t> bytes = packet.Bytes();
  IBuffer reply(1024, BUFFER_GROW, 1);
  Debug_ReadCommand(10, &reply, bytes.data() + 16, static_cast<int>(bytes.size() - 16));
  return {reply.GetData(), reply.GetData() + reply.GetPosition()};
}

std::string g_reported;
void Report(const char* text) { g_reported += text; }

// A global object with slots for the names the watches use.
class Globals {
 public:
  Globals() : m_previous(Variable_GlobalObject()), m_previousSlots(Variable_GlobalSlotCount()) {
    m_score = Code_Variable_Find("wscore") - kVariableSlotBase;
    m_next = Code_Variable_Find("wnext") - kVariableSlotBase;
    const int slots = (m_score > m_next ? m_score : m_next) + 1;
    m_global = QXObjectBase::Acquire(slots, VALUE_UNSET, true);
    Variable_SetGlobalObject(m_global, slots);
  }
  ~Globals() {
    Variable_SetGlobalObject(m_previous, m_previousSlots);
    QXObjectBase::Recycle(m_global);
  }
  ScriptValue* Slot(const char* name) {
    return m_global->GetSlotDirect(std::strcmp(name, "wscore") == 0 ? m_score : m_next);
  }

 private:
  QXObjectBase* m_previous;
  int m_previousSlots;
  QXObjectBase* m_global;
  int m_score = 0, m_next = 0;
};

void SetReal(ScriptValue* slot, double d) {
  ScriptValue_Free(slot);
  slot->real = d;
  slot->flags = 0;
  slot->kind = VALUE_REAL;
}

// A built-in for the watches to call: twice its argument.
void Twice(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  result.real = argc > 0 ? 2 * args[0].real : 0;
  result.flags = 0;
  result.kind = VALUE_REAL;
}

class DebuggerWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_builtIns = Variable_BuiltIn_Count() == 0;
    if (m_builtIns) Variable_BuiltIn_Init();
    int id;
    if (!Code_Function_Find("dbg_watch_twice", &id)) Code_Function_Add("dbg_watch_twice", Twice, 1);
    VM_InstallCodeHooks();
    Debug_Reset();
    g_reported.clear();
    m_previous = VM_SetRuntimeErrorHandler(Report);
  }
  void TearDown() override {
    VM_SetRuntimeErrorHandler(m_previous);
    Debug_Reset();
    if (m_builtIns) Variable_BuiltIn_Clear();
  }
  bool m_builtIns = false;
  RuntimeErrorHandler m_previous = nullptr;
  ConsoleRecorder m_console;
};

TEST_F(DebuggerWatchTest, PatchedWordsStringsAndEmptyRequestsOverLoopback) {
  Globals globals;
  // The plain id is the one read: the id plus 1 would name the next variable.
  SetReal(globals.Slot("wscore"), 42);
  SetReal(globals.Slot("wnext"), -1);
  ASSERT_EQ(Debug_CreateServer(0, 1), 0);
  Client client;
  ASSERT_TRUE(client.Connect(Debug_ServerPort(), TickDebugger));

  client.Send(Packet(10).U32(0));
  const std::vector<uint8_t> empty = client.ReadReply(TickDebugger);
  EXPECT_EQ(empty, (std::vector<uint8_t>{0xDE, 0xC0, 0x11, 0xBE, 16, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0}));

  client.Send(debugger_client::WatchRequest({
      Compile(7, "push.v global.wscore\nret.v"),
      StringWatch(8, "first"),
      StringWatch(9, "second"),
      Compile(10, "push.d -3\nconv.d.v\ncall.i dbg_watch_twice 1\nret.v"),
      Compile(11, "push.v global.wscore\npush.v global.wscore\nadd.v.v\nret.v"),
  }));
  const std::vector<uint8_t> reply = client.ReadReply(TickDebugger);
  ASSERT_GE(reply.size(), 16u);
  const std::vector<Answer> answers = Answers(reply, 12);
  ASSERT_EQ(answers.size(), 5u);
  const std::vector<std::pair<uint32_t, std::string>> expected = {
      {7, "real:42"}, {8, "string:first"}, {9, "string:second"}, {10, "real:-6"}, {11, "real:84"}};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(answers[i].id, expected[i].first);
    EXPECT_EQ(answers[i].value, expected[i].second) << "watch " << expected[i].first;
  }
  EXPECT_EQ(VM_DebugStringAt(0), nullptr) << "the table is withdrawn after each watch";
  EXPECT_EQ(g_reported, "");
  client.Close();
}

TEST_F(DebuggerWatchTest, FailingWatchesAreUnableToEvaluateAndChangeNothing) {
  Debug_SetPaused(true);
  g_RunOptions.noErrors = false;
  Watch outside = Compile(4, "push.v global.wscore\nret.v");
  outside.variables[0].second.push_back(static_cast<uint32_t>(outside.code.size()));
  Watch bad = Compile(5, "push.i 1\nconv.i.v\nret.v");
  bad.code.resize(6);  // the last instruction cut short: the code is refused, not run
  const std::vector<Watch> watches = {
      Compile(1, "push.i 0\npush.i 0\ndiv.i.i\nconv.i.v\nret.v"),
      Compile(2, "call.i #" + std::to_string(Code_Function_Count() + 5) + " 0\nret.v"),
      Compile(3, "call.i no_such_function 0\nret.v"),
      bad,
      // A watch that never ends on its own is ended at its bound of branches.
      Compile(6, "push.i 0\nconv.i.v\ntop: b top\nret.v"),
      // One whose stack does not hold up is refused.
      Compile(7, "dup.v 3\nret.v"),
  };
  for (const Watch& w : watches) {
    const std::vector<Answer> answers = Answers(ReadDirect(debugger_client::WatchRequest({w})), 0);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].id, w.id);
    EXPECT_EQ(answers[0].value, "string:Unable to evaluate") << "watch " << w.id;
  }
  EXPECT_EQ(g_reported, "") << "collected, not reported";
  EXPECT_FALSE(g_VMErrorCollecting);
  EXPECT_FALSE(g_RunOptions.noErrors) << "the dialog option as it was";
  EXPECT_TRUE(Debug_IsPaused());

  // A position whose word lies outside the code is skipped with a line; the rest still runs.
  {
    Globals globals;
    SetReal(globals.Slot("wscore"), 5);
    m_console.Clear();
    const std::vector<Answer> answers = Answers(ReadDirect(debugger_client::WatchRequest({outside})), 0);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].value, "real:5");
    ASSERT_EQ(m_console.MessageLines().size(), 1u);
    EXPECT_NE(m_console.MessageLines()[0].find("lies outside"), std::string::npos);
  }

  // A code size past the request's bytes ends the command: the count says what was answered.
  Packet cut = debugger_client::WatchRequest({StringWatch(6, "kept")});
  cut.data[16] = 3;  // three watches announced
  cut.U32(99).Text("cut").U32(1000000);
  const std::vector<Answer> answers = Answers(ReadDirect(cut), 0);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].value, "string:kept");
}

// The paused execution's instance is self and other; between frames the dummy instance (id 0).
std::vector<std::string> g_pausedAnswers;
void AnswerWhilePaused(const char*) {
  const std::vector<Answer> answers = Answers(
      ReadDirect(
          debugger_client::WatchRequest({Compile(1, "push.v self.id\nret.v"), Compile(2, "push.v other.id\nret.v")})),
      0);
  for (const Answer& a : answers) g_pausedAnswers.push_back(a.value);
}

TEST_F(DebuggerWatchTest, SelfIsThePausedInstanceOrTheDummy) {
  const std::vector<Answer> between = Answers(
      ReadDirect(
          debugger_client::WatchRequest({Compile(1, "push.v self.id\nret.v"), Compile(2, "push.v other.id\nret.v")})),
      0);
  ASSERT_EQ(between.size(), 2u);
  EXPECT_EQ(between[0].value, "real:0");
  EXPECT_EQ(between[1].value, "real:0");

  CInstance instance(0.0f, 0.0f, 100321, 0, false);
  const DataWriter::AssembledCode code = DataWriter::Assemble("push.i 5\nconv.i.v\nret.v");
  CCode unit(-1, 0);
  unit.m_bytecode = new VMBuffer(code.bytes.data(), static_cast<int32_t>(code.bytes.size()), 0, 0, 0);
  unit.m_bytecode->Prepare();
  unit.m_name = "ozl_Object_o_watched_Step_0";
  g_pausedAnswers.clear();
  const DebugPauseHook previous = Debug_SetPauseHook(AnswerWhilePaused);
  const bool attached = g_DebugAttached;
  g_DebugAttached = true;
  g_DebugStep.pauseRequested = true;
  ScriptValue result{};
  VM_Exec(&unit, &instance, &instance, &result, nullptr, 0, nullptr, 0, nullptr);
  g_DebugAttached = attached;
  Debug_SetPauseHook(previous);
  EXPECT_EQ(result.real, 5) << "the event ran on after the watches";
  EXPECT_EQ(g_pausedAnswers, (std::vector<std::string>{"real:100321", "real:100321"}));
}

// ---- Watches while the game is paused ----

// The object model's built-ins and the string area, which the watches below call.
void RegisterWatchBuiltins() {
  int id = -1;
  if (!Code_Function_Find("@@throw@@", &id)) JS_RegisterBuiltins();
  if (!Code_Function_Find("string_repeat", &id)) InitMathFunctions();
}

// Assembled code whose calls and variables name built-ins and variables, patched with their ids
// as the debugger patches a watch.
std::vector<uint8_t> Patched(const std::string& source) {
  const DataWriter::AssembledCode code = DataWriter::Assemble(source);
  std::vector<uint8_t> bytes = code.bytes;
  for (const DataWriter::CodeReference& call : code.functions) {
    int id = -1;
    Code_Function_Find(call.name.c_str(), &id);
    std::memcpy(bytes.data() + call.at + 4, &id, 4);
  }
  for (const DataWriter::CodeReference& variable : code.variables) {
    uint32_t word;
    std::memcpy(&word, bytes.data() + variable.at + 4, 4);
    word = (word & 0xF0000000u) | (static_cast<uint32_t>(Code_Variable_Find(variable.name.c_str())) & 0x0FFFFFFFu);
    std::memcpy(bytes.data() + variable.at + 4, &word, 4);
  }
  return bytes;
}

// Source with "{label}" standing for the byte offset of the line "label: ...".
std::string WithOffset(std::string source, const std::string& label) {
  const std::string placeholder = "{" + label + "}";
  std::string prefix = source.substr(0, source.find("\n" + label + ":"));
  prefix.replace(prefix.find(placeholder), placeholder.size(), "0");
  source.replace(source.find(placeholder), placeholder.size(),
                 std::to_string(DataWriter::Assemble(prefix).bytes.size()));
  return source;
}

// The watch a client sends at the paused run's first pause, and its answer.
struct PausedWatch {
  std::string source;
  std::string answer;
  int pauses = 0;
};
PausedWatch g_pausedWatch;
void AnswerAtFirstPause(const char*) {
  if (g_pausedWatch.pauses++ > 0) return;
  const std::vector<Answer> answers =
      Answers(ReadDirect(debugger_client::WatchRequest({Compile(1, g_pausedWatch.source)})), 0);
  g_pausedWatch.answer = answers.size() == 1 ? answers[0].value : "no answer";
}

QXObjectBase* g_thisObject = nullptr;
std::string ResultText(const ScriptValue& v) {
  if (v.Kind() == VALUE_REAL) return "real:" + std::to_string(static_cast<long long>(v.real));
  if (v.Kind() == VALUE_OBJECT) return v.obj == g_thisObject ? "the run's this" : "another object";
  return "kind:" + std::to_string(v.Kind());
}

// A run paused at a breakpoint, a watch evaluated there: the run goes on as if none had been.
TEST_F(DebuggerWatchTest, AWatchAtAPauseLeavesThePausedRunAsItWas) {
  RegisterWatchBuiltins();
  const std::string loop =
      "push.i 0\nconv.i.v\npop.v.v local.#100000\n"
      "top: pushloc.v local.#100000\npush.i 20000\nset.i.v lt\nbf done\n"
      "pushloc.v local.#100000\npush.i 1\nadd.i.v\npop.v.v local.#100000\nb top\n"
      "done: pushloc.v local.#100000\nret.v";
  const struct {
    const char* what;
    std::string unit;
    int breakWord;
    std::string watch;
    const char* answer;
    const char* result;
    uint64_t branches = 0;  // the paused run's bound, 0 none
    bool objectModel = false;
    const char* errors = "";
  } cases[] = {
      // Its break word once put the breakpoints' words back under the paused instruction, which
      // then was skipped.
      {"a break word of the watch's own", "push.i 5\nconv.i.v\nret.v", 0, ".word 0xFFFF0000\npush.i 1\nconv.i.v\nret.v",
       "real:1", "real:5"},
      // Its exception once went on to the paused run's hook, which jumped to its catch.
      {"a throw the watch does not catch",
       WithOffset("push.i -1\nconv.i.v\npush.i {catch}\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n"
                  "push.i 5\nconv.i.v\nret.v\ncatch: popz.v\npush.i 7\nconv.i.v\nret.v",
                  "catch"),
       9, "push.i 1\nconv.i.v\ncall.i @@throw@@ 1\npopz.v\npush.i 2\nconv.i.v\nret.v", "string:Unable to evaluate",
       "real:5"},
      // The watch runs with the paused run's locals, whose slot 0 is its this in the object model.
      {"the paused run's this", "pushloc.v local.#100000\nret.v", 0, "push.i 1\nconv.i.v\nret.v", "real:1",
       "the run's this", 0, true},
      // The watch once ended by lifting every bound, and the paused loop ran on past its own.
      {"the paused run's bound", loop, 0, "top: b top", "string:Unable to evaluate", "kind:5", 5000, false,
       "Execution ended: too many branches"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> bytes = Patched(c.unit);
    CCode unit(0, 0);  // on the code list, where breakpoints are looked for
    unit.m_bytecode = new VMBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), 2, 0, 0);
    unit.m_bytecode->Prepare();
    unit.m_name = "ozl_Script_paused";
    unit.m_localCount = 2;
    ASSERT_TRUE(Breakpoint_Add(&unit.m_bytecode->words[c.breakWord]));
    Breakpoint_ApplyAll();
    g_pausedWatch = PausedWatch{c.watch, "", 0};
    g_reported.clear();
    const DebugPauseHook previous = Debug_SetPauseHook(AnswerAtFirstPause);
    const bool mode = g_ObjectModelMode;
    g_ObjectModelMode = c.objectModel;
    g_thisObject = QXObjectBase::Acquire(1, VALUE_UNSET, true);
    CInstance instance(0.0f, 0.0f, 100777, 0, false);
    g_DebugAttached = true;
    VM_SetBranchBudget(c.branches);
    ScriptValue result{};
    result.kind = VALUE_UNDEFINED;
    VM_Exec(&unit, &instance, &instance, &result, nullptr, 0, nullptr, 0, g_thisObject);
    VM_SetBranchBudget(0);
    g_DebugAttached = false;
    g_ObjectModelMode = mode;
    Debug_SetPauseHook(previous);
    Breakpoint_RestoreAll();
    Breakpoint_ClearAll();
    EXPECT_EQ(g_pausedWatch.answer, c.answer);
    EXPECT_EQ(ResultText(result), c.result);
    EXPECT_EQ(g_reported, c.errors);
    ScriptValue_Free(&result);
    QXObjectBase::Recycle(g_thisObject);
    g_thisObject = nullptr;
  }
}

// Whatever a watch does, it ends with an answer: neither a finally that throws again, nor a
// pause of its own (a second watch evaluated there), nor one call that would build 512 MiB holds
// the engine.
int g_innerWatches = 0;
void EvaluateASecondWatch(const char*) {
  ++g_innerWatches;
  Answers(ReadDirect(debugger_client::WatchRequest({Compile(2, "push.i 1\nconv.i.v\nret.v")})), 0);
}

TEST_F(DebuggerWatchTest, AWatchEndsWhateverItDoes) {
  RegisterWatchBuiltins();
  const struct {
    const char* what;
    std::string source;
  } cases[] = {
      {"a finally that throws again",
       WithOffset("push.i {fin}\nconv.i.v\npush.i -1\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\npush.d 1\n"
                  "conv.d.v\ncall.i @@throw@@ 1\npopz.v\nexit.i\nfin: popz.v\ncall.i @@finish_finally@@ 0\n"
                  "popz.v\nexit.i",
                  "fin")},
      {"its own break word, then an endless loop", ".word 0xFF0F0000\ntop: b top"},
      {"one string_repeat of 512 MiB",
       "push.i 536870912\nconv.i.v\npush.i 7\nconv.i.v\ncall.i string 1\ncall.i string_repeat 2\n"
       "call.i string_length 1\nret.v"},
  };
  const DebugPauseHook previous = Debug_SetPauseHook(EvaluateASecondWatch);
  g_DebugAttached = true;
  g_innerWatches = 0;
  for (const auto& c : cases) {
    const std::vector<Answer> answers = Answers(ReadDirect(debugger_client::WatchRequest({Compile(1, c.source)})), 0);
    ASSERT_EQ(answers.size(), 1u) << c.what;
    EXPECT_EQ(answers[0].value, "string:Unable to evaluate") << c.what;
  }
  g_DebugAttached = false;
  Debug_SetPauseHook(previous);
  EXPECT_EQ(g_innerWatches, 0) << "a watch never pauses: the debugger is inside its own service";
  EXPECT_EQ(g_reported, "");
  ScriptValue_FreeToUndefined(&JS_ThrownValue);
  JS_ExceptionPending = false;
}

// Between frames a watch's self is the stand-in instance, which is in no room: what a watch
// stores in its variables must outlive the object model's collector, which runs every step, or
// the next watch reads it freed.
TEST_F(DebuggerWatchTest, WhatAWatchStoresOnTheStandInInstanceSurvivesTheCollector) {
  RegisterWatchBuiltins();
  const bool mode = g_ObjectModelMode;
  g_ObjectModelMode = true;
  const std::vector<uint8_t> store = Patched("call.i @@NewObject@@ 0\ndup.v 0\npop.v.v self.wkept\nret.v");
  ScriptValue kept{};
  kept.kind = VALUE_UNSET;
  Debug_EvaluateWatchCode("store", store.data(), static_cast<int32_t>(store.size()), &kept);
  ASSERT_EQ(kept.Kind(), VALUE_OBJECT);
  EXPECT_FALSE(VM_CollectGarbage(kept.obj)) << "reachable through the stand-in instance";
  VM_CollectGarbage(nullptr);
  ScriptValue_Free(&kept);
  g_ObjectModelMode = mode;
}

TEST_F(DebuggerWatchTest, ThousandWatchesFreeTheirStacks) {
  // The ASan build's leak check at the end of the program is the verdict.
  std::vector<Watch> watches;
  for (uint32_t i = 0; i < 1000; ++i)
    watches.push_back(i % 2 ? StringWatch(i, "s" + std::to_string(i)) : Compile(i, "push.i 3\nconv.i.v\nret.v"));
  const std::vector<Answer> answers = Answers(ReadDirect(debugger_client::WatchRequest(watches)), 0);
  ASSERT_EQ(answers.size(), 1000u);
  EXPECT_EQ(answers[0].value, "real:3");
  EXPECT_EQ(answers[999].value, "string:s999");
}

}  // namespace
