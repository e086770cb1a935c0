// The built-in table as the start-up registers it, for version-1, version-2 and sandboxed data:
// each registrar's rows against the fixture written out name by name (BuiltinTable.txt), the
// registration order, no name twice, a restart registering the same table, and every built-in
// called with no argument and with a string in every position.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Code/Array.h"
#include "Files/Code/Function.h"
#include "Files/Code/ScriptObject.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_File.h"
#include "Files/Function/Function_Math.h"
#include "Files/Function/Function_Registrars.h"
#include "Files/Function/Pellux_Functions.h"
#include "Files/Networking/Network.h"
#include "Files/Particle/Particle.h"
#include "Files/Physics/Physics.h"
#include "Files/Runner/Error.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/Runner.h"
#include "Files/Sound/Sound.h"
#include "Files/Steam/Steam.h"
#include "Files/VM/VM.h"
#include "Files/javascript/ObjectModel.h"
#include "Support/GameDataTestSupport.h"
#include "Support/LogCapture.h"
#include "Support/LoopbackNetwork.h"
#include "Support/RecordingGraphics.h"
#include "Support/RuntimeErrorCapture.h"
#include "Support/SaveAreaFixture.h"
#include "tools/DataWriter/DataWriter.h"

namespace {

struct Registrar {
  const char* name;  // as in the fixture
  void (*registrar)();
};

// The cameras register at start-up; the rest in the registration step's order.
const Registrar kRegistrars[] = {
    {"Camera", InitCameraFunctions},
    {"Game", InitGameFunctions},
    {"Math", InitMathFunctions},
    {"Graphic", InitGraphicFunctions},
    {"Action", InitActionFunctions},
    {"File", InitFileFunctions},
    {"Resource", InitResourceFunctions},
    {"Interaction", InitInteractionFunctions},
    {"3D", Init3DFunctions},
    {"Particle", InitParticleFunctions},
    {"Misc", InitMiscFunctions},
    {"DS", InitDSFunctions},
    {"Sound", InitSoundFunctions},
    {"Physics", InitPhysicsFunctions},
    {"Gamepad", InitGamepadFunctions},
    {"Buffer", InitBufferFunctions},
    {"Vertex", InitVertexFunctions},
    {"Network", InitNetworkFunctions},
    {"Shader", InitShaderFunctions},
    {"VertexFormat", InitVertexFormatFunctions},
    {"Steam", InitSteamFunctions},
    {"PushNotification", InitPushNotificationFunctions},
    {"Pellux", InitPelluxFunctions},
    {"LiveTile", InitLiveTileFunctions},
    {"Layer", InitLayerFunctions},
};

// Registrars whose rows are still filled elsewhere: their slices are not compared yet, and the
// totals are checked only once this list is empty.
const std::set<std::string> kStillFilledElsewhere = {};

// Built-ins that wait for the user or start programs; the call sweep leaves them out.
const std::set<std::string> kWaitsOrStartsPrograms = {"execute_program",
                                                      "execute_shell",
                                                      "show_message",
                                                      "show_question",
                                                      "show_error",
                                                      "show_info",
                                                      "show_message_ext",
                                                      "show_menu",
                                                      "show_menu_pos",
                                                      "get_integer",
                                                      "get_string",
                                                      "get_color",
                                                      "get_open_filename",
                                                      "get_save_filename",
                                                      "get_open_filename_ext",
                                                      "get_save_filename_ext",
                                                      "get_directory",
                                                      "get_directory_alt",
                                                      "keyboard_wait",
                                                      "mouse_wait",
                                                      "splash_show_video",
                                                      "splash_show_image",
                                                      "splash_show_text",
                                                      "show_image",
                                                      "show_video",
                                                      "show_text",
                                                      "highscore_show",
                                                      "highscore_show_ext",
                                                      "action_sleep",
                                                      "action_show_video",
                                                      "action_show_info",
                                                      "action_message",
                                                      "action_if_question",
                                                      "action_highscore",
                                                      "action_webpage",
                                                      "url_open",
                                                      "url_open_ext",
                                                      "url_open_full",
                                                      "Pellux_OpenURL",
                                                      "Pellux_OpenURL_ext",
                                                      "Pellux_OpenURL_full",
                                                      "qxg_player_run",
                                                      "game_end",
                                                      "game_restart",
                                                      "action_end_game",
                                                      "action_restart_game"};

void TableUndefined(ScriptValue& value) {
  std::memset(static_cast<void*>(&value), 0, sizeof value);
  value.kind = VALUE_UNDEFINED;
}

struct FixtureRow {
  std::string registrar;
  std::string group;
  std::string name;
  int argc = 0;
  std::string data;
};

std::vector<FixtureRow> ReadFixture() {
  std::ifstream in(BUILTIN_TABLE_FIXTURE);
  std::vector<FixtureRow> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    FixtureRow row;
    fields >> row.registrar >> row.group >> row.name >> row.argc >> row.data;
    rows.push_back(row);
  }
  return rows;
}

struct Data {
  const char* label;
  uint32_t major;
  bool sandboxed;
};

const Data kVersion1{"version 1", 1, false};
const Data kVersion2{"version 2", 2, false};
const Data kVersion1Sandboxed{"version 1, sandboxed", 1, true};

bool RowIn(const FixtureRow& row, const Data& data) {
  if (row.data == "v1") return data.major < 2;
  if (row.data == "v2") return data.major >= 2;
  if (row.data == "unsandboxed") return !data.sandboxed;
  return true;
}

// One registered record, as compared.
struct Entry {
  std::string name;
  int argc;
  bool operator==(const Entry&) const = default;
  bool operator<(const Entry& other) const { return name < other.name || (name == other.name && argc < other.argc); }
};

std::string Show(const std::vector<Entry>& entries) {
  std::string text;
  for (const Entry& e : entries) text += e.name + " " + std::to_string(e.argc) + "\n";
  return text;
}

std::vector<Entry> Table(int from, int to) {
  std::vector<Entry> entries;
  for (int i = from; i < to; ++i) {
    const char* name = nullptr;
    int argc = 0;
    Code_Function_GetInfo(i, &name, nullptr, &argc);
    entries.push_back({name, argc});
  }
  return entries;
}

// The expected rows of one registrar in the fixture's order, with every unordered group sorted.
std::vector<Entry> ExpectedEntries(const std::vector<FixtureRow>& fixture, const std::string& registrar,
                                   const Data& data) {
  std::vector<Entry> entries;
  std::string group = "-";
  size_t groupStart = 0;
  auto closeGroup = [&] {
    if (group != "-") std::sort(entries.begin() + static_cast<long>(groupStart), entries.end());
  };
  for (const FixtureRow& row : fixture) {
    if (row.registrar != registrar || !RowIn(row, data)) continue;
    if (row.group != group) {
      closeGroup();
      group = row.group;
      groupStart = entries.size();
    }
    entries.push_back({row.name, row.argc});
  }
  closeGroup();
  return entries;
}

// The registered rows in the same shape: the runs the fixture leaves unordered are sorted.
std::vector<Entry> RegisteredEntries(const std::vector<FixtureRow>& fixture, const std::string& registrar,
                                     const Data& data, std::vector<Entry> slice) {
  size_t at = 0;
  std::string group = "-";
  size_t groupStart = 0;
  for (const FixtureRow& row : fixture) {
    if (row.registrar != registrar || !RowIn(row, data)) continue;
    if (row.group != group) {
      if (group != "-" && at <= slice.size()) {
        std::sort(slice.begin() + static_cast<long>(groupStart), slice.begin() + static_cast<long>(at));
      }
      group = row.group;
      groupStart = at;
    }
    ++at;
  }
  if (group != "-" && at <= slice.size()) {
    std::sort(slice.begin() + static_cast<long>(groupStart), slice.begin() + static_cast<long>(at));
  }
  return slice;
}

// Reads a header of that data, as the start-up's header pass does.
void ReadHeader(const Data& data) {
  GameHeader_Reset();
  DataWriter::GameHeader header;
  header.major = data.major;
  header.infoFlags = data.sandboxed ? (0x8BAu | INFO_NO_EXTERNAL_LIBRARIES) : 0x8BAu;
  header.roomOrder = {0};
  DataWriter::CDataWriter writer;
  writer.Chunk("GEN8", [&](DataWriter::CDataWriter& c) { DataWriter::WriteGEN8(c, header); });
  std::vector<uint8_t> bytes = writer.Finish();
  ASSERT_TRUE(GameHeader_PrePass(ChunkOf(bytes, "GEN8")));
}

// The table as a run builds it: the cameras at start-up, then the registration step.
std::vector<Entry> RegisterAsARun() {
  Code_Function_Finish();
  InitCameraFunctions();
  InitOZLFunctions();
  return Table(0, Code_Function_Count());
}

class BuiltinTableTest : public SaveAreaTest {
 protected:
  // The other suites of this program register what they call once; their table comes back.
  void SetUp() override {
    SaveAreaTest::SetUp();
    for (int i = 0; i < Code_Function_Count(); ++i) {
      Kept kept;
      const char* name = nullptr;
      Code_Function_GetInfo(i, &name, &kept.body, &kept.argc);
      kept.name = name;
      m_kept.push_back(kept);
    }
  }
  void TearDown() override {
    Code_Function_Finish();
    for (const Kept& kept : m_kept) Code_Function_Add(kept.name.c_str(), kept.body, kept.argc);
    GameHeader_Reset();
    GameHeader_SetRunFlags(false, false);
    SaveAreaTest::TearDown();
  }

  // Registers registrar by registrar from an empty table and keeps where each one's rows lie.
  std::map<std::string, std::pair<int, int>> RegisterEach() {
    Code_Function_Finish();
    std::map<std::string, std::pair<int, int>> slices;
    for (const Registrar& r : kRegistrars) {
      const int from = Code_Function_Count();
      r.registrar();
      slices[r.name] = {from, Code_Function_Count()};
    }
    return slices;
  }

  // One call by name with the given arguments; the result is the caller's to free.
  static ScriptValue CallByName(const char* name, std::vector<ScriptValue*> args) {
    ScriptValue result;
    TableUndefined(result);
    int id = -1;
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    if (id >= 0) VM_CallBuiltin(nullptr, nullptr, &result, static_cast<int>(args.size()), id, args.data());
    return result;
  }

  const std::vector<FixtureRow> m_fixture = ReadFixture();

 private:
  struct Kept {
    std::string name;
    BuiltinFunctionBody body = nullptr;
    int argc = 0;
  };
  std::vector<Kept> m_kept;
};

TEST_F(BuiltinTableTest, FixtureIsReadAndHoldsTheTotalsOfEachData) {
  ASSERT_FALSE(m_fixture.empty()) << "no fixture at " << BUILTIN_TABLE_FIXTURE;
  const std::pair<const Data*, size_t> totals[] = {{&kVersion1, 2422}, {&kVersion2, 2376}, {&kVersion1Sandboxed, 2401}};
  for (const auto& [of, total] : totals) {
    const Data& data = *of;  // named: clang 14 cannot capture a structured binding in a lambda
    EXPECT_EQ(
        std::count_if(m_fixture.begin(), m_fixture.end(), [&](const FixtureRow& row) { return RowIn(row, data); }),
        static_cast<long>(total))
        << data.label;
  }
  std::set<std::string> registrars;
  for (const Registrar& r : kRegistrars) registrars.insert(r.name);
  for (const FixtureRow& row : m_fixture)
    EXPECT_TRUE(registrars.count(row.registrar)) << row.registrar << " " << row.name;
}

TEST_F(BuiltinTableTest, EachRegistrarRegistersItsRowsInOrderForEachData) {
  for (const Data* data : {&kVersion1, &kVersion2, &kVersion1Sandboxed}) {
    SCOPED_TRACE(data->label);
    ReadHeader(*data);
    const auto slices = RegisterEach();
    int total = 0;
    for (const Registrar& r : kRegistrars) {
      const auto [from, to] = slices.at(r.name);
      total += to - from;
      if (kStillFilledElsewhere.count(r.name)) continue;
      const std::vector<Entry> expected = ExpectedEntries(m_fixture, r.name, *data);
      const std::vector<Entry> registered = RegisteredEntries(m_fixture, r.name, *data, Table(from, to));
      EXPECT_EQ(Show(registered), Show(expected)) << r.name;
    }
    if (kStillFilledElsewhere.empty()) {
      const long rows =
          std::count_if(m_fixture.begin(), m_fixture.end(), [&](const FixtureRow& row) { return RowIn(row, *data); });
      EXPECT_EQ(total, rows);
    }
  }
}

TEST_F(BuiltinTableTest, ARunRegistersTheRegistrarsInOrderAndARestartTheSameTable) {
  for (const Data* data : {&kVersion1, &kVersion2, &kVersion1Sandboxed}) {
    SCOPED_TRACE(data->label);
    ReadHeader(*data);
    RegisterEach();
    const std::vector<Entry> each = Table(0, Code_Function_Count());
    const std::vector<Entry> run = RegisterAsARun();
    EXPECT_EQ(Show(run), Show(each));
    EXPECT_EQ(Show(RegisterAsARun()), Show(run)) << "a restart registers another table";
  }
}

TEST_F(BuiltinTableTest, NoNameTwiceAndTheLongestNameFitsItsField) {
  for (const Data* data : {&kVersion1, &kVersion2, &kVersion1Sandboxed}) {
    SCOPED_TRACE(data->label);
    ReadHeader(*data);
    const std::vector<Entry> table = RegisterAsARun();
    std::set<std::string> seen;
    std::string longest;
    for (const Entry& e : table) {
      EXPECT_TRUE(seen.insert(e.name).second) << e.name << " is registered twice";
      if (e.name.size() > longest.size()) longest = e.name;
    }
    EXPECT_EQ(longest, "steam_ugc_query_set_return_long_description");
    EXPECT_EQ(longest.size(), 43u);
  }
}

// The stand-ins give their subsystem's absent value whatever they are passed; the services of
// other platforms, Windows 8 and push notifications answer as this platform does.
TEST_F(BuiltinTableTest, StandInsAndPlaceholdersAnswerTheirValues) {
  ReadHeader(kVersion1);
  RegisterAsARun();
  struct Case {
    const char* name;
    uint32_t kind;
    double real;  // or the int64 for kind int64
    const char* text;
    const char* logged;
  };
  const Case cases[] = {
      {"steam_initialised", VALUE_REAL, 0, nullptr, ""},
      {"steam_get_persona_name", VALUE_STRING, 0, "", ""},
      {"steam_get_user_steam_id", VALUE_INT64, -1, nullptr, ""},
      {"steam_is_overlay_enabled", VALUE_REAL, -1, nullptr, ""},
      {"skeleton_animation_set", VALUE_REAL, 0, nullptr, ""},  // no skeleton instance
      {"achievement_login", VALUE_UNDEFINED, 0, nullptr, ""},
      {"xboxone_get_user_count", VALUE_REAL, -1, nullptr, ""},
      {"psn_tick", VALUE_REAL, -1, nullptr, ""},
      {"win8_search_enable", VALUE_REAL, 0, nullptr, "Windows8 functionality not supported\n"},
      {"push_local_notification", VALUE_REAL, 0, nullptr,
       "Push notification functionality not supported on this platform\n"},
      {"push_get_first_local_notification", VALUE_REAL, -1, nullptr, ""},
  };
  ScriptValue text;
  TableUndefined(text);
  ScriptValue_SetString(&text, "qz");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::vector<ScriptValue*> args : {std::vector<ScriptValue*>{}, std::vector<ScriptValue*>{&text, &text}}) {
      m_log.Clear();
      ScriptValue result = CallByName(c.name, args);
      EXPECT_EQ(result.Kind(), c.kind);
      if (c.kind == VALUE_REAL) {
        EXPECT_EQ(result.real, c.real);
      }
      if (c.kind == VALUE_INT64) {
        EXPECT_EQ(result.i64, static_cast<int64_t>(c.real));
      }
      if (c.text) {
        EXPECT_STREQ(ScriptValue_GetStringText(&result), c.text);
      }
      EXPECT_EQ(m_log.Text(), c.logged) << "said on every call";
      ScriptValue_FreeToUndefined(&result);
    }
  }
  ScriptValue_FreeToUndefined(&text);
}

// Keeps each report with its fatal flag and counts the asks to end the process (or a launched
// game) after a fatal one, which it refuses.
class FatalReports final : public IErrorReporter {
 public:
  FatalReports() : m_previous(Error_SetReporter(this)) {}
  ~FatalReports() override {
    Error_SetReporter(m_previous);
    Error_Reset();
  }
  std::string ComposeReport(const char* text, bool) override { return text != nullptr ? text : ""; }
  void Show(const char* report, bool fatal) override { shown.emplace_back(report, fatal); }
  bool EndGameInsteadOfProcess() override {
    ++endsAsked;
    return true;
  }
  std::vector<std::pair<std::string, bool>> shown;
  int endsAsked = 0;

 private:
  IErrorReporter* m_previous;
};

// The matrix and frustum rows: the slot check, a build that turns as the world rotation does, a
// product that applies its first matrix first, a sphere reaching across the near plane, and a
// missing model file.
TEST_F(BuiltinTableTest, MatrixFrustumAndModelRowsAnswer) {
  const CRecordingGraphics graphics;  // the matrix slots live on the device
  ASSERT_NE(graphics.Device(), nullptr);
  ReadHeader(kVersion1);
  RegisterAsARun();
  const auto real = [](double value) {
    ScriptValue v;
    TableUndefined(v);
    v.kind = VALUE_REAL;
    v.real = value;
    return v;
  };
  const auto reals = [](ScriptValue& array) {
    std::vector<double> out;
    for (int32_t i = 0; array.Kind() == VALUE_ARRAY && i < array.arr->rows[0].length; ++i)
      out.push_back(array.arr->rows[0].cells[i].real);
    ScriptValue_FreeToUndefined(&array);
    return out;
  };
  const auto call = [&](const char* name, std::vector<ScriptValue> args) {
    std::vector<ScriptValue*> pointers;
    for (ScriptValue& arg : args) pointers.push_back(&arg);
    ScriptValue result = CallByName(name, pointers);
    for (ScriptValue& arg : args) ScriptValue_FreeToUndefined(&arg);
    return result;
  };
  {
    // Each error is a fatal report after which the call returns: the run ends at the frame's end,
    // not the process at once.
    FatalReports reports;
    const struct {
      const char* name;
      std::vector<ScriptValue> args;
      const char* text;
    } refused[] = {
        {"matrix_get", {real(3)}, "Illegal matrix type"},
        {"matrix_get", {real(-1)}, "Illegal matrix type"},
        {"matrix_set", {real(0), real(1)}, "Illegal matrix"},
        {"matrix_multiply", {real(1)}, "Illegal argument count"},
        {"matrix_transform_vertex", {real(1), real(0), real(0), real(0)}, "Illegal argument type"},
        {"matrix_build_projection_perspective",
         {real(0), real(1), real(1), real(100)},
         "matrix_build_projection_perspective() - can't have width or height of zero"},
    };
    for (const auto& c : refused) {
      reports.shown.clear();
      ScriptValue r = call(c.name, c.args);
      EXPECT_EQ(r.Kind(), VALUE_UNDEFINED) << c.name;
      ScriptValue_FreeToUndefined(&r);
      EXPECT_EQ(reports.shown, (std::vector<std::pair<std::string, bool>>{{c.text, true}})) << c.name;
    }
    EXPECT_EQ(reports.endsAsked, 0) << "no end of the process or game is asked for";
  }
  ScriptValue turn =
      call("matrix_build", {real(0), real(0), real(0), real(0), real(0), real(90), real(1), real(1), real(1)});
  ScriptValue turned = call("matrix_transform_vertex", {turn, real(1), real(0), real(0)});
  const std::vector<double> p = reals(turned);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_NEAR(p[0], 0, 1e-6);
  EXPECT_NEAR(p[1], -1, 1e-6);
  ScriptValue r = call("d3d_transform_set_rotation_z", {real(90)});
  ScriptValue_FreeToUndefined(&r);
  ScriptValue world = call("d3d_transform_vertex", {real(1), real(0), real(0)});
  const std::vector<double> w = reals(world);
  ASSERT_EQ(w.size(), 3u);
  EXPECT_NEAR(w[0], p[0], 1e-6);
  EXPECT_NEAR(w[1], p[1], 1e-6);
  r = call("d3d_transform_set_identity", {});
  ScriptValue_FreeToUndefined(&r);

  ScriptValue move =
      call("matrix_build", {real(5), real(0), real(0), real(0), real(0), real(0), real(1), real(1), real(1)});
  ScriptValue grow =
      call("matrix_build", {real(0), real(0), real(0), real(0), real(0), real(0), real(2), real(2), real(2)});
  ScriptValue both = call("matrix_multiply", {move, grow});
  ScriptValue origin = call("matrix_transform_vertex", {both, real(0), real(0), real(0)});
  EXPECT_EQ(reals(origin), (std::vector<double>{10, 0, 0}));

  // A view from the origin along +z, near plane at 1: a sphere at z 0.5 of radius 1 reaches across it.
  ScriptValue view =
      call("matrix_build_lookat", {real(0), real(0), real(0), real(0), real(0), real(1), real(0), real(1), real(0)});
  ScriptValue projection = call("matrix_build_projection_perspective_fov", {real(60), real(1), real(1), real(100)});
  r = call("matrix_set", {real(0), view});
  ScriptValue_FreeToUndefined(&r);
  r = call("matrix_set", {real(1), projection});
  ScriptValue_FreeToUndefined(&r);
  r = call("frustum_build", {});
  ScriptValue_FreeToUndefined(&r);
  ScriptValue across = call("frustum_test_sphere", {real(0), real(0), real(0.5), real(1)});
  EXPECT_EQ(across.real, 1);
  ScriptValue behind = call("frustum_test_sphere", {real(0), real(0), real(0.5), real(0.1)});
  EXPECT_EQ(behind.real, 0);

  ScriptValue model = call("d3d_model_create", {});
  ScriptValue name;
  TableUndefined(name);
  ScriptValue_SetString(&name, "missing.txt");
  m_log.Clear();
  ScriptValue loaded = call("d3d_model_load", {real(model.real), name});
  EXPECT_EQ(loaded.real, 0);
  EXPECT_NE(m_log.Text().find("d3d_model_load - unable to find file missing.txt\n"), std::string::npos) << m_log.Text();
  r = call("d3d_model_destroy", {real(model.real)});
  ScriptValue_FreeToUndefined(&r);
}

// Calls every built-in of the table with no argument and with a string in every position of its
// count (three when it takes any number), twice over; returns what was said on stderr. Script
// errors are collected, not fatal.
std::string CallEveryBuiltin(const std::vector<Entry>& table) {
  RuntimeErrorCapture errors;
  const ConsoleRecorder consoles;
  testing::internal::CaptureStderr();
  for (int pass = 0; pass < 2; ++pass) {
    for (int index = 0; index < static_cast<int>(table.size()); ++index) {
      const Entry& e = table[static_cast<size_t>(index)];
      if (kWaitsOrStartsPrograms.count(e.name)) continue;
      ScriptValue result;
      TableUndefined(result);
      VM_CallBuiltin(nullptr, nullptr, &result, 0, index, nullptr);
      ScriptValue_FreeToUndefined(&result);

      const int count = e.argc < 0 ? 3 : e.argc;
      std::vector<ScriptValue> strings(static_cast<size_t>(count));
      std::vector<ScriptValue*> pointers;
      for (ScriptValue& s : strings) {
        TableUndefined(s);
        ScriptValue_SetString(&s, "qz");
        pointers.push_back(&s);
      }
      VM_CallBuiltin(nullptr, nullptr, &result, count, index, pointers.data());
      ScriptValue_FreeToUndefined(&result);
      for (ScriptValue& s : strings) ScriptValue_FreeToUndefined(&s);
    }
  }
  std::string said = testing::internal::GetCapturedStderr();
  // What the sweep made (buffers read from strings, files it opened, the object model's objects)
  // goes with the run; the collector sweeps objects only in object-model mode.
  g_ObjectModelMode = true;
  VM_CollectGarbage(nullptr);
  g_ObjectModelMode = false;
  QXObjectBase::DeleteFreeList();
  File_CloseAll();
  AsyncSaveLoad_Reset();
  Buffer_DeleteAll();
  return said;
}

// In the child process: sweeps the tables of version-1 and version-2 data, then ends 0 when no
// notice came twice and no subsystem's rows stand in (every engine is built), else names what was
// wrong on stderr and ends 1.
[[noreturn]] void SweepAndEnd() {
  // The network rows run too: they stay on this machine.
  loopback_network::Install();
  std::string said;
  for (const Data* data : {&kVersion1, &kVersion2}) {
    ReadHeader(*data);
    said += CallEveryBuiltin(RegisterAsARun());
  }
  std::istringstream lines(said);
  std::map<std::string, int> times;
  std::map<std::string, int> perSubsystem;
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find(" is not built yet; ");
    if (at == std::string::npos) continue;
    ++times[line];
    if (line.find(" library is not built yet; its built-ins ") != std::string::npos) {
      ++perSubsystem[line.substr(0, line.find(": "))];
    }
  }
  bool sound = true;
  for (const auto& [line, n] : times) {
    if (n != 1) {
      std::fprintf(stderr, "said %d times: %s\n", n, line.c_str());
      sound = false;
    }
  }
  for (const auto& entry : perSubsystem) {
    std::fprintf(stderr, "%s stands in: %d notices\n", entry.first.c_str(), entry.second);
    sound = false;
  }
  if (sound) std::fprintf(stderr, "every notice once\n");
  std::exit(sound ? 0 : 1);
}

// The sweep runs in a child process: it changes module state (the comparison epsilon, the random
// seed, open tables) that the other suites of this program read.
TEST_F(BuiltinTableTest, EveryBuiltinTakesNoArgumentsAndStringsAndEachNoticeIsSaidOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(SweepAndEnd(), testing::ExitedWithCode(0), "every notice once");
}

}  // namespace
